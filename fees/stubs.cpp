// Placeholders for handlers that are not built yet; each answers 501.
#include "fees/fees.h"

namespace pundira {

namespace {
Reply notYet(Ctx&) { return apiErr{501, "belum tersedia"}; }
}  // namespace

Reply hState(Ctx& c) { return notYet(c); }
Reply hStudent(Ctx& c) { return notYet(c); }
Reply hStudentDelete(Ctx& c) { return notYet(c); }
Reply hStudentsImport(Ctx& c) { return notYet(c); }
Reply hPayment(Ctx& c) { return notYet(c); }
Reply hPaymentCetak(Ctx& c) { return notYet(c); }
Reply hPaymentVoid(Ctx& c) { return notYet(c); }

}  // namespace pundira
