// Randomness, hashing and Base64. Random bytes come from the operating system's
// secure source (OpenSSL's RAND_bytes; CNG on Windows); nothing here is seeded by the program.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace pundira {

// n random bytes as 2n lower-case hexadecimal characters.
std::string randHex(int n);
std::string sha256Hex(std::string_view data);
// The 32 bytes of the digest themselves.
std::string sha256Raw(std::string_view data);
// PBKDF2-HMAC-SHA256 with 32 bytes of output, as lower-case hex.
std::string pbkdf2Hex(std::string_view password, std::string_view salt, int iterations);
// Compares over the whole length without stopping early; different lengths never match.
bool constantTimeEqual(std::string_view a, std::string_view b);
// Strict standard Base64 (RFC 4648 alphabet, "=" padding); nullopt when invalid.
std::optional<std::string> base64Decode(std::string_view s);
std::string base64Encode(std::string_view s, bool url = false, bool pad = true);

}  // namespace pundira
