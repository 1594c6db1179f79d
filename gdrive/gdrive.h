// The Google Drive backup service. Not built yet: the state snapshot reports it as
// inactive.
#pragma once

namespace pundira {}  // namespace pundira
