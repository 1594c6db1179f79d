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

Reply hIntegritasTerima(Ctx& c) {
  std::string pesan = c.db.integritas().pesan;
  if (std::string e = c.db.terimaTemuan(c.user->nama); !e.empty()) return bad(e);
  c.db.audit(*c.user, "Menandai temuan integritas data sudah diperiksa: " + pesan);
  return ok();
}

namespace {

// A restore across its phases. The file was decoded before the lock (with its limits
// and each record's own check); the whole-store check runs without the lock too, so
// a large or hostile file keeps nobody waiting. The lock is taken again only to
// install.
struct Pulih {
  Store in;
  Pulihan hasil;
};

std::optional<Reply> pulihSiapkan(Ctx&, Store& in, Pulih& p) {
  p.in = std::move(in);
  return std::nullopt;
}

std::optional<Reply> pulihPeriksa(Pulih& p) {
  p.hasil = periksaPulihan(std::move(p.in));
  if (p.hasil.bukanData) return bad(kBukanBackup);
  if (!p.hasil.sah()) return bad(pesanTolakPulihan(p.hasil.masalah));
  return std::nullopt;
}

Reply pulihPasang(Ctx& c, Pulih& p) {
  User by = *c.user;  // c.user points into the user list about to be replaced
  c.db.pasangPulihan(std::move(p.hasil.s), "sebelum-pulihkan", by,
                     "Memulihkan data dari file backup");
  Db& db = c.db;
  return Responder([&db, by](Response& res, const Request&) {
    sesiSesudahPulih(res, db.s, by);
    writeJSON(res, 200, ok().text);
  });
}

}  // namespace

Handling hRestore() { return handling(Phases<Store, Pulih>{pulihSiapkan, pulihPeriksa, pulihPasang}); }

}  // namespace pundira
