#include "presets/swatch_file.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/error.hpp"
#include "presets/preset_io.hpp"
#include "presets/swatch_exchange.hpp"
#include "presets/uuid.hpp"
#include "psd/resource_parser.hpp"
#include "psd/swatch_color_codec.hpp"

namespace qv::presets {
namespace {

constexpr const char* kContext = "aco";
constexpr std::size_t kColorRecordBytes = 10;
// Real trees nest a few levels; the bound keeps hostile hierarchies from
// building trees that every later walk would have to recurse through. It holds
// for the tree a file reads into, its root folder included, so that whatever
// is read can be written and read again.
constexpr std::size_t kMaxFolderDepth = 100;

[[noreturn]] void too_deep() {
  throw Error(std::string(kContext) + ": folders nested deeper than " + std::to_string(kMaxFolderDepth) + " levels");
}

[[noreturn]] void fail(const std::string& what) { throw Error(std::string(kContext) + ": " + what); }

bool is_swatch_exchange(std::span<const std::uint8_t> b) {
  return b.size() >= 4 && b[0] == 'A' && b[1] == 'S' && b[2] == 'E' && b[3] == 'F';
}

std::string root_name(const std::optional<std::string>& path) {
  if (!path || path->empty()) return "Swatches";
  const std::size_t slash = path->find_last_of("/\\");
  std::string name = slash == std::string::npos ? *path : path->substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

Json folder(std::string name, Json children, std::string id) {
  return Json::array({std::move(name), nullptr, std::move(children), true, std::move(id)});
}

Json colour_node(const Json& pair) { return Json::array({pair[0], pair[1], nullptr}); }

// Nodes and pairs as the page keeps them: [name, colour, ...] or [name, null, children, ...].
const Json& checked_node(const Json& node) {
  if (!node.is_array() || node.size() < 2) fail("a swatch node must be [name, colour] or a folder");
  if (!node[0].is_string() && !node[0].is_null()) fail("a swatch name must be a text");
  if (node[1].is_null()) {
    if (node.size() < 3 || !node[2].is_array()) fail("a folder must hold a list of children");
  } else if (!node[1].is_object()) {
    fail("a swatch colour must be an object {h, l, O}");
  }
  return node;
}

std::string name_of(const Json& node) { return node[0].is_string() ? node[0].get<std::string>() : std::string(); }

bool has_folder_id(const Json& node) {
  return node.size() > 4 && node[4].is_string() && !node[4].get_ref<const std::string&>().empty();
}

Json hierarchy_object(const char* class_id) { return typed("Objc", {{"classID", class_id}}); }

// `depth` counts the folders around `nodes`.
void collect_entries(Json& nodes, HierarchyEntries& out, std::size_t depth) {
  for (Json& node : nodes) {
    checked_node(node);
    if (!node[1].is_null()) {
      out.pairs.push_back(Json::array({name_of(node), node[1]}));
      out.entries.push_back(hierarchy_object("preset"));
      continue;
    }
    if (depth + 1 > kMaxFolderDepth) too_deep();
    if (!has_folder_id(node)) {
      if (node.size() < 4) node.push_back(true);
      if (node.size() < 5) node.push_back(nullptr);
      node[4] = new_uuid_v4();
    }
    out.entries.push_back(typed("Objc", {{"classID", "Grup"},
                                         {"Nm", typed("TEXT", name_of(node))},
                                         {"zuid", typed("TEXT", node[4])}}));
    collect_entries(node[2], out, depth + 1);
    out.entries.push_back(hierarchy_object("groupEnd"));
  }
}

void collect_ids(const Json& nodes, Json& ids, std::size_t depth) {
  for (const Json& node : nodes) {
    if (!checked_node(node)[1].is_null()) continue;
    if (depth + 1 > kMaxFolderDepth) too_deep();
    ids.push_back(has_folder_id(node) ? node[4] : Json(nullptr));
    collect_ids(node[2], ids, depth + 1);
  }
}

const Json& checked_pairs(const Json& pairs) {
  for (const Json& pair : list_of(pairs, kContext, "[name, colour] pairs")) {
    if (checked_node(pair)[1].is_null()) fail("a colour pair must hold a colour");
  }
  return pairs;
}

// A file carries a version-1 block and then a version-2 block, whose names win.
// Only a version-2 block replaces the first: what else follows the colours is
// the trailer, which a file of one version-2 block may carry as well.
SwatchColors read_color_blocks(std::span<const std::uint8_t> bytes) {
  SwatchColors first = read_swatch_color_block(bytes, 0);
  const bool first_is_version_1 = bytes.size() >= 2 && bytes[0] == 0 && bytes[1] == 1;
  const std::size_t rest = bytes.size() - first.end;
  if (first_is_version_1 && rest > 3 && bytes[first.end] == 0 && bytes[first.end + 1] == 2)
    return read_swatch_color_block(bytes, first.end);
  return first;
}

// Folders are appended to their parent when they close, which keeps the
// order of "Grup" and its siblings.
class TreeBuilder {
 public:
  void open(std::string name, std::string id) {
    if (open_.size() + 1 > kMaxFolderDepth) too_deep();
    open_.push_back({std::move(name), std::move(id), Json::array()});
    deepest_ = std::max(deepest_, open_.size());
  }
  void close() {
    if (open_.empty()) fail("the folder hierarchy closes more folders than it opens");
    Open f = std::move(open_.back());
    open_.pop_back();
    current().push_back(folder(std::move(f.name), std::move(f.children), std::move(f.id)));
  }
  void add(Json node) { current().push_back(std::move(node)); }
  Json finish() {
    while (!open_.empty()) close();
    return std::move(top_);
  }
  // The most folders that were open at once.
  std::size_t deepest() const { return deepest_; }

 private:
  struct Open {
    std::string name, id;
    Json children;
  };
  Json& current() { return open_.empty() ? top_ : open_.back().children; }
  Json top_ = Json::array();
  std::vector<Open> open_;
  std::size_t deepest_ = 0;
};

std::string text_item(const Json& object, const char* key) {
  const Json* v = typed_value(object, key, "TEXT");
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

}  // namespace

SwatchColors read_swatch_color_block(std::span<const std::uint8_t> bytes, std::size_t offset) {
  ByteReader r(bytes, kContext, 0);
  r.seek(offset);
  const std::uint16_t version = r.u16();
  const std::uint16_t count = r.u16();
  r.need(std::size_t{count} * kColorRecordBytes);
  Json colors = Json::array();
  for (std::uint16_t i = 0; i < count; ++i) {
    Json colour = psd::read_swatch_color(r);
    std::string name = version == 2 ? r.unicode_string() : "clr" + std::to_string(i);
    colors.push_back(Json::array({std::move(name), std::move(colour)}));
  }
  return {std::move(colors), r.pos()};
}

Bytes write_swatch_color_blocks(const Json& pairs) {
  checked_pairs(pairs);
  if (pairs.size() > std::numeric_limits<std::uint16_t>::max())
    fail("a swatch file holds at most 65535 colours, not " + std::to_string(pairs.size()));
  const auto count = static_cast<std::uint16_t>(pairs.size());
  return write_bytes([&](ByteWriter& w) {
    w.u16(1);
    w.u16(count);
    for (const Json& pair : pairs) psd::write_swatch_color(w, pair[1]);
    w.u16(2);
    w.u16(count);
    for (const Json& pair : pairs) {
      psd::write_swatch_color(w, pair[1]);
      w.unicode_string(name_of(pair), true);
    }
  });
}

std::optional<Json> apply_swatch_hierarchy(std::span<const std::uint8_t> bytes, std::size_t offset,
                                           const Json& pairs, const std::optional<std::string>& path) {
  checked_pairs(pairs);
  if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
  const psd::TaggedBlocks trailer = psd::read_tagged_blocks(bytes, offset, bytes.size(), false);
  const auto phry = trailer.blocks.find("phry");
  if (phry == trailer.blocks.end()) return std::nullopt;
  const Json* items = typed_value(*phry, "hierarchy", "VlLs");
  if (!items || !items->is_array() || items->empty()) return std::nullopt;

  TreeBuilder tree;
  std::size_t next_colour = 0;
  for (const Json& item : *items) {
    if (!item.is_object() || !item.contains("v") || !item["v"].is_object()) continue;
    const Json& object = item["v"];
    const auto class_id = object.find("classID");
    if (class_id == object.end() || !class_id->is_string()) continue;
    const std::string& kind = class_id->get_ref<const std::string&>();
    if (kind == "Grup") {
      std::string id = text_item(object, "zuid");
      tree.open(text_item(object, "Nm"), id.empty() ? new_uuid_v4() : std::move(id));
    } else if (kind == "preset") {
      if (next_colour < pairs.size()) tree.add(colour_node(pairs[next_colour++]));
    } else if (kind == "groupEnd") {
      tree.close();
    }
  }
  Json top = tree.finish();
  if (top.empty()) return top;
  if (top.size() == 1 && top[0][1].is_null()) return top;
  if (tree.deepest() + 1 > kMaxFolderDepth) too_deep();
  return Json::array({folder(root_name(path), std::move(top), new_uuid_v4())});
}

Json wrap_swatches_as_tree(const Json& pairs, const std::optional<std::string>& path) {
  checked_pairs(pairs);
  if (pairs.empty()) return Json::array();
  Json nodes = Json::array();
  for (const Json& pair : pairs) {
    Json node = colour_node(pair);
    if (pair.size() > 2) node[2] = pair[2];
    nodes.push_back(std::move(node));
  }
  return Json::array({folder(root_name(path), std::move(nodes), new_uuid_v4())});
}

HierarchyEntries build_swatch_hierarchy_entries(Json& nodes) {
  if (!nodes.is_array()) fail("expected a list of swatch nodes");
  HierarchyEntries out;
  collect_entries(nodes, out, 0);
  return out;
}

Json swatch_folder_ids(const Json& nodes) {
  Json ids = Json::array();
  collect_ids(list_of(nodes, kContext, "swatch nodes"), ids, 0);
  return ids;
}

Bytes serialize_swatch_tree(Json& roots) {
  const HierarchyEntries h = build_swatch_hierarchy_entries(roots);
  const Json trailer = {{"phry", {{"classID", "null"}, {"hierarchy", typed("VlLs", h.entries)}}}};
  return write_bytes([&](ByteWriter& w) {
    w.bytes(write_swatch_color_blocks(h.pairs));
    psd::write_additional_layer_info(w, trailer, false);
  });
}

Json parse_swatch_file(std::span<const std::uint8_t> bytes, const std::optional<std::string>& path) {
  const SwatchColors colors = is_swatch_exchange(bytes) ? parse_swatch_exchange(bytes) : read_color_blocks(bytes);
  if (auto tree = apply_swatch_hierarchy(bytes, colors.end, colors.colors, path)) return std::move(*tree);
  return wrap_swatches_as_tree(colors.colors, path);
}

}  // namespace qv::presets
