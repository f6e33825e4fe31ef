#pragma once
#include <string>

namespace qv::presets {

// A random RFC 4122 version-4 UUID: 36 characters of lower-case hex in
// 8-4-4-4-12 groups. Used for the ids of samples the engine makes.
std::string new_uuid_v4();

}  // namespace qv::presets
