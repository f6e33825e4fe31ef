#pragma once
#include <string>

namespace qv::engine {

// Identifies the engine build; the page logs it once at boot.
std::string engine_version();

}  // namespace qv::engine
