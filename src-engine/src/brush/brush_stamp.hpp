#pragma once
#include <string>
#include <vector>

#include "brush/brush_params.hpp"
#include "core/json.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace qv::brush {

// One dab of the brush at `scale` times its size (a scale of 0, or one that is
// not finite, counts as 1), centred in a square raster: red 255, green 0,
// blue 32 over transparency. The diameter is min(3000, diameter × scale); the
// preset text is not changed, the stroke paints a copy with that diameter.
struct BrushStampImage {
  Bytes rgba;
  Rect rect;
  double diameter = 0;
};
BrushStampImage create_brush_stamp(const std::string& preset_text, const std::vector<Sample>& samples, double scale);

// The outline cursor at the view's zoom: a one-pixel black outline of the dab
// in a soft white halo, with a crosshair where the outline alone would be
// too small to see (or is forced and the brush is large enough to hold it).
struct CursorGlyph {
  Bytes rgba;
  Rect bounds;
  Point hotspot;
};
CursorGlyph create_cursor_glyph(const std::string& preset_text, const std::vector<Sample>& samples, double view_scale,
                                bool force_crosshair);

}  // namespace qv::brush
