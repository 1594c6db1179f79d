// Placeholders for handlers that are not built yet; each answers 501.
#include "api/accounts.h"
#include "api/data_routes.h"

namespace pundira {

namespace {
// Each handler below answers 501 with the message "belum tersedia" through apiErr.
Reply notYet(Ctx&) { return apiErr{501, "belum tersedia"}; }
}  // namespace

Reply hStatus(Ctx& c) { return notYet(c); }
Reply hSetup(Ctx& c) { return notYet(c); }
Reply hLogin(Ctx& c) { return notYet(c); }
Reply hLogout(Ctx& c) { return notYet(c); }
Reply hUser(Ctx& c) { return notYet(c); }
Reply hPassword(Ctx& c) { return notYet(c); }
// Returns no user for every request, so anything that asks sees nobody signed in.
User* currentUser(Db&, const httplib::Request&) { return nullptr; }
Reply hAudit(Ctx& c) { return notYet(c); }
Reply hArsip(Ctx& c) { return notYet(c); }
Reply hArsipIsi(Ctx& c) { return notYet(c); }
Reply hBackup(Ctx& c) { return notYet(c); }
Reply hRestore(Ctx& c) { return notYet(c); }

}  // namespace pundira
