#include "core/engine_info.hpp"

namespace qv::engine {

std::string engine_version() { return "0.9.7"; }

}  // namespace qv::engine
