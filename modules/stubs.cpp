// Placeholders for handlers that are not built yet; each answers 501.
#include "modules/modules.h"

namespace pundira {

namespace {
Reply notYet(Ctx&) { return apiErr{501, "belum tersedia"}; }
}  // namespace

Reply hKas(Ctx& c) { return notYet(c); }
Reply hKasVoid(Ctx& c) { return notYet(c); }
Reply hKasAtur(Ctx& c) { return notYet(c); }
Reply hTabungan(Ctx& c) { return notYet(c); }
Reply hTabunganVoid(Ctx& c) { return notYet(c); }
Reply hAbsensi(Ctx& c) { return notYet(c); }
Reply hAbsensiGuru(Ctx& c) { return notYet(c); }
Reply hGuru(Ctx& c) { return notYet(c); }
Reply hPpdb(Ctx& c) { return notYet(c); }
Reply hPpdbBayar(Ctx& c) { return notYet(c); }
Reply hPpdbJadi(Ctx& c) { return notYet(c); }
Reply hPpdbDelete(Ctx& c) { return notYet(c); }
Reply hPpdbAtur(Ctx& c) { return notYet(c); }

}  // namespace pundira
