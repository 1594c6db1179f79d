// The command line: -port, -data and -no-open, single dash (a double dash works too),
// the value as the next argument or after "="; and -selesai[=PROGRAM] for the Windows
// installer (see server/selesai.h).
#pragma once
#include <string>
#include <vector>

namespace pundira {

struct Options {
  int port = 8080;
  std::string data;
  bool noOpen = false;
  // -selesai: ask the running copies of a program file to finish, then exit.
  bool selesai = false;
  std::string selesaiProgram;  // "" = this program file
};

// Parses argv. On a bad command line returns false with the usage listing in err;
// with -h or -help returns false and an empty err's exit status 0 (helpRequested).
bool parseOptions(const std::vector<std::string>& args, const std::string& defaultData,
                  Options& out, std::string& err, bool& helpRequested);

}  // namespace pundira
