#include "base/dataurl.h"

#include "base/crypto.h"

namespace pundira {

DataURL parseDataURL(std::string_view s) {
  DataURL d;
  if (s.substr(0, 5) != "data:") {
    d.err = "bukan data URL";
    return d;
  }
  s.remove_prefix(5);
  size_t sep = s.find(";base64,");
  if (sep == std::string_view::npos) {
    d.err = "tipe gambar tidak didukung";
    return d;
  }
  std::string_view type = s.substr(0, sep);
  if (type != "image/png" && type != "image/jpeg" && type != "image/webp") {
    d.err = "tipe gambar tidak didukung";
    return d;
  }
  auto bytes = base64Decode(s.substr(sep + 8));
  if (!bytes) {
    d.err = "data gambar rusak";
    return d;
  }
  d.mediaType = std::string(type);
  d.bytes = std::move(*bytes);
  return d;
}

}  // namespace pundira
