#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/json.hpp"

// Colour-swatch files (.aco) and the swatch folder tree they carry. A tree is a
// list of nodes: a folder [name, null, children, expanded, folder id] or a
// colour [name, {h, l, O} from 0 to 255, thumbnail or null]; a node is a folder
// exactly when its second element is null. Files hold a version-1 colour block,
// a version-2 block with names, and a "phry" tagged block whose "hierarchy"
// list rebuilds the folders ("Grup" opens one, "preset" places the next colour,
// "groupEnd" closes one). Swatch exchange files ("ASEF") read into the same tree.
namespace qv::presets {

// [name, colour] pairs read from a file, and the offset after them.
struct SwatchColors {
  Json colors;
  std::size_t end;
};
inline Json to_json(const SwatchColors& r) { return {{"colors", r.colors}, {"end", r.end}}; }

// The tree roots of a swatch file or a swatch exchange file. When the file's
// own tree does not have exactly one top-level folder, everything goes into
// one root folder named after the file (`path` without folders and extension,
// "Swatches" without a path). Errors say "aco: ..." or "ase: ...".
Json parse_swatch_file(std::span<const std::uint8_t> bytes, const std::optional<std::string>& path);

// The colour blocks, then the hierarchy trailer. A folder without an id gets a
// new one, stored on its node in `roots` so that the next write repeats it.
// More than 65535 colours do not fit the blocks' counts and are refused.
Bytes serialize_swatch_tree(Json& roots);

// One colour block at `offset`: a version-1 colour is named "clr" and its index,
// a version-2 colour carries its name.
SwatchColors read_swatch_color_block(std::span<const std::uint8_t> bytes, std::size_t offset);
// The version-1 block, then the version-2 block, of [name, colour] pairs.
Bytes write_swatch_color_blocks(const Json& pairs);

// The tree rebuilt from a "phry" trailer at `offset`, placing `pairs` in order,
// or nothing when there is no trailer or its hierarchy is empty. A hierarchy
// that closes a folder it never opened fails.
std::optional<Json> apply_swatch_hierarchy(std::span<const std::uint8_t> bytes, std::size_t offset,
                                           const Json& pairs, const std::optional<std::string>& path);

// Depth first over `nodes`: the [name, colour] pairs of the colour blocks and
// the hierarchy objects of the trailer. Missing folder ids are minted and
// stored on the nodes.
struct HierarchyEntries {
  Json pairs = Json::array();
  Json entries = Json::array();
};
inline Json to_json(const HierarchyEntries& r) { return {{"pairs", r.pairs}, {"entries", r.entries}}; }
HierarchyEntries build_swatch_hierarchy_entries(Json& nodes);

// One root folder holding [name, colour] pairs (or colour nodes) as colour
// nodes, named from `path`; no pairs give an empty list.
Json wrap_swatches_as_tree(const Json& pairs, const std::optional<std::string>& path);

// The ids of the folders in `nodes`, depth first.
Json swatch_folder_ids(const Json& nodes);

}  // namespace qv::presets
