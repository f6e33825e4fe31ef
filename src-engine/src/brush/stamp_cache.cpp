/*
 * Builds and caches the coverage-only stamps that brush dabs are painted from. fetch_brush_stamp
 * finds or creates the bucket for the stroke's brush key and pulls it out of the process-wide
 * cache. It then searches that bucket's keys for a stamp with a similar matrix and sub-pixel
 * offset: a hit is only moved to the dab's position, while a miss is built by make_stamp and
 * appended. Every fetch advances the cache clock, which orders stamps for shrink and prune. The
 * bucket goes back in front, buckets past kMaxBuckets are dropped, and the previously used bucket
 * gives up its excess pixels.
 */
#include "brush/stamp_cache.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "brush/brush_math.hpp"
#include "core/geom_json.hpp"
#include "pixels/alloc.hpp"

namespace qv::brush {
namespace {

constexpr double kSubpixelTolerance = 0.2;
// Stamps with more pixels than this are keyed as large and then match at any sub-pixel offset.
constexpr std::int64_t kLargeStamp = 2500;

bool finite(const Matrix2D& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

}  // namespace

// Scans each row inward from both ends past zero bytes: the row 0,0,5,9,0 gives {2,4}, and an
// all-zero row gives {w,w}, which is empty. A zero width or a negative height leaves no non-empty
// span.
void compute_spans(Stamp& s) {
  const std::int32_t w = s.rect.width, h = std::max(s.rect.height, 0);
  s.spans.assign(static_cast<std::size_t>(h), {0, 0});
  for (std::int32_t y = 0; y < h && w > 0; ++y) {
    const std::uint8_t* row = s.alpha.data() + static_cast<std::size_t>(y) * w;
    std::int32_t first = 0, end = w;
    while (first < w && row[first] == 0) ++first;
    while (end > first && row[end - 1] == 0) --end;
    s.spans[y] = {first, end};
  }
}

namespace {

// The pixel-aligned bounds of the raster through the matrix, or none when
// they pass the stamp area the cache allows.
bool stamp_fits(const Rect& raster, const Matrix2D& m) {
  // The pixel-aligned bounds of the four transformed corners: corners spanning x from 0.5 to 10.2
  // count ceil(10.2) − floor(0.5) = 11 columns.
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const Point corner : {Point{0, 0}, Point{double(raster.width), 0}, Point{0, double(raster.height)},
                             Point{double(raster.width), double(raster.height)}}) {
    const Point q = m.apply(corner);
    min_x = std::min(min_x, q.x), max_x = std::max(max_x, q.x);
    min_y = std::min(min_y, q.y), max_y = std::max(max_y, q.y);
  }
  // This is checked before resampling, so an oversized stamp is never allocated.
  const double area = (std::ceil(max_x) - std::floor(min_x)) * (std::ceil(max_y) - std::floor(min_y));
  return area <= StampCache::kMaxStampArea;
}

std::shared_ptr<Stamp> make_stamp(const StampSource& src, const Matrix2D& m, Point p) {
  auto stamp = std::make_shared<Stamp>();
  // The level-0 raster gives the tip's size; with no levels, the rect is empty.
  const Rect raster = src.tip_levels.empty() ? Rect{} : src.tip_levels[0].rect;
  // The coverage of an RGBA raster; a raster without pixels gives none.
  const auto coverage_of = [&](const Bytes& rgba) {
    // Reads the alpha byte of each pixel over stamp->rect, so rect must already have the raster's
    // size.
    const std::size_t n = static_cast<std::size_t>(stamp->rect.area());
    stamp->alpha = alloc_exact(n);
    for (std::size_t i = 0; i < n; ++i) stamp->alpha[i] = rgba[i * 4 + 3];
  };
  // Small pixel-snapped tips skip the raster entirely: the stamp is a solid n×n square around p.
  if (src.pixel_snap && round_half_up(src.nominal_diameter) <= 3) {
    const std::int32_t n = std::max(0, round_i32(src.nominal_diameter));
    stamp->rect = {round_i32(p.x - n / 2.0), round_i32(p.y - n / 2.0), n, n};
    stamp->alpha = alloc_exact(static_cast<std::size_t>(n) * n);
    std::fill(stamp->alpha.begin(), stamp->alpha.end(), 255);
  } else if (m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1) {
    stamp->rect = {round_i32(m.tx), round_i32(m.ty), raster.width, raster.height};
    if (!raster.is_empty()) coverage_of(src.tip_levels[0].rgba);
  } else {
    std::optional<transform::Raster> out;
    // If the bounds do not fit, nothing is resampled and the stamp stays empty at the rounded
    // translation.
    if (!raster.is_empty() && stamp_fits(raster, m)) out = transform::transform_pixels(src.tip_levels, m);
    if (out) {
      stamp->rect = out->rect;
      if (!stamp->rect.is_empty()) coverage_of(out->rgba);
    } else {
      stamp->rect = {round_i32(m.tx), round_i32(m.ty), 0, 0};
    }
  }
  // Normalises any empty rect to 0×0, so its area adds nothing to the bucket's pixel count.
  if (stamp->rect.is_empty()) {
    stamp->rect.width = stamp->rect.height = 0;
    stamp->alpha.clear();
  }
  // The colour bytes of a tip are 0, which the threshold keeps.
  if (src.pixel_snap)
    for (std::uint8_t& b : stamp->alpha) b = b > 127 ? 255 : 0;
  // A later reuse shifts rect by how far the translation moved from the values recorded here.
  stamp->base_rect = stamp->rect;
  stamp->matrix = m;
  stamp->scale = m.scale_factor();
  stamp->subpixel = subpixel_offset(m.tx, m.ty);
  compute_spans(*stamp);
  return stamp;
}

// Sorts the bucket's stamps (and their keys) most recently used first and
// drops the last until it holds at most `stamps` stamps and `pixels` pixels,
// except, with `keep_newest`, the most recent one.
void shrink(StampBucket& bucket, std::size_t stamps, std::int64_t pixels, bool keep_newest) {
  std::vector<std::size_t> order(bucket.stamps.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The sort is stable, so stamps with equal last_used keep their order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return bucket.stamps[a]->last_used > bucket.stamps[b]->last_used;
  });
  std::vector<std::shared_ptr<Stamp>> sorted;
  std::vector<StampKey> keys;
  sorted.reserve(order.size()), keys.reserve(order.size());
  // Keys move with their stamps, so keys[i] still describes stamps[i].
  for (const std::size_t i : order) sorted.push_back(std::move(bucket.stamps[i])), keys.push_back(bucket.keys[i]);
  bucket.stamps = std::move(sorted), bucket.keys = std::move(keys);
  // Drops the least recently used stamps from the back. With keep_newest, one stamp survives even
  // if it alone exceeds `pixels`.
  while (bucket.stamps.size() > (keep_newest ? 1u : 0u) &&
         (bucket.stamps.size() > stamps || bucket.cached_pixel_area > pixels)) {
    bucket.cached_pixel_area -= bucket.stamps.back()->rect.area();
    bucket.stamps.pop_back();
    bucket.keys.pop_back();
  }
}

// A stamp larger than the pixels a bucket keeps stays while it is its brush's
// newest and that brush the one in use, so that a large brush does not remake
// its stamp for every dab; the cache then holds at most one such stamp, of at
// most kMaxStampArea coverage bytes.
void prune(StampBucket& bucket) {
  // Sorting and shrinking happen only past 2000 stamps or 4 million pixels, and then cut down to
  // 1000 stamps and 2 million pixels, so most fetches skip this.
  if (bucket.stamps.size() <= StampCache::kPruneStamps && bucket.cached_pixel_area <= StampCache::kPrunePixels) return;
  shrink(bucket, StampCache::kKeepStamps, StampCache::kKeepPixels, true);
}

}  // namespace

