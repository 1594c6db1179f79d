// Windows only: the program's text is UTF-8, the system's is UTF-16. Every path and
// text handed to a Windows API goes through these, so folder names with letters
// outside ASCII work.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <string>
#include <string_view>

namespace pundira {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view w);
// The system's message for an error code (GetLastError), without the trailing newline.
std::string winErrText(DWORD code);

}  // namespace pundira
#endif
