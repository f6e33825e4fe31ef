#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "geom/matrix2d.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"
#include "transform/transform_pixels.hpp"

namespace qv::brush {

// One resampled tip, shared by every dab whose matrix is similar. Its coverage
// never changes after it is made; the paint mode sets its colour. Only the
// coverage is kept (a quarter of the RGBA bytes, which matters for the large
// stamps the cache keeps): every pixel of the stamp's RGBA form is its colour
// with its coverage as alpha (stamp_rgba).
struct Stamp {
  Bytes alpha;          // the coverage: the alpha bytes and the mask of the smear and rework modes
  Rect rect;            // where it lies for the current dab
  Rect base_rect;       // where it lay when made
  Matrix2D matrix;
  double scale = 0;     // the matrix's scale, √|ad − bc|
  Point subpixel;       // fractional parts of the matrix's translation
  std::uint64_t last_used = 0;
  std::uint32_t colour = 0;  // the colour byte triple of every pixel (0xBBGGRR); stamps start black
  // Per row, the columns [first, end) that have coverage (first == end: none).
  std::vector<std::pair<std::int32_t, std::int32_t>> spans;
};

// What a lookup compares of a stamp, kept in one array beside the stamps so
// that a lookup through many stamps reads that array rather than each stamp.
struct StampKey {
  double scale, a, b, c, d;  // the matrix's scale and linear part
  Point subpixel;
  bool large;  // more pixels than match at any sub-pixel offset
};

// The stamps of one brush key, most recently used first after a prune.
struct StampBucket {
  std::string key;
  std::size_t key_hash = 0;
  std::uint64_t verified_token = 0;  // the last stroke whose key was compared equal
  std::vector<std::shared_ptr<Stamp>> stamps;
  std::vector<StampKey> keys;  // one per stamp, in the same order
  std::uint64_t last_used = 0;
  std::int64_t cached_pixel_area = 0;
};

// The process-wide cache: at most three buckets, most recently used first.
// Times of use are a counter that every fetch advances, so that the order of
// use is exact however fast the fetches come.
struct StampCache {
  static constexpr std::size_t kMaxBuckets = 3;
  static constexpr std::size_t kPruneStamps = 2000, kKeepStamps = 1000;
  static constexpr std::int64_t kPrunePixels = 4000000, kKeepPixels = 2000000;
  // A stamp larger than this is not made (the dab paints nothing): the largest
  // tip turned by 45° needs 43 million pixels.
  static constexpr std::int64_t kMaxStampArea = 48000000;
  std::vector<std::shared_ptr<StampBucket>> buckets;
  std::uint64_t clock = 0;
};
StampCache& stamp_cache();
// A token no stroke has had yet.
std::uint64_t new_stamp_source_token();

// The cache's matching rules: scales within 0.025 (neither 0) and no linear
// coefficient more than 0.1 apart; offsets each in [0, 1); the distance of two
// offsets across the wrap.
bool matrices_similar(const Matrix2D& a, const Matrix2D& b);
Point subpixel_offset(double tx, double ty);
double subpixel_dist(Point a, Point b);

// What a stroke hands to the cache: its brush key (with the key's hash, and a
// token unique to the stroke's brush state, so that a bucket compares the
// long key once per stroke rather than once per dab), its tip raster with the
// mip levels the resampler adds, the tip's nominal diameter and the pixel-snap
// setting.
struct StampSource {
  const std::string& key;
  std::size_t key_hash;
  std::uint64_t token;
  std::vector<transform::Raster>& tip_levels;
  double nominal_diameter;
  bool pixel_snap;
};

// The stamp for one dab of matrix `m` at point `p`, from the cache or newly
// made. A matrix that is not finite gives an empty stamp, not cached.
std::shared_ptr<Stamp> fetch_brush_stamp(const StampSource& source, Matrix2D m, Point p);

// Fills the stamp's `spans` from its alpha bytes.
void compute_spans(Stamp& stamp);
// The stamp as RGBA bytes over its rect.
Bytes stamp_rgba(const Stamp& stamp);

// The value-model form of a stamp {rgbaBuffer, alphaChannel, rect, baseRect,
// stampMatrix, subpixelOffset, lastUsedAt}, and of the cache (buckets with
// their stamps' geometry, no pixels).
Json stamp_to_json(const Stamp& stamp);
Json stamp_cache_json();

}  // namespace qv::brush
