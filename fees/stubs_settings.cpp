// Placeholders for handlers that are not built yet; each answers 501.
#include "fees/fees.h"

namespace pundira {

Reply hCloseYear(Ctx&) { return apiErr{501, "belum tersedia"}; }

}  // namespace pundira
