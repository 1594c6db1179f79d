// Facts about this computer.
#pragma once
#include <string>

namespace pundira {

// The computer's name: PUNDIRA_PC when set and not empty, else the host name,
// else "komputer". Recorded in every save, the instance lock and Drive backups.
std::string namaPC();

}  // namespace pundira