StampCache& stamp_cache() {
  // Created on first call and shared by every fetch.
  static StampCache cache;
  return cache;
}

std::uint64_t new_stamp_source_token() {
  // The first token handed out is 1.
  static std::uint64_t last = 0;
  return ++last;
}

namespace {

inline __attribute__((always_inline)) bool similar(const StampKey& a, const Matrix2D& b, double sb) {
  const double sa = a.scale;
  const double hi = std::max(sa, sb), lo = std::min(sa, sb);
  if (!(lo != 0) || !(hi - lo < 0.025)) return false;
  const double da = a.a - b.a, db = a.b - b.b, dc = a.c - b.c, dd = a.d - b.d;
  return std::max({da * da, db * db, dc * dc, dd * dd}) <= 0.01;
}

StampKey key_of(const Stamp& s) {
  return {s.scale, s.matrix.a, s.matrix.b, s.matrix.c, s.matrix.d, s.subpixel, s.rect.area() > kLargeStamp};
}

// The distance of two offsets in [0, 1) around the wrap: 0.9 and 0.1 give min(0.8, 0.2) = 0.2.
double wrapped_axis(double u, double v) {
  const double d = std::fabs(u - v);
  return std::min(d, std::fabs(d - 1));
}

// subpixel_dist(a, b) < kSubpixelTolerance, without the square root.
bool subpixel_close(Point a, Point b) {
  const double dx = wrapped_axis(a.x, b.x), dy = wrapped_axis(a.y, b.y);
  return dx * dx + dy * dy < kSubpixelTolerance * kSubpixelTolerance;
}

}  // namespace

bool matrices_similar(const Matrix2D& a, const Matrix2D& b) {
  return similar({a.scale_factor(), a.a, a.b, a.c, a.d, {}, false}, b, b.scale_factor());
}

Point subpixel_offset(double tx, double ty) { return {tx - floor_of(tx), ty - floor_of(ty)}; }

double subpixel_dist(Point a, Point b) { return std::hypot(wrapped_axis(a.x, b.x), wrapped_axis(a.y, b.y)); }

