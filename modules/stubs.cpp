// Placeholders for handlers that are not built yet; each answers 501.
#include "modules/modules.h"

namespace pundira {

Reply hPpdbJadi(Ctx&) { return apiErr{501, "belum tersedia"}; }

}  // namespace pundira
