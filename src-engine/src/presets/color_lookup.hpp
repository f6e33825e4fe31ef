#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/json.hpp"

// Colour lookup files for the Color Lookup adjustment: ICC profiles are used as
// they are; text tables (.cube, .3dl, .look) are wrapped into a minimal
// device-link profile whose A-to-B table holds the 3D lattice.
namespace qv::presets {

// [descriptor]: {classID "null", Dthr true, Nm (the name, "file.icc" without
// one), lookupType {colorLookupType: "abstractProfile"}, profile ("tdta": the
// profile bytes)}. The name's ending decides the format (.cube, .3dl, .look,
// .icc, .icm); without one, the bytes do: an ICC profile's leading size, XML,
// "LUT_3D_SIZE" anywhere for .cube, else .3dl.
Json parse_color_lookup(std::span<const std::uint8_t> bytes, const std::optional<std::string>& name);

// A version-4 RGB-to-RGB device-link profile of 156 + 68 + (52 + 6·S³ rounded up
// to a multiple of 4) bytes: a "desc" tag and an "A2B0" colour table of S
// points per axis with 16-bit outputs round(value × 65535), not-a-number as 0.
// `values` are in the profile's order (blue fastest).
Bytes build_icc_profile(std::uint32_t size, std::span<const double> values);

// .cube text of the lattice (values listed red fastest, as the file wants) under
// a title, in UTF-8, every value with 6 decimals.
Bytes serialize_cube(std::span<const double> values, std::uint32_t size, const std::string& title);

// The two halves serialize_cube joins, so that a large table can be written a
// part at a time: the lines before the values (S must be 1 to 255), and the
// lines of whole triples of values, appended to `text`.
std::string cube_header(std::uint32_t size, const std::string& title);
void append_cube_lines(std::string& text, std::span<const double> values);

}  // namespace qv::presets
