// Asking a running copy to finish, for the Windows installer and uninstaller: a file
// in use cannot be replaced or removed, and a copy cut off by force could leave a
// cashier without the answer to a payment that was saved.
//
// A copy opens the event Local\Pundira-selesai-<process id> at start-up and waits on
// it in a thread of its own. `pundira.exe -selesai[=PROGRAM]` finds the processes that
// run that program file, sets each one's event, and waits for them to end. A copy so
// asked finishes as on Ctrl+C: once no request is inside the store lock.
#pragma once
#include <string>

namespace pundira {

// Starts the thread that waits for the request; `selesai` is then called on it and is
// expected not to return. Windows only; elsewhere nothing happens.
void dengarPermintaanSelesai(void (*selesai)());

// Asks every other process running `program` ("" = this program file) to finish and
// waits for them, at most 15 seconds, then ends by force those still running (data.json
// is never half written, so this costs at most an unanswered request). Reports each
// step on the console; returns the command's exit status: 0 when none runs any more.
// Windows only; elsewhere it says so and returns 2.
int mintaSelesai(const std::string& program);

}  // namespace pundira
