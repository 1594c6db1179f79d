// Endpoints over the data folder's own files: the audit log viewer, the archives of
// closed school years, the backup download, the restore from an uploaded backup and
// the acceptance of a finding of the chain of saves.
#pragma once
#include "api/frame.h"

namespace pundira {

// The answer to a restore whose file is not a data file of this program.
inline constexpr const char* kBukanBackup = "File ini bukan backup aplikasi Pundira yang sah";

Reply hAudit(Ctx& c);     // /api/audit
Reply hArsip(Ctx& c);     // /api/arsip
Reply hArsipIsi(Ctx& c);  // /api/arsip/isi
Reply hBackup(Ctx& c);    // /api/backup
// /api/integritas/terima: the administrator has looked at the finding in force; the
// save adds the acceptance to the chain and the audit log. 400 when there is none.
Reply hIntegritasTerima(Ctx& c);
// /api/restore: the backup, checked whole without the store lock, then installed; every
// session ends, and the admin who restored gets a fresh one when the restored data
// still holds their account.
Handling hRestore();

}  // namespace pundira
