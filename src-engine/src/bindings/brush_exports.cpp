// The brush stroke engine for the page. A stroke lives in the engine and the
// page holds its number; every call names it. The stroke's buffer reaches the
// page as a view into the engine's memory, not a copy.
#include <emscripten/bind.h>

#include <memory>
#include <unordered_map>

#include "bindings/export.hpp"
#include "brush/brush_random.hpp"
#include "brush/brush_stamp.hpp"
#include "brush/brush_stroke.hpp"
#include "brush/brush_tip.hpp"

namespace qv::bindings {
namespace {

namespace br = qv::brush;

// A stroke's number maps to the stroke it owns, so erasing an entry destroys that stroke; next
// holds the last number handed out.
struct Strokes {
  std::unordered_map<std::uint32_t, std::unique_ptr<br::BrushStroke>> live;
  std::uint32_t next = 0;
};

// A function-local static, so every call in the module shares one registry, built on first use.
Strokes& strokes() {
  static Strokes s;
  return s;
}

// Every per-stroke call looks its stroke up here. A number that was disposed or never issued
// throws the same Error; nothing is created for it.
br::BrushStroke& stroke_of(std::uint32_t id) {
  const auto it = strokes().live.find(id);
  if (it == strokes().live.end()) throw Error("BrushStroke: the stroke was disposed");
  return *it->second;
}

// The view shares the engine's bytes without copying, so it reflects later changes and lasts only
// while those bytes stay where they are.
val view_of(std::span<std::uint8_t> bytes) { return val(emscripten::typed_memory_view(bytes.size(), bytes.data())); }

double create(const std::string& preset_text, const Json& samples, const Json& settings, std::uint32_t foreground,
              std::uint32_t background, Rect rect, std::optional<std::span<const std::uint8_t>> scratch) {
  // The scratch bytes are copied into a buffer the stroke owns, so the page's array is not held
  // after create returns.
  std::optional<Bytes> own;
  if (scratch) own.emplace(scratch->begin(), scratch->end());
  auto stroke = std::make_unique<br::BrushStroke>(preset_text, br::samples_from_json(samples),
                                                  br::settings_from_json(settings), foreground, background, rect,
                                                  std::move(own));
  // Numbers count up from the last one given, skipping 0 and any number still live. At 4294967295
  // the increment wraps to 0, which is skipped, and 1 is tried next, so a live stroke's number is
  // never handed out twice.
  Strokes& s = strokes();
  do ++s.next;
  while (s.next == 0 || s.live.contains(s.next));
  s.live.emplace(s.next, std::move(stroke));
  // Returned as a double, which holds every 32-bit number exactly.
  return s.next;
}

// Erasing a number that is not live does nothing, so a second dispose of the same stroke has no
// effect; later calls with that number throw.
void dispose(std::uint32_t id) { strokes().live.erase(id); }

// The stroke must already exist. Its samples are replaced first, then its brush state is
// re-initialised from the preset text and foreground colour.
void init_state(std::uint32_t id, const std::string& preset_text, std::uint32_t foreground, const Json& samples) {
  br::BrushStroke& stroke = stroke_of(id);
  stroke.set_samples(br::samples_from_json(samples));
  stroke.init_brush_state(preset_text, foreground);
}

void move_to(std::uint32_t id, double x, double y, std::optional<double> pressure) { stroke_of(id).move_to(x, y, pressure); }
void line_to(std::uint32_t id, double x, double y, std::optional<double> pressure) { stroke_of(id).line_to(x, y, pressure); }
void finish(std::uint32_t id) { stroke_of(id).finish(); }
val buffer(std::uint32_t id) { return view_of(stroke_of(id).buffer()); }
// Over the region's pixels, which the page laid into the scratch (scratchView).
void composite_over_scratch(std::uint32_t id, Rect region, double opacity) {
  // A region whose area is negative counts as empty, so n is 0 instead of a negative product
  // turned into a huge size; the scratch holds four bytes per pixel of the region.
  const std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(0, region.area())) * 4;
  stroke_of(id).composite_over(page_scratch(n), region, region, opacity);
}
// Each tile rectangle the stroke reports for the region becomes one JSON rectangle in the list.
Json painted_tiles(std::uint32_t id, Rect region) {
  Json out = Json::array();
  for (const Rect& r : stroke_of(id).painted_tiles(region)) out.push_back(to_json(r));
  return out;
}
Rect segment_bounds(std::uint32_t id) { return stroke_of(id).segment_bounds(); }
Rect dirty_bounds(std::uint32_t id) { return stroke_of(id).dirty_bounds(); }

// The page's hook runs through the engine module's guarded call, so that a
// throwing hook fails the stroke call instead of unwinding through the engine.
void set_hook(std::uint32_t id, const val& hook) {
  // The stroke is looked up before the type check, so an unknown number throws even when the hook
  // is being cleared.
  br::BrushStroke& stroke = stroke_of(id);
  // Anything but a function, null and undefined included, clears the hook.
  if (hook.typeOf().as<std::string>() != "function") {
    stroke.on_segment_bounds = nullptr;
    return;
  }
  // The lambda keeps its own copy of the handle, so the page's function stays reachable for as
  // long as the stroke keeps the hook.
  stroke.on_segment_bounds = [hook](const Rect& r) {
    // The guarded call gives null when the hook returned normally; otherwise its result's message
    // is rethrown here as an Error.
    const val failure = val::module_property("qvCallSafe")(hook, json_to_js(to_json(r)));
    if (!failure.isNull()) throw Error(failure["message"].as<std::string>());
  };
}

// A snapshot of the stroke's brush state as one JSON object with fixed key names.
Json state(std::uint32_t id) {
  const br::BrushStroke& s = stroke_of(id);
  return {{"brushCacheKey", s.brush_cache_key()}, {"brushScale", s.brush_scale()},
          {"shapeRect", to_json(s.shape_rect())}, {"randSeed", s.rand_seed()},
          {"lastPt", to_json(s.last_point())}, {"cursorPos", to_json(s.cursor_position())},
          {"spacingRemainder", s.spacing_remainder()}};
}

// Points arrive as {x, y} values.
Json fetch_stamp(std::uint32_t id, Matrix2D matrix, const Json& point) {
  // The point arrives as JSON and the stamp the stroke returns is turned into JSON.
  return br::stamp_to_json(*stroke_of(id).fetch_brush_stamp(matrix, point_from_json(point)));
}

double hash_rand_seed(std::int32_t seed) { return br::hash_rand_seed(seed); }

// The page's colour triple names red, green and blue h, l and O.
Json color_int_to_rgb(std::uint32_t colour) {
  const Rgb c = br::color_int_to_rgb(colour);
  return {{"h", c.r}, {"l", c.g}, {"O", c.b}};
}

Point cubic_bezier_bounds(const Json& a, const Json& b, const Json& c) {
  return br::cubic_bezier_bounds(point_from_json(a), point_from_json(b), point_from_json(c));
}

double subpixel_dist(const Json& a, const Json& b) {
  return br::subpixel_dist(point_from_json(a), point_from_json(b));
}

Json build_shape(const std::string& preset_text, const Json& samples) {
  br::TipRaster tip = br::build_brush_shape(br::read_brush_params(br::parse_preset(preset_text)),
                                            br::samples_from_json(samples));
  return {{"brushScale", tip.brush_scale}, {"shapeRect", to_json(tip.shape_rect)},
          {"rgbaBuffer", binary_json(std::move(tip.rgba))}};
}

Json smoothness_table(double hardness) {
  // std::clamp passes NaN through unchanged, so non-finite hardness is refused first; finite
  // values outside 0 to 1 are clamped.
  if (!std::isfinite(hardness)) throw Error("buildSmoothnessTable: the hardness is not a number");
  const auto table = br::smoothness_table(std::clamp(hardness, 0.0, 1.0));
  Json values = Json::array();
  for (const double v : table->values) values.push_back(v);
  // A three-element array: the values, then the full index and the zero index.
  return Json::array({std::move(values), table->full_index, table->zero_index});
}

Json smoothness_cache() {
  Json keys = Json::array();
  for (const double k : br::smoothness_cache_keys()) keys.push_back(k);
  return {{"hardness", std::move(keys)}, {"built", br::smoothness_tables_built()}};
}

Json stamp_cache() { return br::stamp_cache_json(); }
Json shape_cache() { return {{"built", br::brush_shapes_built()}, {"byteLength", br::brush_shape_cache_bytes()}}; }
// Like buffer, a view into engine memory rather than a copy.
val scratch_buffer() { return view_of(*br::shared_scratch_buffer()); }

Json create_brush_stamp(const std::string& preset_text, const Json& samples, double scale) {
  br::BrushStampImage s = br::create_brush_stamp(preset_text, br::samples_from_json(samples), scale);
  return Json::array({binary_json(std::move(s.rgba)), to_json(s.rect), s.diameter});
}

Json create_cursor_glyph(const std::string& preset_text, const Json& samples, double view_scale, bool force) {
  br::CursorGlyph g = br::create_cursor_glyph(preset_text, br::samples_from_json(samples), view_scale, force);
  return {{"pixelSource", binary_json(std::move(g.rgba))}, {"boundsRect", to_json(g.bounds)},
          {"hotspot", to_json(g.hotspot)}};
}

}  // namespace
}  // namespace qv::bindings

