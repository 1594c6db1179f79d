// The JSON API, read top to bottom: path, role, handler (its body type is the
// handler's second parameter), and where a route differs from the rest: a larger body
// cap, or a body that must read strictly.
//
// Body caps: one record or less fits in the default 64 KiB. Larger ones where the
// content needs them: a restore takes a whole data file (the large generated school
// of the benchmark writes 15 MB; 64 MiB leaves room for a school four times that),
// an import takes its spreadsheet's rows (20 000 rows of long names and numbers stay
// under 8 MB), and the settings carry the two pictures (900 000 characters of data
// URL each, at most) beside the class and fee lists.
#include "api/accounts.h"
#include "api/data_routes.h"
#include "fees/fees.h"
#include "fees/setoran.h"
#include "modules/modules.h"
#include "server/serve.h"

namespace pundira {

std::vector<Route> routes() {
  using enum Role;
  return {
      reads("/api/status", none, hStatus).glance(hStatusGlance),
      writes("/api/setup", none, hSetup),
      reads("/api/login", none, hLogin()),
      acts("/api/logout", none, hLogout),
      reads("/api/state", user, hState).tagged(tagState),
      writes("/api/student", user, hStudent).strict("Data siswa tidak terbaca"),
      writes("/api/student/delete", admin, hStudentDelete),
      writes("/api/students/import", admin, hStudentsImport)
          .cap(16 * MiB)
          .strict("Data impor tidak terbaca"),
      writes("/api/payment", user, hPayment).strict("Data pembayaran tidak terbaca"),
      writes("/api/payment/cetak", user, hPaymentCetak),
      writes("/api/payment/void", user, hPaymentVoid),
      writes("/api/kas", user, hKas).strict("Data kas tidak terbaca"),
      writes("/api/kas/void", user, hKasVoid),
      writes("/api/kas/atur", admin, hKasAtur),
      writes("/api/setoran", user, hSetoran).strict("Data setoran tidak terbaca"),
      writes("/api/setoran/void", admin, hSetoranVoid),
      writes("/api/settings", admin, hSettings).cap(4 * MiB).strict("Pengaturan tidak terbaca"),
      writes("/api/user", admin, hUser),
      writes("/api/password", user, hPassword()),
      reads("/api/audit", admin, hAudit),
      writes("/api/integritas/terima", admin, hIntegritasTerima),
      reads("/api/arsip", user, hArsip),
      reads("/api/arsip/isi", user, hArsipIsi),
      reads("/api/backup", admin, hBackup),
      writes("/api/restore", admin, hRestore()).cap(64 * MiB).strict(kBukanBackup).asDataFile(),
      writes("/api/closeyear", admin, hCloseYear),
      reads("/api/closeyear/pratinjau", admin, hCloseYearPratinjau),
      writes("/api/pengingat", user, hPengingat).strict("Data pengingat tidak terbaca"),
      writes("/api/pengingat/tunda", user, hPengingatTunda).strict("Data tunda tidak terbaca"),
  };
}

std::vector<Route> routesModul() {
  using enum Role;
  return {
      writes("/api/tabungan", user, hTabungan).strict("Data tabungan tidak terbaca"),
      writes("/api/tabungan/void", user, hTabunganVoid),
      writes("/api/absensi", user, hAbsensi),
      writes("/api/absensi/guru", user, hAbsensiGuru),
      writes("/api/guru", admin, hGuru),
      writes("/api/ppdb", user, hPpdb).strict("Data pendaftar tidak terbaca"),
      writes("/api/ppdb/bayar", user, hPpdbBayar),
      writes("/api/ppdb/jadi", admin, hPpdbJadi),
      writes("/api/ppdb/delete", admin, hPpdbDelete),
      writes("/api/ppdb/atur", admin, hPpdbAtur),
  };
}

}  // namespace pundira
