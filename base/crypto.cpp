/*
 * Supplies random hex tokens, SHA-256 digests, PBKDF2-HMAC-SHA256 key derivation, a constant-time
 * comparison and base64 conversion. On Windows the random, hashing and derivation calls go through
 * the system's CNG, with providers opened once per process and shared. Elsewhere they go through
 * OpenSSL. sha256Hex, constantTimeEqual and the base64 pair are the same on both platforms.
 * randHex on both platforms, and the CNG calls, throw std::runtime_error when they fail.
 */
#include "base/crypto.h"

#ifdef _WIN32
// The system's own CNG on Windows, so no OpenSSL ships with the program.
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#endif

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace pundira {

namespace {
// Writes two lowercase characters per byte, high nibble first, so byte 0xA3 becomes "a3" and the
// result is always 2n long.
std::string toHex(const unsigned char* p, size_t n) {
  static const char hex[] = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; i++) {
    s.push_back(hex[p[i] >> 4]);
    s.push_back(hex[p[i] & 15]);
  }
  return s;
}
}  // namespace

#ifdef _WIN32
namespace {
// One algorithm provider per process (opening one is costly); CNG handles may be used
// from several threads at once.
BCRYPT_ALG_HANDLE provider(bool hmac) {
  // Each static is initialized once, on the first call, even when several threads call at the same
  // time. A failed open leaves its handle null.
  static BCRYPT_ALG_HANDLE plain = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    return h;
  }();
  // CNG's PBKDF2 needs an HMAC-flagged provider, so the keyed handle serves pbkdf2Hex and the
  // plain one serves hashing.
  static BCRYPT_ALG_HANDLE keyed = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    return h;
  }();
  return hmac ? keyed : plain;
}
}  // namespace

// n random bytes give 2n hex characters. When n is 0 the generator is not called and the result is
// "".
std::string randHex(int n) {
  std::vector<unsigned char> b(n);
  if (n > 0 && !BCRYPT_SUCCESS(BCryptGenRandom(nullptr, b.data(), static_cast<ULONG>(n),
                                               BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    throw std::runtime_error("sumber acak tidak tersedia");
  return toHex(b.data(), b.size());
}

std::string sha256Raw(std::string_view data) {
  unsigned char md[32];
  BCRYPT_HASH_HANDLE h = nullptr;
  bool ok = BCRYPT_SUCCESS(BCryptCreateHash(provider(false), &h, nullptr, 0, nullptr, 0, 0));
  // BCryptHashData takes at most 4 GiB at a time.
  for (size_t i = 0; ok && i < data.size(); i += 1u << 30) {
    // Pieces of 1 GiB keep each length within ULONG. A 2.5 GiB input is hashed as 1, 1 and 0.5
    // GiB.
    size_t n = std::min<size_t>(data.size() - i, 1u << 30);
    ok = BCRYPT_SUCCESS(BCryptHashData(
        h, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + i)), static_cast<ULONG>(n), 0));
  }
  // The && skips finishing after a failed create or piece. The handle is destroyed before any
  // throw.
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(h, md, sizeof md, 0));
  if (h) BCryptDestroyHash(h);
  if (!ok) throw std::runtime_error("SHA-256 tidak tersedia");
  return std::string(reinterpret_cast<const char*>(md), sizeof md);
}

// The 32 derived bytes come back as 64 hex characters, as on the OpenSSL side.
std::string pbkdf2Hex(std::string_view pw, std::string_view salt, int iterations) {
  unsigned char out[32];
  if (!BCRYPT_SUCCESS(BCryptDeriveKeyPBKDF2(
          provider(true), reinterpret_cast<PUCHAR>(const_cast<char*>(pw.data())),
          static_cast<ULONG>(pw.size()), reinterpret_cast<PUCHAR>(const_cast<char*>(salt.data())),
          static_cast<ULONG>(salt.size()), static_cast<ULONGLONG>(iterations), out, sizeof out, 0)))
    throw std::runtime_error("PBKDF2 tidak tersedia");
  return toHex(out, sizeof out);
}
#else
std::string randHex(int n) {
  std::vector<unsigned char> b(n);
  if (RAND_bytes(b.data(), n) != 1) throw std::runtime_error("sumber acak tidak tersedia");
  return toHex(b.data(), b.size());
}

std::string sha256Raw(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  // The digest stays as 32 raw bytes, not text.
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  return std::string(reinterpret_cast<const char*>(md), sizeof md);
}

std::string pbkdf2Hex(std::string_view pw, std::string_view salt, int iterations) {
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(pw.data(), static_cast<int>(pw.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof out, out);
  return toHex(out, sizeof out);
}

#endif

std::string sha256Hex(std::string_view data) {
  std::string md = sha256Raw(data);
  return toHex(reinterpret_cast<const unsigned char*>(md.data()), md.size());
}

// Every byte is compared instead of stopping at the first difference, so the time taken depends
// only on the length. Unequal lengths return false at once.
bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); i++) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

std::optional<std::string> base64Decode(std::string_view s) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Only padded standard-alphabet input is accepted. Its length must be a multiple of four, and
  // '=' may appear only in the last group, at positions 2 and 3.
  if (s.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(s.size() / 4 * 3);
  for (size_t i = 0; i < s.size(); i += 4) {
    int v[4], pad = 0;
    for (int k = 0; k < 4; k++) {
      char c = s[i + k];
      if (c == '=') {
        if (i + 4 != s.size() || k < 2) return std::nullopt;
        pad++;
        v[k] = 0;
        continue;
      }
      // A symbol after '=' in the same group, as in "QQ=A", is refused.
      if (pad) return std::nullopt;  // data after padding
      v[k] = val(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Four 6-bit values fill 24 bits. The padding count decides how many of the three bytes are
    // kept, so "QQ==" yields the single byte "A".
    uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>(n >> 16));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 255));
    if (pad < 1) out.push_back(static_cast<char>(n & 255));
  }
  return out;
}

// url swaps '+' and '/' for '-' and '_'.
std::string base64Encode(std::string_view s, bool url, bool pad) {
  const char* a = url ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                      : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((s.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < s.size(); i += 3) {
    uint32_t n = (uint8_t(s[i]) << 16) | (uint8_t(s[i + 1]) << 8) | uint8_t(s[i + 2]);
    out += {a[n >> 18], a[(n >> 12) & 63], a[(n >> 6) & 63], a[n & 63]};
  }
  // A leftover single byte gives two characters and a leftover pair gives three. '=' is appended
  // only when pad is set, so "A" encodes to "QQ" or "QQ==".
  if (i + 1 == s.size()) {
    uint32_t n = uint8_t(s[i]) << 16;
    out += {a[n >> 18], a[(n >> 12) & 63]};
    if (pad) out += "==";
  } else if (i + 2 == s.size()) {
    uint32_t n = (uint8_t(s[i]) << 16) | (uint8_t(s[i + 1]) << 8);
    out += {a[n >> 18], a[(n >> 12) & 63], a[(n >> 6) & 63]};
    if (pad) out += "=";
  }
  return out;
}

}  // namespace pundira
