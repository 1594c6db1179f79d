// The program's version, shown in the start-up banner, /api/status and the snapshot.
#pragma once

namespace pundira {

inline constexpr const char* kVersi = "1.7.5";

}  // namespace pundira
