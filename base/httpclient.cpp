/*
 * Performs one HTTP exchange described by HttpCall and fills HttpAnswer, with libcurl on POSIX and
 * WinHTTP on Windows. Both return "" on success, including an answer cut at maxBody (marked cut)
 * and a statusOnly call that stopped once the status was known, and error text otherwise. Neither
 * follows redirects, so a Location header comes back in out.location. A statusOnly call bypasses
 * any proxy and does not read the body.
 */
#include "base/httpclient.h"

#include <mutex>

#include "base/text.h"

#ifdef _WIN32
#include "base/win.h"
// After windows.h (base/win.h), whose types it uses.
#include <winhttp.h>
#else
#include <curl/curl.h>
#endif

namespace pundira {

#ifndef _WIN32
namespace {

// Passed to onBody through CURLOPT_WRITEDATA: where the body goes, the byte limit (0 for none) and
// whether to stop at the first body bytes.
struct Sink {
  HttpAnswer* out;
  size_t max;
  bool statusOnly;
};

// Returning fewer bytes than given makes libcurl abort with CURLE_WRITE_ERROR, which httpExchange
// turns into success for statusOnly or a cut body. Example: maxBody 100, 80 bytes held and a
// 30-byte chunk arriving stops the transfer with 80 kept.
size_t onBody(char* p, size_t size, size_t n, void* ud) {
  auto* s = static_cast<Sink*>(ud);
  size_t len = size * n;
  if (s->statusOnly) return 0;                                 // the status is known: close here
  if (s->max && s->out->body.size() + len > s->max) return 0;  // past the limit: stop
  s->out->body.append(p, len);
  return len;
}

// Called for each header line; a line starting with "location:" in any case stores its trimmed
// value, and every line is accepted by returning its full length.
size_t onHeader(char* p, size_t size, size_t n, void* ud) {
  std::string_view h(p, size * n);
  if (h.size() > 9 && equalFold(h.substr(0, 9), "location:"))
    *static_cast<std::string*>(ud) = trim(h.substr(9));
  return size * n;
}

}  // namespace

std::string httpExchange(const HttpCall& call, HttpAnswer& out) {
  // curl_global_init is not thread-safe, so call_once runs it once for the whole process.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // Reset first, so nothing from an earlier answer carries over.
  out = {};
  CURL* c = curl_easy_init();
  if (!c) return "curl tidak siap";
  char errbuf[CURL_ERROR_SIZE] = {0};
  Sink sink{&out, call.maxBody, call.statusOnly};
  curl_slist* hs = nullptr;
  for (const auto& h : call.headers) hs = curl_slist_append(hs, h.c_str());
  // A large PUT would otherwise wait for "100 Continue" before sending.
  hs = curl_slist_append(hs, "Expect:");
  curl_easy_setopt(c, CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for timeouts, which matters when several threads call this.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // limit bounds the whole exchange; connectLimit, when non-zero, bounds the connection step
  // alone.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(call.limit.count()));
  if (call.connectLimit.count())
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(call.connectLimit.count()));
  if (call.statusOnly) {
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // our own port, never through a proxy
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  }
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, hs);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &out.location);
  // Lets libcurl refuse an answer whose announced size is past maxBody with
  // CURLE_FILESIZE_EXCEEDED.
  if (call.maxBody)
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(call.maxBody));
  // A null body sends none; POSTFIELDS does not copy, so the string must outlive
  // curl_easy_perform.
  if (call.body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, call.body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body->size()));
  }
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, call.method);
  CURLcode rc = curl_easy_perform(c);
  // The status is read even after a failure; it stays 0 when no answer arrived.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  curl_slist_free_all(hs);
  curl_easy_cleanup(c);
  if (rc == CURLE_OK) return "";
  // A statusOnly call aborts in onBody at the first body bytes, and with a status recorded that
  // abort is the expected end.
  if (rc == CURLE_WRITE_ERROR && call.statusOnly && out.status) return "";
  // An answer past the caller's limit is handed on as far as it was read, marked cut.
  if (call.maxBody && (rc == CURLE_WRITE_ERROR || rc == CURLE_FILESIZE_EXCEEDED)) {
    out.cut = true;
    return "";
  }
  // The error buffer holds libcurl's more specific text; curl_easy_strerror is the fallback.
  return errbuf[0] ? trim(errbuf) : curl_easy_strerror(rc);
}

#else

