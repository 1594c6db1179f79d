#include "base/dataurl.h"

#include "base/crypto.h"

namespace pundira {

namespace {

// The media type a picture's first bytes name, or "" for none of the supported ones.
std::string jenisGambar(std::string_view b) {
  if (b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "image/png";
  if (b.substr(0, 3) == "\xff\xd8\xff") return "image/jpeg";
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return "image/webp";
  return "";
}

}  // namespace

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
  // The bytes must be a picture of one of the three kinds: text or a script sent as
  // "image/png" is no logo. A picture whose name says another of the three (a JPG
  // saved as .png) is what the browser shows anyway, and is served as what it is.
  d.mediaType = jenisGambar(*bytes);
  if (d.mediaType.empty()) {
    d.err = "bukan gambar PNG, JPG atau WebP";
    return d;
  }
  d.bytes = std::move(*bytes);
  return d;
}

}  // namespace pundira
