#pragma once
// The names of the faces in a TrueType, OpenType or collection file, read from
// the table directory, the `name` table and the `OS/2` table. Only what the font
// registry lists is read; glyphs and outlines are the text engine's business.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace qv::fonts {

struct FontFace {
  std::uint32_t face_index = 0;  // place in the file; 0 for a single font
  std::string family;            // typographic family (name 16), else name 1
  std::string style;             // typographic subfamily (name 17), else name 2
  std::string full_name;         // name 4
  std::string postscript_name;   // name 6
  std::uint16_t weight = 400;    // OS/2 usWeightClass; 400 without the table
  bool italic = false;           // OS/2 italic or oblique, else head's macStyle
  bool cff = false;              // PostScript outlines ("OTTO")
};

// True when the bytes begin like a font file: "OTTO", "true" or "ttcf", or the
// TrueType version 00 01 00 00 followed by a table directory that fits the data,
// names printable tags and places its tables after itself (so a swatch or brush
// library starting 00 01 does not pass). Whether the tables lie inside the data
// is the reader's to check: a font cut short is still told as a font.
bool is_font_file(std::span<const std::uint8_t> bytes);

// Every face of the file, in file order. A collection's face count is checked
// against the bytes before anything is read. Throws qv::Error with a sentence
// for the user when the file is not a font, is cut short, or its directory, its
// collection header or its `name` table points outside the data, or when a face
// has no family name.
std::vector<FontFace> read_font_faces(std::span<const std::uint8_t> bytes);

// {faceIndex, family, style, fullName, postscriptName, weight, italic, cff}
void to_json(Json& j, const FontFace& face);

}  // namespace qv::fonts