namespace {

// Closes a WinHTTP handle when it leaves scope, so every early return releases what was opened;
// the locals are destroyed in reverse order, request before connection before session. Copying is
// deleted to keep one owner.
struct Handle {
  HINTERNET h = nullptr;
  explicit Handle(HINTERNET x) : h(x) {}
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// Reads GetLastError first, so it must come right after the failing call; a timeout gets a short
// message, other codes are looked up among winhttp.dll's messages and then the system's.
std::string failed(const char* step) {
  DWORD e = GetLastError();
  if (e == ERROR_WINHTTP_TIMEOUT) return std::string(step) + ": waktu habis";
  HMODULE m = GetModuleHandleW(L"winhttp.dll");
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           m, e, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string s = n ? trim(utf8(std::wstring_view(buf, n))) : "WinHTTP error " + std::to_string(e);
  if (buf) LocalFree(buf);
  return std::string(step) + ": " + s;
}

}  // namespace

std::string httpExchange(const HttpCall& call, HttpAnswer& out) {
  out = {};
  std::wstring url = wide(call.url);
  URL_COMPONENTS u{};
  u.dwStructSize = sizeof u;
  // Non-zero lengths make WinHttpCrackUrl return pointers into url with their lengths filled,
  // which are copied into host and path below.
  u.dwHostNameLength = u.dwUrlPathLength = u.dwExtraInfoLength = u.dwSchemeLength = 1;
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &u)) return "alamat tidak sah: " + call.url;
  if (u.nScheme != INTERNET_SCHEME_HTTP && u.nScheme != INTERNET_SCHEME_HTTPS)
    return "alamat tidak sah: " + call.url;
  std::wstring host(u.lpszHostName, u.dwHostNameLength);
  std::wstring path(u.lpszUrlPath, u.dwUrlPathLength);
  // The query part is appended so it reaches the server with the path, and an empty path becomes
  // "/".
  path.append(u.lpszExtraInfo, u.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  // This computer's own addresses (the probe of our port, a test's fake service) never
  // go through a proxy; Google's services go the way the computer reaches the internet.
  bool loopback = host == L"localhost" || host.rfind(L"127.", 0) == 0 || host == L"[::1]";
  DWORD access = call.statusOnly || loopback ? WINHTTP_ACCESS_TYPE_NO_PROXY
                                             : WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY;
  Handle s(WinHttpOpen(L"Pundira", access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!s.h && access == WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY)  // before Windows 8.1
    s.h = WinHttpOpen(L"Pundira", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                      WINHTTP_NO_PROXY_BYPASS, 0);
  if (!s.h) return failed("WinHttpOpen");
  // WinHTTP has limits per step, not for the whole exchange: each step gets what is
  // left of the whole, and the connection step its own limit when one is given.
  int total = static_cast<int>(call.limit.count());
  // Resolve, send and receive each get the whole limit; only the connection step may differ.
  // Example: limit 30 s and connectLimit 5 s give 30, 5, 30 and 30 s.
  int conn = call.connectLimit.count() ? static_cast<int>(call.connectLimit.count()) : total;
  WinHttpSetTimeouts(s.h, total, conn, total, total);
  Handle c(WinHttpConnect(s.h, host.c_str(), u.nPort, 0));
  if (!c.h) return failed("WinHttpConnect");
  std::wstring method = wide(call.method);
  Handle r(WinHttpOpenRequest(c.h, method.c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
                              WINHTTP_DEFAULT_ACCEPT_TYPES,
                              u.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!r.h) return failed("WinHttpOpenRequest");
  // A 3xx answer is returned with its Location instead of being followed.
  DWORD noRedirect = WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(r.h, WINHTTP_OPTION_DISABLE_FEATURE, &noRedirect, sizeof noRedirect);
  std::wstring hs;
  // Each header ends with CRLF; the length -1 below tells WinHTTP the header string ends with a
  // null.
  for (const auto& h : call.headers) hs += wide(h) + L"\r\n";
  const std::string* b = call.body;
  DWORD blen = b ? static_cast<DWORD>(b->size()) : 0;
  // The whole body goes in the send call, with the total length equal to its size, so no separate
  // write step is needed.
  if (!WinHttpSendRequest(r.h, hs.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : hs.c_str(),
                          static_cast<DWORD>(-1L), b ? const_cast<char*>(b->data()) : nullptr, blen,
                          blen, 0))
    return failed("kirim");
  if (!WinHttpReceiveResponse(r.h, nullptr)) return failed("terima");
  DWORD status = 0, len = sizeof status;
  WinHttpQueryHeaders(r.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &len, WINHTTP_NO_HEADER_INDEX);
  out.status = static_cast<long>(status);
  wchar_t loc[4096];
  len = sizeof loc;
  // len is in bytes both ways, so the character count is len divided by the size of wchar_t.
  if (WinHttpQueryHeaders(r.h, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, loc, &len,
                          WINHTTP_NO_HEADER_INDEX))
    out.location = utf8(std::wstring_view(loc, len / sizeof(wchar_t)));
  // The Handle destructors close the request without reading the body.
  if (call.statusOnly) return "";
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!WinHttpReadData(r.h, buf, sizeof buf, &n)) return failed("baca");
    if (n == 0) break;
    // A chunk that would pass maxBody is dropped whole and the body is marked cut. Example:
    // maxBody 100000 with 70000 held and a 65536-byte read gives 135536 > 100000, so the body
    // keeps 70000.
    if (call.maxBody && out.body.size() + n > call.maxBody) {
      out.cut = true;
      break;
    }
    out.body.append(buf, n);
  }
  return "";
}

#endif

}  // namespace pundira
