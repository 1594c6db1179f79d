/*
 * Answers questions about this computer: its display name, its system host name and its IPv4
 * addresses. The display name prefers the PUNDIRA_PC environment variable, then the host name,
 * then the word "komputer"; the host name has no such override. Address listing walks the
 * platform's interface list (GetAdaptersAddresses on Windows, getifaddrs elsewhere) and passes
 * each address to addIfV4, which filters and formats it.
 */
#include "base/host.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// After the socket headers, whose types it uses.
#include <iphlpapi.h>

#include "base/win.h"
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pundira {

std::string namaPC() {
#ifdef _WIN32
  // The environment in UTF-16: a name outside ASCII arrives whole.
  if (const wchar_t* e = _wgetenv(L"PUNDIRA_PC"); e && *e) return utf8(e);
  wchar_t buf[256];
  // n is a count of characters in and, on success, the name's length without the terminator.
  DWORD n = sizeof buf / sizeof buf[0];
  if (GetComputerNameExW(ComputerNameDnsHostname, buf, &n) && n > 0)
    return utf8(std::wstring_view(buf, n));
#else
  if (const char* e = std::getenv("PUNDIRA_PC"); e && *e) return e;
  // gethostname may not end a cut-short name with a null, so the buffer is zeroed and one byte is
  // held back.
  char buf[256] = {0};
  if (gethostname(buf, sizeof buf - 1) == 0 && buf[0]) return buf;
#endif
  return "komputer";
}

// Unlike namaPC, the environment is not read, and an empty name from the system is returned as it
// is.
std::string namaHost() {
#ifdef _WIN32
  wchar_t buf[256];
  DWORD n = sizeof buf / sizeof buf[0];
  if (GetComputerNameExW(ComputerNameDnsHostname, buf, &n) && n > 0)
    return utf8(std::wstring_view(buf, n));
#else
  char buf[256] = {0};
  if (gethostname(buf, sizeof buf - 1) == 0) return buf;
#endif
  return "";
}

namespace {

// 172.16/12 keeps the top four bits of the second byte: 172.31.x.x matches (31 & 0xF0 == 16),
// 172.32.x.x does not.
bool privateV4(const unsigned char* b) {
  return b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168);
}

// Keeps an address when it is IPv4 (plain or IPv4-mapped), not loopback, and private
// when only those are asked for.
void addIfV4(const sockaddr* sa, bool privateOnly, std::vector<std::string>& out) {
  unsigned char b[4];
  if (sa->sa_family == AF_INET) {
    std::memcpy(b, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
  } else if (sa->sa_family == AF_INET6) {
    const auto* v6 = &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    // An IPv4-mapped IPv6 address holds the IPv4 part in its last four bytes; any other IPv6
    // address is skipped.
    if (!IN6_IS_ADDR_V4MAPPED(v6)) return;
    std::memcpy(b, v6->s6_addr + 12, 4);
  } else {
    return;
  }
  if (b[0] == 127 || (privateOnly && !privateV4(b))) return;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  out.emplace_back(buf);
}

}  // namespace

std::vector<std::string> alamatIPv4(bool privateOnly) {
  std::vector<std::string> out;
#ifdef _WIN32
  // Every unicast address of every adapter.
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buf;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int i = 0; i < 4 && rc == ERROR_BUFFER_OVERFLOW; i++) {
    buf.resize(size);
    rc = GetAdaptersAddresses(
        AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
  }
  // Any other failure, or a buffer still too small, gives an empty list.
  if (rc != NO_ERROR) return out;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next)
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next)
      if (u->Address.lpSockaddr) addIfV4(u->Address.lpSockaddr, privateOnly, out);
#else
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  // An entry without a netmask is skipped as well as one without an address.
  for (ifaddrs* a = list; a; a = a->ifa_next)
    if (a->ifa_addr && a->ifa_netmask) addIfV4(a->ifa_addr, privateOnly, out);
  freeifaddrs(list);
#endif
  return out;
}

}  // namespace pundira
