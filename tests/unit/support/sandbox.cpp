/*
 * Gives each test a fresh folder from mkdtemp and deletes it recursively on destruction. It also
 * provides whole-file reads and writes inside that folder, a local-time builder and a fixture
 * reader.
 */
#include "support/sandbox.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pundira::testing {

Sandbox::Sandbox() {
  std::string base = std::filesystem::temp_directory_path().string();
  std::string tmpl = base + "/pundira-test-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, hence the writable buffer.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
}

Sandbox::~Sandbox() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(dir_, ec);
}

void Sandbox::write(const std::string& name, const std::string& content) const {
  std::ofstream f(path(name), std::ios::binary);
  f << content;
}

std::string Sandbox::read(const std::string& name) const {
  std::ifstream f(path(name), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TimePoint waktuLokal(int y, int m, int d, int hour) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = hour;
  // -1 lets mktime decide daylight saving. tm counts months from 0 and years from 1900.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

std::string fixture(const std::string& name) {
  std::ifstream f(std::string(PUNDIRA_FIXTURES) + "/" + name, std::ios::binary);
  if (!f) throw std::runtime_error("missing fixture " + name);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace pundira::testing
