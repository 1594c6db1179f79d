// Endpoints over the data folder's own files: the audit log viewer, the archives of
// closed school years, the backup download and the restore from an uploaded backup.
#pragma once
#include "api/frame.h"

namespace pundira {

Reply hAudit(Ctx& c);     // /api/audit
Reply hArsip(Ctx& c);     // /api/arsip
Reply hArsipIsi(Ctx& c);  // /api/arsip/isi
Reply hBackup(Ctx& c);    // /api/backup
Reply hRestore(Ctx& c);   // /api/restore

}  // namespace pundira
