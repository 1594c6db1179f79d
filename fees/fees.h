// Handlers of the fee office: the state snapshot, students, payments, settings and
// closing the school year. Accounting itself is in fees/accounting.h.
#pragma once
#include "api/frame.h"

namespace pundira {

Reply hState(Ctx& c);           // /api/state
Reply hStudent(Ctx& c);         // /api/student
Reply hStudentDelete(Ctx& c);   // /api/student/delete
Reply hStudentsImport(Ctx& c);  // /api/students/import
Reply hPayment(Ctx& c);         // /api/payment
Reply hPaymentCetak(Ctx& c);    // /api/payment/cetak
Reply hPaymentVoid(Ctx& c);     // /api/payment/void
Reply hSettings(Ctx& c);        // /api/settings
Reply hCloseYear(Ctx& c);       // /api/closeyear

}  // namespace pundira