std::shared_ptr<Stamp> fetch_brush_stamp(const StampSource& src, Matrix2D m, Point p) {
  // Non-finite input returns an empty stamp without touching the cache or its clock.
  if (!finite(m) || !std::isfinite(p.x) || !std::isfinite(p.y)) {
    auto empty = std::make_shared<Stamp>();
    empty->matrix = m;
    return empty;
  }
  StampCache& cache = stamp_cache();
  const std::uint64_t now = ++cache.clock;

  std::shared_ptr<StampBucket> bucket;
  for (auto it = cache.buckets.begin(); it != cache.buckets.end(); ++it) {
    StampBucket& b = **it;
    // The token test comes first; once the full key has matched, the bucket records this stroke's
    // token so later dabs skip the string compare.
    if (b.verified_token == src.token || (b.key_hash == src.key_hash && b.key == src.key)) {
      b.verified_token = src.token;
      bucket = std::move(*it);
      cache.buckets.erase(it);
      break;
    }
  }
  if (!bucket) {
    bucket = std::make_shared<StampBucket>();
    bucket->key = src.key;
    bucket->key_hash = src.key_hash;
    bucket->verified_token = src.token;
  }

  // Snapping makes the translation whole, so snapped stamps share one offset.
  if (src.pixel_snap) m.tx = floor_of(m.tx), m.ty = floor_of(m.ty);
  const Point offset = subpixel_offset(m.tx, m.ty);
  const double scale = m.scale_factor();
  std::shared_ptr<Stamp> stamp;
  for (std::size_t i = 0; i < bucket->keys.size(); ++i) {
    // The matrix test first: with jittered dabs most stamps fail it, cheaply.
    const StampKey& k = bucket->keys[i];
    // Large stamps match regardless of offset.
    if (similar(k, m, scale) && (k.large || subpixel_close(k.subpixel, offset))) {
      stamp = bucket->stamps[i];
      break;
    }
  }
  if (stamp) {
    if (src.pixel_snap) {
      stamp->rect.x = round_i32(p.x - stamp->rect.width / 2.0);
      stamp->rect.y = round_i32(p.y - stamp->rect.height / 2.0);
    } else {
      // For example, a stamp made at base x 10 with tx 10.3 and reused at tx 14.2 lands at
      // round(13.9) = 14.
      stamp->rect.x = round_i32(stamp->base_rect.x - stamp->matrix.tx + m.tx);
      stamp->rect.y = round_i32(stamp->base_rect.y - stamp->matrix.ty + m.ty);
    }
  } else {
    stamp = make_stamp(src, m, p);
    bucket->stamps.push_back(stamp);
    bucket->keys.push_back(key_of(*stamp));
    // Counted here so that prune sees the new stamp.
    bucket->cached_pixel_area += stamp->rect.area();
  }
  stamp->last_used = now;
  // A stamp the prune drops still serves this dab through `stamp`.
  prune(*bucket);

  bucket->last_used = now;
  cache.buckets.insert(cache.buckets.begin(), std::move(bucket));
  // Buckets beyond the limit are dropped from the back, the least recent; stamps still held by
  // callers stay alive through their shared pointers.
  if (cache.buckets.size() > StampCache::kMaxBuckets) cache.buckets.resize(StampCache::kMaxBuckets);
  // A brush no longer in use gives up the large stamp it kept.
  if (cache.buckets.size() > 1 && cache.buckets[1]->cached_pixel_area > StampCache::kPrunePixels)
    shrink(*cache.buckets[1], StampCache::kKeepStamps, StampCache::kKeepPixels, false);
  return stamp;
}

Bytes stamp_rgba(const Stamp& s) {
  Bytes rgba = alloc_exact(s.alpha.size() * 4);
  for (std::size_t i = 0; i < s.alpha.size(); ++i) {
    // The word is stored in native byte order, so on little-endian targets the bytes come out as
    // the colour triple's low byte first and alpha last.
    const std::uint32_t word = (s.colour & 0xFFFFFFu) | std::uint32_t{s.alpha[i]} << 24;
    std::memcpy(&rgba[i * 4], &word, 4);
  }
  return rgba;
}

Json stamp_to_json(const Stamp& s) {
  return {{"rgbaBuffer", binary_json(stamp_rgba(s))}, {"alphaChannel", binary_json(s.alpha)}, {"rect", to_json(s.rect)},
          {"baseRect", to_json(s.base_rect)}, {"stampMatrix", to_json(s.matrix)},
          {"subpixelOffset", to_json(s.subpixel)}, {"lastUsedAt", s.last_used}};
}

// Lists each bucket's key, times and pixel count, with its stamps' geometry but no pixel bytes.
Json stamp_cache_json() {
  Json out = Json::array();
  for (const auto& bucket : stamp_cache().buckets) {
    Json stamps = Json::array();
    for (const auto& s : bucket->stamps)
      stamps.push_back({{"rect", to_json(s->rect)}, {"baseRect", to_json(s->base_rect)},
                        {"stampMatrix", to_json(s->matrix)}, {"subpixelOffset", to_json(s->subpixel)},
                        {"lastUsedAt", s->last_used}});
    out.push_back({{"brushCacheKey", bucket->key}, {"stamps", std::move(stamps)},
                   {"lastUsedAt", bucket->last_used}, {"cachedPixelArea", bucket->cached_pixel_area}});
  }
  return out;
}

}  // namespace qv::brush
