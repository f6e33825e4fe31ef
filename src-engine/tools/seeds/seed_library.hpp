#pragma once
// The preset libraries the program ships among its front-end files, drawn and
// computed here at build time and written with the engine's own writers.
#include <string>
#include <vector>

#include "core/json.hpp"

namespace qv::seeds {

struct SeedFile {
  std::string path;  // relative to the web root, never with a space
  Bytes bytes;
};

// Every seed library, lookup table and swatch book, in a fixed order; the same
// bytes on every call.
std::vector<SeedFile> build_seed_files();

// The builders, one per kind. Counts are the ones the pickers and the start-up
// rely on (see the callers in seed_library.cpp).
Bytes brush_library(bool extra);
Bytes gradient_library(bool startup, int count);
Bytes pattern_library(int count, std::uint64_t seed, bool startup);
Bytes contour_library();
// Shapes first to first + count − 1 of one endless sequence.
Bytes shape_library(int first, int count);
Bytes swatch_book();

struct LookupTable {
  std::string name;  // Word_Number
  Bytes cube;
};
std::vector<LookupTable> lookup_tables();

}  // namespace qv::seeds
