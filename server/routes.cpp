// The JSON API, read top to bottom: path, writing, role, handler.
#include "api/accounts.h"
#include "api/data_routes.h"
#include "fees/fees.h"
#include "modules/modules.h"
#include "server/serve.h"

namespace pundira {

std::vector<Route> routes() {
  using enum Role;
  return {
      {"/api/status", false, none, hStatus, 0, hStatusGlance},
      {"/api/setup", true, none, hSetup},
      {"/api/login", false, none, hLogin},
      {"/api/logout", false, none, hLogout},
      {"/api/state", false, user, hState},
      {"/api/student", true, user, hStudent},
      {"/api/student/delete", true, admin, hStudentDelete},
      {"/api/students/import", true, admin, hStudentsImport},
      {"/api/payment", true, user, hPayment},
      {"/api/payment/cetak", true, user, hPaymentCetak},
      {"/api/payment/void", true, user, hPaymentVoid},
      {"/api/kas", true, user, hKas},
      {"/api/kas/void", true, user, hKasVoid},
      {"/api/kas/atur", true, admin, hKasAtur},
      {"/api/settings", true, admin, hSettings},
      {"/api/user", true, admin, hUser},
      {"/api/password", true, user, hPassword},
      {"/api/audit", false, admin, hAudit},
      {"/api/arsip", false, user, hArsip},
      {"/api/arsip/isi", false, user, hArsipIsi},
      {"/api/backup", false, admin, hBackup},
      {"/api/restore", true, admin, hRestore},
      {"/api/closeyear", true, admin, hCloseYear},
  };
}

std::vector<Route> routesModul() {
  using enum Role;
  return {
      {"/api/tabungan", true, user, hTabungan},
      {"/api/tabungan/void", true, user, hTabunganVoid},
      {"/api/absensi", true, user, hAbsensi},
      {"/api/absensi/guru", true, user, hAbsensiGuru},
      {"/api/guru", true, admin, hGuru},
      {"/api/ppdb", true, user, hPpdb},
      {"/api/ppdb/bayar", true, user, hPpdbBayar},
      {"/api/ppdb/jadi", true, admin, hPpdbJadi},
      {"/api/ppdb/delete", true, admin, hPpdbDelete},
      {"/api/ppdb/atur", true, admin, hPpdbAtur},
  };
}

}  // namespace pundira
