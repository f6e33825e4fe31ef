// Contour, custom-shape, swatch, colour-lookup and action files.
#include <emscripten/bind.h>

#include "bindings/export.hpp"
#include "presets/action_file.hpp"
#include "presets/color_lookup.hpp"
#include "presets/contour_file.hpp"
#include "presets/lut_text.hpp"
#include "presets/shape_file.hpp"
#include "presets/swatch_exchange.hpp"
#include "presets/swatch_file.hpp"

namespace qv::bindings {
namespace {

// The page keeps its tree: the writer's new folder ids come back beside the
// bytes, in depth-first order, for the page to store on its own nodes.
Json serialize_swatch_tree_for_page(const Json& roots) {
  Json tree = roots;
  Bytes bytes = presets::serialize_swatch_tree(tree);
  return {{"bytes", binary_json(std::move(bytes))}, {"folderIds", presets::swatch_folder_ids(tree)}};
}

// Lattices run to 3·255³ numbers: they cross as one Float64Array, not as a
// list of that many values.
val float64_array(std::span<const double> values) {
  val out = val::global("Float64Array").new_(values.size());
  out.call<void>("set", val(emscripten::typed_memory_view(values.size(), values.data())));
  return out;
}

val parse_lut_text_for_page(std::span<const std::uint8_t> bytes, const std::string& format) {
  const presets::Lattice lattice = presets::parse_lut_text(bytes, format);
  val out = val::array();
  out.set(0, lattice.size);
  out.set(1, float64_array(lattice.values));
  return out;
}

val transpose_lut_axes_for_page(std::uint32_t size, std::span<const double> values) {
  return float64_array(presets::transpose_lut_axes(size, values));
}

Json swatch_hierarchy_entries_for_page(const Json& nodes) {
  Json tree = nodes;
  const presets::HierarchyEntries entries = presets::build_swatch_hierarchy_entries(tree);
  Json out = to_json(entries);
  out["folderIds"] = presets::swatch_folder_ids(tree);
  return out;
}

}  // namespace
}  // namespace qv::bindings

EMSCRIPTEN_BINDINGS(quillavent_presets_2) {
  using namespace qv::bindings;
  namespace presets = qv::presets;
  def<&presets::parse_contour_file>("parseContourFile");
  def<&presets::serialize_contour_file>("serializeContourFile");
  def<&presets::parse_shape_file>("parseShapeFile");
  def<&presets::serialize_shape_file>("serializeShapeFile");
  def<&presets::parse_shape_block>("parseShapeBlock");
  def<&presets::parse_swatch_file>("parseSwatchFile");
  def<&serialize_swatch_tree_for_page>("serializeSwatchTree");
  def<&presets::read_swatch_color_block>("readSwatchColorBlock");
  def<&presets::write_swatch_color_blocks>("writeSwatchColorBlocks");
  def<&presets::parse_swatch_exchange>("parseSwatchExchange");
  def<&presets::apply_swatch_hierarchy>("applySwatchHierarchy");
  def<&swatch_hierarchy_entries_for_page>("swatchHierarchyEntries");
  def<&presets::wrap_swatches_as_tree>("wrapSwatchesAsTree");
  def<&presets::parse_color_lookup>("parseColorLookup");
  def<&parse_lut_text_for_page>("parseLutText");
  def<&presets::build_icc_profile>("buildIccProfile");
  def<&transpose_lut_axes_for_page>("transposeLutAxes");
  def<&presets::serialize_cube>("serializeCube");
  def<&presets::parse_action_file>("parseActionFile");
  def<&presets::serialize_action_file>("serializeActionFile");
  def<&presets::read_length_prefixed_string>("readLengthPrefixedString");
  def<&presets::length_prefixed_string_bytes>("lengthPrefixedStringBytes");
}
