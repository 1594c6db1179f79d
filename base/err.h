// Errors are values. An apiErr carries the HTTP status the request frame answers
// with and the message the user reads; any failure that is not a refusal meant for
// the user (a file that cannot be written, say) is an apiErr with code 500.
#pragma once
#include <optional>
#include <string>
#include <utility>

namespace pundira {

struct apiErr {
  int code = 500;
  std::string msg;
};

inline apiErr bad(std::string msg) { return {400, std::move(msg)}; }
inline apiErr internal(std::string msg) { return {500, std::move(msg)}; }

// No value means success.
using Status = std::optional<apiErr>;

}  // namespace pundira
