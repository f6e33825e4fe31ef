#pragma once
#include <memory>
#include <vector>

#include "brush/brush_params.hpp"
#include "core/json.hpp"
#include "geom/rect.hpp"
#include "transform/transform_pixels.hpp"

namespace qv::brush {

// The hardness profile: 1 inside the softness radius, then a Gaussian whose
// peak is about 0.99736, not 1.
double gaussian_falloff(double x);
double brush_softness(double radius, double softness);

// The profile of one hardness fraction sampled at normalised radii 0 to 3.1
// (entry i at radius i × 1.55 / 4000), with the last index whose entry is at
// least 1 (0 when none) and the first whose entry is at most 0 (8000 when none).
struct SmoothnessTable {
  static constexpr int kSize = 8000;
  std::vector<double> values;
  int full_index = 0;
  int zero_index = kSize;
};
// The table of a hardness fraction, built once and kept. The cache holds the
// tables of at most 256 hardness values (a page can ask for any number of
// distinct values; each table is 64 KB); past that the oldest goes.
std::shared_ptr<const SmoothnessTable> smoothness_table(double hardness);
// The hardness fractions whose tables are kept, oldest first, and how many
// tables were built in all.
std::vector<double> smoothness_cache_keys();
std::size_t smoothness_tables_built();

// A tip raster: coverage in the alpha bytes of an RGBA buffer (colour bytes 0)
// over (0, 0, width, height), `brush_scale` raster pixels per diameter unit.
struct TipRaster {
  double brush_scale = 1;
  Rect shape_rect;
  Bytes rgba;
};

// The computed (elliptical) tip of a diameter and hardness fraction, drawn 20 %
// larger under 100 px, its side round(scale × diameter × (1 + 0.55 (1 − hardness))).
TipRaster computed_tip(double diameter, double hardness);
// A sample's grey values as the tip, its longer side spanning the diameter.
TipRaster sampled_tip(const Sample& sample, double diameter);
// Halves the raster (with the resampler) while its shorter side exceeds twice
// the diameter.
void downsample_tip(TipRaster& tip, double diameter);
// The tip raster of the preset: its computed tip, its sample, or (for a tip
// class the engine cannot draw, or a missing sample) the computed round tip of
// the same diameter; then downsampled.
TipRaster build_brush_shape(const BrushParams& params, const std::vector<Sample>& samples);

// A tip raster as strokes paint with it: the raster and the mip levels the
// resampler adds to it as dabs ask for them.
struct TipLevels {
  double brush_scale = 1;
  std::vector<transform::Raster> levels;
};
// build_brush_shape's tip, kept across strokes: a large soft tip takes far
// longer to draw than a dab to paint, and a stroke starts with a dab. Tips
// are told apart by what draws them (the kind, diameter and hardness, and a
// sampled tip's sample by id, size and bytes). The cache keeps the tip most
// recently asked for, whatever its size, and of the others as many as fit
// kTipCacheBytes with it, at most kTipCacheEntries in all.
constexpr std::size_t kTipCacheEntries = 8;
constexpr std::size_t kTipCacheBytes = std::size_t{128} << 20;
std::shared_ptr<TipLevels> cached_brush_shape(const BrushParams& params, const std::vector<Sample>& samples);
// How many tips the cache has drawn, and the bytes it holds.
std::size_t brush_shapes_built();
std::size_t brush_shape_cache_bytes();

}  // namespace qv::brush
