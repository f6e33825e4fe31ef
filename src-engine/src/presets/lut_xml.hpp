#pragma once
#include <string>
#include <string_view>

// The XML of .look colour lookups: the first element named "LUT" holds the
// table's size in its first child element and the table's data in its second.
namespace qv::presets {

struct LookTable {
  std::string size;  // text content of LUT's first child element
  std::string data;  // text content of its second
};

// Checks that the document is well formed (tags nested and closed, comments,
// CDATA sections and processing instructions terminated, known entities only)
// as far as it reads. Fails "look: malformed XML (...)" or "look: no LUT
// element with a size and data".
LookTable read_look_xml(std::string_view xml);

}  // namespace qv::presets
