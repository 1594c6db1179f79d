// The student register's one validation rule, shared by every way a student record
// enters the store (the student endpoints, the import, admitting an applicant).
// Callers hold the global store lock (Db::mu).
#pragma once
#include "base/err.h"
#include "store/records.h"

namespace pundira {

// Trims nis, nama, wali and wa in place, fills an empty status ("aktif") and a
// start month outside 1..12 (1), and checks the record against the store: name and
// number present, an existing class, a known status, no negative money, a discount
// no larger than the class SPP, a number no other student (another id) holds.
// Gives nothing, or a 400 with the first failure's message.
Status validStudent(Student& st, const Store& s);

}  // namespace pundira
