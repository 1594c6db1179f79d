// Outbound HTTP: one exchange with a time limit, for Google's services and the
// single-instance probe. libcurl on Linux, WinHTTP (the system's own TLS) on Windows.
// Only http and https addresses are followed; redirects are not.
#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace pundira {

struct HttpCall {
  const char* method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  const std::string* body = nullptr;
  std::chrono::milliseconds connectLimit{0};  // 0: only the overall limit
  std::chrono::milliseconds limit{180000};    // the whole exchange
  size_t maxBody = 0;                         // 0: no limit; past it the answer is cut and marked
  bool statusOnly = false;                    // stop at the first byte of the body
};

struct HttpAnswer {
  long status = 0;
  std::string body, location;
  bool cut = false;  // the body stopped at maxBody
};

// Returns "" when an answer came (of any status), else the reason nothing came.
std::string httpExchange(const HttpCall& call, HttpAnswer& out);

}  // namespace pundira
