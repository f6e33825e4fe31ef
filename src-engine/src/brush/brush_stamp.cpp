#include "brush/brush_stamp.hpp"

#include <algorithm>
#include <cmath>

#include "brush/brush_math.hpp"
#include "brush/brush_stroke.hpp"
#include "pixels/buffer_ops.hpp"
#include "pixels/convolve.hpp"

namespace qv::brush {

BrushStampImage create_brush_stamp(const std::string& preset_text, const std::vector<Sample>& samples, double scale) {
  Json preset = parse_preset(preset_text);
  const BrushParams params = read_brush_params(preset);
  if (scale == 0 || !std::isfinite(scale)) scale = 1;
  const double diameter = std::max(0.0, std::min(kMaxDiameter, *tip_diameter(preset) * scale));
  set_tip_diameter(preset, diameter);
  const double hardness = params.has_hardness ? params.hardness : 1;
  const auto side = static_cast<std::int32_t>(
      std::clamp(round_half_up(diameter * (1 + 0.55 * (1 - hardness))) + 4, 15.0, kMaxDiameter));
  StrokeSettings settings;
  settings.opacity = 1;
  const Rect rect{0, 0, side, side};
  BrushStroke stroke(preset.dump(), samples, settings, 0xFF0020, 0, rect);
  stroke.move_to(side / 2.0, side / 2.0, 1);
  const std::span<const std::uint8_t> pixels = stroke.buffer();
  return {Bytes(pixels.begin(), pixels.end()), rect, diameter};
}

CursorGlyph create_cursor_glyph(const std::string& preset_text, const std::vector<Sample>& samples, double view_scale,
                                bool force_crosshair) {
  BrushStampImage stamp = create_brush_stamp(preset_text, samples, view_scale);
  const Rect r = stamp.rect;
  const auto w = static_cast<std::size_t>(r.width), h = static_cast<std::size_t>(r.height);
  Bytes alpha(w * h), edge(w * h, 0);
  pixels::extract_channel_byte(stamp.rgba, alpha, 3);
  pixels::trace_channel_boundary(alpha, edge, r);

  const bool no_outline = std::all_of(edge.begin(), edge.end(), [](std::uint8_t v) { return v == 0; });
  if (stamp.diameter < 3 || no_outline || (force_crosshair && stamp.diameter > 12)) {
    // Four arms of four pixels with a gap of two round the centre.
    const std::int64_t m = r.width / 2;
    using Offset = std::pair<std::int64_t, std::int64_t>;
    for (std::int64_t dist = 3; dist <= 6; ++dist) {
      for (const auto& [dx, dy] : {Offset{dist, 0}, Offset{-dist, 0}, Offset{0, dist}, Offset{0, -dist}}) {
        const std::int64_t x = m + dx, y = m + dy;
        if (x >= 0 && y >= 0 && x < r.width && y < r.height) edge[static_cast<std::size_t>(y) * w + x] = 255;
      }
    }
  }
  // The halo: the edge blurred into the alpha, whose border keeps the stamp's.
  const double halo[] = {1 / 20.0, 2 / 20.0, 1 / 20.0, 2 / 20.0, 8 / 20.0, 2 / 20.0, 1 / 20.0, 2 / 20.0, 1 / 20.0};
  pixels::convolve_channel_3x3(edge, alpha, r.width, r.height, halo);
  pixels::fill_buffer(stamp.rgba, 0xFFFFFFFFu, 0);
  pixels::extract_channel(alpha, stamp.rgba, 3);
  for (std::size_t i = 0; i < w * h; ++i)
    if (edge[i] == 255) stamp.rgba[i * 4] = stamp.rgba[i * 4 + 1] = stamp.rgba[i * 4 + 2] = 0, stamp.rgba[i * 4 + 3] = 255;
  return {std::move(stamp.rgba), r, {r.width / 2.0, r.height / 2.0}};
}

}  // namespace qv::brush
