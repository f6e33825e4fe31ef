/*
 * Draws brush tip rasters and keeps them in two process-wide caches. A computed round tip is
 * sampled from a hardness profile (a flat plateau of 1, then a Gaussian) through a per-hardness
 * lookup table; a sampled tip copies a sample's grey channel into alpha; either is then halved
 * while far larger than the diameter. cached_brush_shape is the entry point: it keys the preset by
 * what draws the tip, reuses or builds a TipLevels, keeps hits in most-recently-used order and
 * trims by count and bytes. Strokes share the returned TipLevels, which outlive eviction through
 * shared ownership.
 */
#include "brush/brush_tip.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

#include "pixels/alloc.hpp"
#include "transform/transform_pixels.hpp"

namespace qv::brush {
namespace {

constexpr std::size_t kMaxTables = 256;

struct TableCache {
  // Lookup is a linear scan with exact double equality and never reorders entries, so eviction is
  // first-in first-out, not least recently used.
  std::vector<std::pair<double, std::shared_ptr<const SmoothnessTable>>> entries;  // oldest first
  std::size_t built = 0;
};

TableCache& table_cache() {
  static TableCache cache;
  return cache;
}

// round(x) = floor(x + 0.5), halves up.
double round_half_up(double x) { return std::floor(x + 0.5); }

void put_alpha(std::uint8_t* rgba, std::int64_t width, std::int64_t col, std::int64_t row, std::uint8_t alpha) {
  rgba[(row * width + col) * 4 + 3] = alpha;
}

}  // namespace

double gaussian_falloff(double x) {
  const double y = 0.85 * x;
  // A normal density with sigma 0.4 evaluated at 0.85 x: x = 0 gives 1 / (0.4 √(2π)) ≈ 0.99736, so
  // the profile drops just below 1 right past the softness radius.
  return std::exp(-(y * y) / (2 * 0.4 * 0.4)) / (0.4 * std::sqrt(2 * std::numbers::pi));
}

double brush_softness(double radius, double softness) {
  if (radius < softness) return 1;
  // 1.001 − softness keeps the divisor positive even at softness 1, where it is 0.001^0.86.
  return gaussian_falloff((radius - softness) / std::pow(1.001 - softness, 0.86));
}

std::shared_ptr<const SmoothnessTable> smoothness_table(double hardness) {
  TableCache& cache = table_cache();
  for (const auto& [key, table] : cache.entries)
    if (key == hardness) return table;
  auto table = std::make_shared<SmoothnessTable>();
  table->values.resize(SmoothnessTable::kSize);
  // For example, hardness 0.5 gives a plateau out to radius ≈ 0.683, and hardness 0 gives no
  // plateau at all.
  const double softness = std::pow(hardness, 0.55);
  for (int i = 0; i < SmoothnessTable::kSize; ++i) {
    const double v = brush_softness(i * 1.55 / 4000, softness);
    table->values[i] = v;
    // Values are 1 only inside the plateau, so full_index ends as the plateau's last index;
    // zero_index is where the exponential first underflows to 0.
    if (v >= 1) table->full_index = i;
    if (v <= 0 && table->zero_index == SmoothnessTable::kSize) table->zero_index = i;
  }
  if (cache.entries.size() >= kMaxTables) cache.entries.erase(cache.entries.begin());
  cache.entries.emplace_back(hardness, table);
  ++cache.built;
  return table;
}

std::vector<double> smoothness_cache_keys() {
  std::vector<double> keys;
  for (const auto& entry : table_cache().entries) keys.push_back(entry.first);
  return keys;
}

std::size_t smoothness_tables_built() { return table_cache().built; }

TipRaster computed_tip(double diameter, double hardness) {
  // A NaN hardness draws a hard tip, and a NaN diameter draws an empty one.
  hardness = std::isfinite(hardness) ? std::clamp(hardness, 0.0, 1.0) : 1;
  diameter = std::isfinite(diameter) ? std::clamp(diameter, 0.0, kMaxDiameter) : 0;
  const double f = 1 + 0.55 * (1 - hardness);
  const double s = diameter < 100 ? 1.2 : 1;
  // Worked case: diameter 50, hardness 0.5 gives f = 1.275 and s = 1.2, so n = round(76.5) = 77.
  const auto n = static_cast<std::int64_t>(round_half_up(s * diameter * f));
  TipRaster tip{s, {0, 0, static_cast<std::int32_t>(n), static_cast<std::int32_t>(n)}, {}};
  // Zero side: the rect is emptied and rgba stays empty.
  if (n <= 0) {
    tip.shape_rect = {};
    return tip;
  }
  tip.rgba = alloc_buffer(static_cast<std::size_t>(n * n) * 4);
  std::uint8_t* px = tip.rgba.data();

  // k maps raster pixels to normalised radius, so the tip's edge at distance c lands at radius f.
  const double c = n / 2.0, k = f / c;
  const std::shared_ptr<const SmoothnessTable> table = smoothness_table(hardness);
  const double* values = table->values.data();
  // One pixel spans at most about 4000 / c table indices (f ≤ 1.55), so the band of 8000 / c is a
  // two-pixel margin. That lets a pixel whose first subsample clears inner or outer be decided
  // without sampling the other three.
  const auto band = static_cast<int>(round_half_up(8000 / c));
  const int inner = table->full_index - band, outer = table->zero_index + band;
  const auto index_at = [&](std::int64_t col, std::int64_t row, double u, double v) {
    const double x = k * (static_cast<double>(col) - c + u), y = k * (static_cast<double>(row) - c + v);
    // Not negative: the conversion's truncation is the floor (std::floor is a
    // library call on baseline x86-64, and a large soft tip samples millions).
    return static_cast<std::int64_t>(std::sqrt(x * x + y * y) * 4000 / 1.55);
  };
  // Beyond the table the profile is 0.
  const auto entry = [&](std::int64_t i) { return i < SmoothnessTable::kSize ? values[i] : 0.0; };
  const auto put = [&](std::int64_t col, std::int64_t row, std::uint8_t alpha) {
    put_alpha(px, n, col, row, alpha);
    // With n odd, the middle row and column are written twice; otherwise the mirrored pixels carry
    // equal values by symmetry.
    put_alpha(px, n, n - 1 - col, row, alpha);
    put_alpha(px, n, col, n - 1 - row, alpha);
    put_alpha(px, n, n - 1 - col, n - 1 - row, alpha);
  };

  // One quadrant with the middle row and column, mirrored; the inner disc is
  // filled a row at a time, only the ring between opaque and clear is sampled.
  const std::int64_t half = std::min(n, n / 2 + 1);
  for (std::int64_t row = 0; row < half; ++row) {
    for (std::int64_t col = 0; col < half; ++col) {
      // Within this quadrant the (0.25, 0.25) subsample lies farthest from the centre, so it
      // decides both shortcuts.
      const std::int64_t i0 = index_at(col, row, 0.25, 0.25);
      if (i0 > outer) continue;
      if (i0 < inner) {
        // Pixels further along the row lie nearer the centre, so all of them are opaque too.
        for (std::int64_t rest = col; rest < half; ++rest) put(rest, row, 255);
        break;
      }
      const double sum = entry(i0) + entry(index_at(col, row, 0.75, 0.25)) + entry(index_at(col, row, 0.25, 0.75)) +
                         entry(index_at(col, row, 0.75, 0.75));
      // Four subsamples are averaged and rounded: four peak values of 0.99736 give trunc(254.83) =
      // 254, not 255.
      put(col, row, static_cast<std::uint8_t>(std::clamp(std::trunc(0.5 + 255 * 0.25 * sum), 0.0, 255.0)));
    }
  }
  return tip;
}

TipRaster sampled_tip(const Sample& sample, double diameter) {
  const Rect r{0, 0, sample.bounds.width, sample.bounds.height};
  // brush_scale is the longer side per diameter unit: a 200-px sample at diameter 50 gives 4.
  TipRaster tip{std::max(r.width, r.height) / diameter, r, alloc_buffer(static_cast<std::size_t>(r.area()) * 4)};
  for (std::size_t i = 0, n = static_cast<std::size_t>(r.area()); i < n; ++i) tip.rgba[i * 4 + 3] = sample.channel[i];
  return tip;
}

void downsample_tip(TipRaster& tip, double diameter) {
  // Worked case: 200×200 at diameter 50 halves once to 100×100, with brush_scale going from 4 to
  // 2; 100 is not above 100, so halving stops there.
  while (std::min(tip.shape_rect.width, tip.shape_rect.height) > 2 * diameter &&
         std::min(tip.shape_rect.width, tip.shape_rect.height) >= 2) {
    const std::int32_t w = tip.shape_rect.width, h = tip.shape_rect.height;
    const std::int32_t nw = w / 2, nh = h / 2;
    std::vector<transform::Raster> levels{{std::move(tip.rgba), tip.shape_rect}};
    const Matrix2D halve = Matrix2D{}.scale(static_cast<double>(nw) / w, static_cast<double>(nh) / h);
    std::optional<transform::Raster> half = transform::transform_pixels(levels, halve);
    // On a failed or misshapen resample, the last good raster is put back and halving stops.
    if (!half || half->rect != Rect{0, 0, nw, nh}) {
      tip.rgba = std::move(levels[0].rgba);
      return;
    }
    tip.rgba = std::move(half->rgba);
    tip.shape_rect = half->rect;
    // Odd sides scale by their exact ratio, for example 101 → 50 gives 50/101.
    tip.brush_scale *= static_cast<double>(nw) / w;
  }
}

TipRaster build_brush_shape(const BrushParams& params, const std::vector<Sample>& samples) {
  TipRaster tip;
  const Sample* sample = params.tip == TipClass::Sampled ? find_sample(samples, params.sample_id) : nullptr;
  if (sample && params.diameter > 0) {
    tip = sampled_tip(*sample, params.diameter);
  } else {
    // Without a usable sample or with a diameter of 0 or less, the computed tip is drawn, hard
    // unless the class is Computed or the preset sets a hardness.
    tip = computed_tip(params.diameter, params.tip == TipClass::Computed || params.has_hardness ? params.hardness : 1);
  }
  downsample_tip(tip, params.diameter);
  return tip;
}

namespace {

// What draws a tip: equal keys draw equal rasters.
struct TipKey {
  bool sampled = false;
  double diameter = 0, hardness = 1;
  std::string sample_id;
  Rect sample_bounds;
  std::size_t sample_hash = 0;
  bool operator==(const TipKey&) const = default;
};

TipKey tip_key(const BrushParams& params, const std::vector<Sample>& samples) {
  TipKey key;
  const Sample* sample = params.tip == TipClass::Sampled ? find_sample(samples, params.sample_id) : nullptr;
  key.diameter = params.diameter;
  if (sample && params.diameter > 0) {
    key.sampled = true;
    key.sample_id = sample->id;
    key.sample_bounds = sample->bounds;
    key.sample_hash = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(sample->channel.data()), sample->channel.size()));
  } else {
    // Hardness enters the key only on the computed path, matching build_brush_shape's choice.
    key.hardness = params.tip == TipClass::Computed || params.has_hardness ? params.hardness : 1;
  }
  return key;
}

