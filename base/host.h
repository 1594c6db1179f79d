// Facts about this computer.
#pragma once
#include <string>
#include <vector>

namespace pundira {

// The computer's name: PUNDIRA_PC when set and not empty, else the host name,
// else "komputer". Recorded in every save, the instance lock and Drive backups.
std::string namaPC();
// The host name the system gives this computer ("" when it gives none).
std::string namaHost();
// This computer's IPv4 addresses (plain or IPv4-mapped) in dotted form, loopback left
// out; with privateOnly, only those of private networks (10/8, 172.16/12, 192.168/16).
std::vector<std::string> alamatIPv4(bool privateOnly);

}  // namespace pundira
