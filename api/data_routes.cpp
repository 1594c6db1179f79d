#include "api/data_routes.h"

#include "base/clock.h"
#include "base/text.h"
#include "store/arsip.h"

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

Reply hIntegritasTerima(Ctx& c) {
  std::string pesan = c.db.integritas().pesan;
  if (std::string e = c.db.terimaTemuan(c.user->nama); !e.empty()) return bad(e);
  c.db.audit(*c.user, "Menandai temuan integritas data sudah diperiksa: " + pesan);
  return ok();
}

Reply hRestore(Ctx& c, Store& in) {
  if (in.users.empty() || in.settings.ta.empty()) return bad(kBukanBackup);
  c.db.backup("sebelum-pulihkan");
  User by = *c.user;  // c.user points into the user list about to be replaced
  c.db.pasangData(std::move(in));
  c.db.audit(by, "Memulihkan data dari file backup");
  return ok();
}

}  // namespace pundira
