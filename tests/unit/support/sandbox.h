// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once
#include <string>

#include "base/clock.h"

namespace pundira::testing {

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;  // "" when missing

 private:
  std::string dir_;
};

// A moment of the local calendar, for fixing "today" with setTestNow.
TimePoint waktuLokal(int y, int m, int d, int hour);

// The fixture file's content, from tests/unit/fixtures.
std::string fixture(const std::string& name);

}  // namespace pundira::testing