std::size_t bytes_of(const TipLevels& tip) {
  std::size_t n = 0;
  for (const transform::Raster& level : tip.levels) n += level.rgba.size();
  return n;
}

struct TipCache {
  std::vector<std::pair<TipKey, std::shared_ptr<TipLevels>>> entries;  // most recently used first
  std::size_t built = 0;
};

TipCache& tip_cache() {
  static TipCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<TipLevels> cached_brush_shape(const BrushParams& params, const std::vector<Sample>& samples) {
  TipCache& cache = tip_cache();
  const TipKey key = tip_key(params, samples);
  auto it = std::find_if(cache.entries.begin(), cache.entries.end(), [&](const auto& e) { return e.first == key; });
  std::shared_ptr<TipLevels> tip;
  if (it != cache.entries.end()) {
    tip = it->second;
    cache.entries.erase(it);
  } else {
    TipRaster raster = build_brush_shape(params, samples);
    tip = std::make_shared<TipLevels>();
    tip->brush_scale = raster.brush_scale;
    tip->levels.push_back({std::move(raster.rgba), raster.shape_rect});
    ++cache.built;
  }
  // A hit is moved to the front and a miss is built and placed there, so the front holds the tip
  // just asked for.
  cache.entries.insert(cache.entries.begin(), {key, tip});
  // The levels grow as strokes resample them, so the sizes are taken now.
  std::size_t bytes = 0, kept = 0;
  // The front entry always stays; the scan stops at the first later entry that would make a ninth
  // entry or push the total past 128 MB. Everything from that entry on is dropped: with 100 MB, 50
  // MB and 1 MB entries, both the 50 MB and 1 MB tips go.
  while (kept < cache.entries.size()) {
    bytes += bytes_of(*cache.entries[kept].second);
    if (kept > 0 && (kept >= kTipCacheEntries || bytes > kTipCacheBytes)) break;
    ++kept;
  }
  cache.entries.resize(kept);
  return tip;
}

std::size_t brush_shapes_built() { return tip_cache().built; }

// Sums the current sizes, including mip levels strokes added after the trim.
std::size_t brush_shape_cache_bytes() {
  std::size_t n = 0;
  for (const auto& entry : tip_cache().entries) n += bytes_of(*entry.second);
  return n;
}

}  // namespace qv::brush
