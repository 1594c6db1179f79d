#include "api/data_routes.h"

#include "api/sessions.h"
#include "base/clock.h"
#include "base/text.h"
#include "store/arsip.h"
#include "store/periksa.h"

namespace pundira {

namespace {

constexpr int64_t kAuditTampil = 5000;

struct AuditAnswer {
  std::string bulan;
  List<Audit> entri;
};
struct ArsipAnswer {
  List<ArsipTahun> tahun;
};

}  // namespace

template <>
struct Codec<AuditAnswer> {
  using T = AuditAnswer;
  static constexpr auto fields =
      std::make_tuple(field("bulan", &T::bulan), field("entri", &T::entri));
};
template <>
struct Codec<ArsipAnswer> {
  using T = ArsipAnswer;
  static constexpr auto fields = std::make_tuple(field("tahun", &T::tahun));
};

Reply hAudit(Ctx& c) {
  AuditAnswer a;
  a.bulan = c.req.param("bulan");
  if (a.bulan.empty()) a.bulan = bulanIni(now());
  a.entri = bacaAudit(c.db.dir(), a.bulan, kAuditTampil);
  return json(a);
}

Reply hArsip(Ctx& c) { return json(ArsipAnswer{daftarArsip(c.db.dir())}); }

Reply hArsipIsi(Ctx& c) {
  std::string ta = c.req.param("ta");
  Arsip a;
  if (std::string e = bacaArsip(c.db.dir(), ta, a); !e.empty())
    return bad("Arsip tahun " + ta + " tidak bisa dibaca: " + e);
  return json(a);
}

Reply hBackup(Ctx& c) {
  auto bytes = std::make_shared<std::string>(encodeStore(c.s));
  std::string name = "backup-pundira-" + formatLocal(now(), "%Y-%m-%d-%H%M") + ".json";
  return Responder([bytes, name](Response& res, const Request&) {
    res.status = 200;
    res.setHeader("Content-Disposition", "attachment; filename=\"" + name + "\"");
    res.setBody(std::move(*bytes), "application/json");
  });
}

Reply hRestore(Ctx& c) {
  Pulihan p = bacaPulihan(c.body);
  if (p.bukanData) return bad("File ini bukan backup aplikasi Pundira yang sah");
  if (!p.sah()) return bad(pesanTolakPulihan(p.masalah));
  User by = *c.user;  // c.user points into the user list about to be replaced
  c.db.pasangPulihan(std::move(p.s), "sebelum-pulihkan", by, "Memulihkan data dari file backup");
  Db& db = c.db;
  return Responder([&db, by](Response& res, const Request&) {
    sesiSesudahPulih(res, db.s, by);
    writeJSON(res, 200, ok().text);
  });
}

}  // namespace pundira
