#include <emscripten/bind.h>

#include "bindings/export.hpp"
#include "path/path_records.hpp"
#include "psd/channel_image_codec.hpp"
#include "psd/descriptor_codec.hpp"
#include "psd/gradient_parser.hpp"
#include "psd/layer_effects.hpp"
#include "psd/path_record_codec.hpp"
#include "psd/pattern_parser.hpp"
#include "psd/resource_parser.hpp"
#include "psd/sample_list_codec.hpp"
#include "psd/swatch_color_codec.hpp"

EMSCRIPTEN_BINDINGS(quillavent_psd) {
  using namespace qv::bindings;
  namespace psd = qv::psd;
  def<&psd::parse_descriptor>("parseDescriptor");
  def<&psd::descriptor_bytes>("writeDescriptor");
  def<&psd::parse_sample_list>("parseSampleList");
  def<&psd::sample_list_bytes>("writeSampleList");
  def<&psd::decompress_channel>("decompressChannel");
  def<&psd::compress_channel>("compressChannel");
  def<&psd::parse_pattern>("readPattern");
  def<&psd::pattern_bytes>("writePattern");
  def<&psd::extract_patterns>("extractPatterns");
  def<&psd::pattern_entries_bytes>("writePatternEntries");
  def<&psd::parse_gradient_entry>("readGradientEntry");
  def<&psd::read_swatch_color_at>("readSwatchColorAt");
  def<&psd::write_swatch_color_at>("writeSwatchColorAt");
  def<&psd::read_path_points>("readPathPoints");
  def<&psd::write_path_points>("writePathPoints");
  def<&psd::built_in_shape>("builtInShape");
  def<&psd::normalize_layer_effects_on_read>("normalizeLayerEffectsOnRead");
  def<&psd::normalize_layer_effects_on_write>("normalizeLayerEffectsOnWrite");
  def<&psd::layer_effect_names>("layerEffectNames");
  def<&psd::read_tagged_blocks>("readTaggedBlocks");
  def<&psd::tagged_blocks_bytes>("writeTaggedBlocks");
}

EMSCRIPTEN_BINDINGS(quillavent_paths) {
  using namespace qv::bindings;
  def<&qv::path::flatten_path_knot_coords>("flattenPathKnotCoords");
  def<&qv::path::transform_path_record_coords>("transformPathRecordCoords");
  def<&qv::path::bounds_from_coord_pairs>("boundsFromCoordPairs");
}
