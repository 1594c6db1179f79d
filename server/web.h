// The client files, compiled into the program at build time from web/.
#pragma once
#include <string_view>
#include <vector>

namespace pundira {

struct WebFile {
  std::string_view name;
  std::string_view data;
};
const std::vector<WebFile>& webFiles();

}  // namespace pundira