// Each def exports one function under the given page name; brushSoftness, brushGaussianFalloff,
// brushMatricesSimilar and brushSubpixelOffset bind engine functions directly, with no wrapper
// here.
EMSCRIPTEN_BINDINGS(quillavent_brush) {
  using namespace qv::bindings;
  def<&create>("brushStrokeCreate");
  def<&dispose>("brushStrokeDispose");
  def<&init_state>("brushStrokeInit");
  def<&move_to>("brushStrokeMoveTo");
  def<&line_to>("brushStrokeLineTo");
  def<&finish>("brushStrokeFinish");
  def<&buffer>("brushStrokeBuffer");
  def<&composite_over_scratch>("brushStrokeCompositeOverScratch");
  def<&painted_tiles>("brushStrokePaintedTiles");
  def<&segment_bounds>("brushStrokeSegmentBounds");
  def<&dirty_bounds>("brushStrokeDirtyBounds");
  def<&set_hook>("brushStrokeSetHook");
  def<&state>("brushStrokeState");
  def<&fetch_stamp>("brushStrokeFetchStamp");
  def<&hash_rand_seed>("brushHashRandSeed");
  def<&color_int_to_rgb>("brushColorIntToRgb");
  def<&cubic_bezier_bounds>("brushCubicBezierBounds");
  def<&build_shape>("brushBuildShape");
  def<&smoothness_table>("brushSmoothnessTable");
  def<&qv::brush::brush_softness>("brushSoftness");
  def<&qv::brush::gaussian_falloff>("brushGaussianFalloff");
  def<&qv::brush::matrices_similar>("brushMatricesSimilar");
  def<&qv::brush::subpixel_offset>("brushSubpixelOffset");
  def<&subpixel_dist>("brushSubpixelDist");
  def<&smoothness_cache>("brushSmoothnessCache");
  def<&stamp_cache>("brushStampCache");
  def<&shape_cache>("brushShapeCache");
  def<&scratch_buffer>("brushScratchBuffer");
  def<&create_brush_stamp>("brushCreateStamp");
  def<&create_cursor_glyph>("brushCreateCursorGlyph");
}
