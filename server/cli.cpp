/*
 * Turns the arguments after the program name into Options, starting from the defaults and the
 * given data folder and reading flags left to right until "--" or the first argument that is not a
 * flag. A later flag overwrites an earlier one. Errors and help both return false with the usage
 * listing in err.
 */
#include "server/cli.h"

#include <charconv>

namespace pundira {

namespace {
// Built on each call so the listing shows the actual default data folder; -selesai appears only on
// Windows.
std::string usage(const std::string& defaultData) {
  return "Usage of pundira:\n"
         "  -data string\n    \tfolder data (default \"" +
         defaultData +
         "\")\n"
         "  -no-open\n    \tjangan buka browser\n"
         "  -port int\n    \tport (default 8080)\n"
#ifdef _WIN32
         "  -selesai[=program]\n    \tminta Pundira yang berjalan dari program ini berhenti "
         "(untuk pemasang)\n"
#endif
      ;
}
}  // namespace

bool parseOptions(const std::vector<std::string>& args, const std::string& defaultData,
                  Options& out, std::string& err, bool& help) {
  help = false;
  out.data = defaultData;
  for (size_t i = 0; i < args.size(); i++) {
    std::string a = args[i];
    if (a.size() < 2 || a[0] != '-') break;  // the first non-option ends the options
    if (a == "--") break;
    std::string name = a.substr(a[1] == '-' ? 2 : 1);
    std::string value;
    bool hasValue = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (name == "h" || name == "help") {
      help = true;
      err = usage(defaultData);
      return false;
    }
    if (name == "no-open") {
      // A bare -no-open means true; the next argument is never taken as its value.
      if (!hasValue || value == "true" || value == "1")
        out.noOpen = true;
      else if (value == "false" || value == "0")
        out.noOpen = false;
      else {
        err = "invalid boolean value \"" + value + "\" for -no-open\n" + usage(defaultData);
        return false;
      }
      continue;
    }
    // A value comes only after "="; a bare -selesai leaves selesaiProgram empty.
    if (name == "selesai") {
      out.selesai = true;
      out.selesaiProgram = value;
      continue;
    }
    if (name != "port" && name != "data") {
      err = "flag provided but not defined: -" + name + "\n" + usage(defaultData);
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        err = "flag needs an argument: -" + name + "\n" + usage(defaultData);
        return false;
      }
      // The next argument is consumed as the value even when it starts with a dash.
      value = args[++i];
    }
    if (name == "data") {
      out.data = value;
      continue;
    }
    int p = 0;
    auto r = std::from_chars(value.data(), value.data() + value.size(), p);
    // The whole text must be a number from 0 to 65535: "80x" fails the end check, "-1" and "70000"
    // fail the range.
    if (r.ec != std::errc() || r.ptr != value.data() + value.size() || p < 0 || p > 65535) {
      err = "invalid value \"" + value + "\" for flag -port\n" + usage(defaultData);
      return false;
    }
    out.port = p;
  }
  return true;
}

}  // namespace pundira
