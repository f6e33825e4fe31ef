#include <emscripten/bind.h>

#include "bindings/export.hpp"
#include "bytes/fingerprint.hpp"
#include "presets/brush_file.hpp"
#include "presets/gradient_file.hpp"
#include "presets/pattern_file.hpp"
#include "presets/preset_format.hpp"
#include "presets/style_file.hpp"
#include "presets/tool_preset_file.hpp"

EMSCRIPTEN_BINDINGS(quillavent_presets) {
  using namespace qv::bindings;
  namespace presets = qv::presets;
  def<&presets::detect_preset_format>("detectPresetFormat");
  def<&qv::fingerprint>("bytesFingerprint");
  def<&presets::parse_brush_file>("parseBrushFile");
  def<&presets::parse_brush_tip_list>("parseBrushTipList");
  def<&presets::serialize_brush_file>("serializeBrushFile");
  def<&presets::parse_gradient_file>("parseGradientFile");
  def<&presets::serialize_gradient_file>("serializeGradientFile");
  def<&presets::parse_pattern_file>("parsePatternFile");
  def<&presets::serialize_pattern_file>("serializePatternFile");
  def<&presets::parse_style_file>("parseStyleFile");
  def<&presets::serialize_style_file>("serializeStyleFile");
  def<&presets::parse_tool_preset_file>("parseToolPresetFile");
  def<&presets::serialize_tool_preset_file>("serializeToolPresetFile");
}
