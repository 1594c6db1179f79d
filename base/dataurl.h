// Pictures are stored as data URLs; this checks and opens one.
#pragma once
#include <string>
#include <string_view>

namespace pundira {

struct DataURL {
  std::string mediaType;  // image/png, image/jpeg or image/webp, as the bytes say
  std::string bytes;
  std::string err;        // empty on success
};

// "bukan data URL" without the "data:" prefix; "tipe gambar tidak didukung" without
// ";base64," or for another media type; a Base64 failure is an error too, and so are
// bytes that do not begin as a PNG, JPG or WebP picture. mediaType is the one the
// bytes name.
DataURL parseDataURL(std::string_view s);

}  // namespace pundira
