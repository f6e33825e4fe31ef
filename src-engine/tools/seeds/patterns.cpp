// Pattern libraries: seamless tiles drawn from periodic functions, so every
// tile repeats without a seam.
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/geom_json.hpp"
#include "presets/pattern_file.hpp"
#include "seed_common.hpp"
#include "seed_library.hpp"

namespace qv::seeds {
namespace {

using std::numbers::pi;

// `colour` is on the 0 to 255 scale, and `alpha` runs from 0 to 1. An alpha of 0 marks an
// uncovered sample that contributes no colour.
struct Paint {
  Rgb colour;
  double alpha = 1;
};

// The tile's colour at (u, v) in [0, 1)², periodic in both.
using Design = std::function<Paint(double u, double v)>;

// Value noise whose lattice wraps at `period` cells, so it tiles.
class TileNoise {
 public:
  // The grid holds period × period values from `rng.unit()`. `period` must be positive, because
  // `cell` takes indices modulo it.
  TileNoise(std::uint64_t seed, int period) : period_(period), grid_(static_cast<std::size_t>(period) * period) {
    Rng rng(seed);
    for (double& v : grid_) v = rng.unit();
  }
  // u, v in [0, 1): one period across the tile.
  double at(double u, double v) const {
    // This is bilinear interpolation between the four surrounding lattice values, with smoothstep
    // weights. `cell` wraps index `period_` back to 0, so values near u = 1 blend into column 0
    // and the tile edge has no seam.
    const double x = u * period_, y = v * period_;
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const double tx = smooth(x - ix), ty = smooth(y - iy);
    const double a = cell(ix, iy), b = cell(ix + 1, iy), c = cell(ix, iy + 1), d = cell(ix + 1, iy + 1);
    const double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
  }

 private:
  static double smooth(double t) { return t * t * (3 - 2 * t); }
  double cell(int x, int y) const {
    // The double modulo keeps negative indices in range. For example, x = −1 with period 8 gives
    // (−1 + 8) % 8 = 7.
    const int px = ((x % period_) + period_) % period_, py = ((y % period_) + period_) % period_;
    return grid_[static_cast<std::size_t>(py) * period_ + px];
  }
  int period_;
  std::vector<double> grid_;
};

// This rounds toward negative infinity, so frac(−0.25) = 0.75. That keeps patterns built on u − v
// or on sine offsets continuous across zero.
double frac(double v) { return v - std::floor(v); }

struct Palette {
  Rgb a, b, c;
};

Palette palette_of(Rng& rng, double hue) {
  // Colour a is a dark shade of the hue, b is a light one near it, and c is the complementary hue.
  // Braced initialisation evaluates the five `rng` draws left to right, so their order is fixed.
  return {hsv(hue, rng.range(0.35, 0.75), rng.range(0.25, 0.45)), hsv(hue + 0.04, rng.range(0.2, 0.5), 0.88),
          hsv(hue + 0.5, rng.range(0.4, 0.8), rng.range(0.6, 0.9))};
}

// Selects the design by the string `kind`. Any kind not matched below, "Confetti" included, falls
// through to the last design. `n` is the number of cells across the tile, and `seed` matters only
// to designs that use noise.
Design design_of(const std::string& kind, const Palette& p, std::uint64_t seed, int repeats) {
  const double n = repeats;
  if (kind == "Checker")
    return [=](double u, double v) {
      // The parity of the cell indices sets the colour. Because n is even, the last cell and the
      // first cell have opposite parity, so the checkerboard continues across the tile edge.
      return Paint{(static_cast<int>(std::floor(u * n)) + static_cast<int>(std::floor(v * n))) % 2 ? p.a : p.b};
    };
  if (kind == "Stripes")
    return [=](double u, double v) { return Paint{frac((u + v) * n) < 0.5 ? p.a : p.b}; };
  if (kind == "Dots")
    return [=](double u, double v) {
      const double d = std::hypot(frac(u * n) - 0.5, frac(v * n) - 0.5);
      return Paint{d < 0.28 ? p.c : p.b};
    };
  if (kind == "Bricks")
    return [=](double u, double v) {
      const double row = std::floor(v * n);
      // Each brick is two cells wide, and odd rows are offset by half a brick. Mortar takes the
      // first 6% of each brick's width and the first 12% of each row's height.
      const double x = frac(u * n / 2 + (static_cast<int>(row) % 2) * 0.5), y = frac(v * n);
      const bool mortar = x < 0.06 || y < 0.12;
      // The mix amount stays between 0 and 0.3, so every brick is mostly colour a.
      return Paint{mortar ? p.b : mix(p.a, p.c, 0.15 * std::sin(row * 3.1 + std::floor(u * n / 2) * 1.7) + 0.15)};
    };
  if (kind == "Weave")
    return [=](double u, double v) {
      const int cu = static_cast<int>(std::floor(u * n)), cv = static_cast<int>(std::floor(v * n));
      const bool over = (cu + cv) % 2 == 0;
      // Shading runs across the strand: along v on "over" cells and along u on the others, peaking
      // mid-strand.
      const double across = over ? frac(v * n) : frac(u * n);
      const double shade = 0.75 + 0.25 * std::sin(across * pi);
      return Paint{mix(p.a, over ? p.b : p.c, shade)};
    };
  if (kind == "Grain") {
    // The two noise layers, with periods of 32 and 64, are held in `shared_ptr`, so every copy of
    // the returned function shares the same grids.
    auto noise = std::make_shared<TileNoise>(seed, 32);
    auto fine = std::make_shared<TileNoise>(seed + 1, 64);
    return [=](double u, double v) { return Paint{mix(p.a, p.b, 0.6 * noise->at(u, v) + 0.4 * fine->at(u, v))}; };
  }
  if (kind == "Herringbone")
    return [=](double u, double v) {
      const double col = std::floor(u * n);
      // Alternate columns slant in opposite directions. Within each stripe, the thin band from
      // 0.45 to 0.5 is drawn in colour c.
      const double slant = static_cast<int>(col) % 2 ? frac(v * n + u * n) : frac(v * n - u * n);
      return Paint{slant < 0.45 ? p.a : (slant < 0.5 ? p.c : p.b)};
    };
  if (kind == "Scales")
    return [=](double u, double v) {
      const double row = std::floor(v * n);
      // Odd rows are shifted half a cell. The distance is measured from the middle of the cell's
      // top edge, so each scale is a half-disc fading from c to b.
      const double x = frac(u * n + (static_cast<int>(row) % 2) * 0.5) - 0.5, y = frac(v * n);
      const double d = std::hypot(x, y);
      return Paint{d < 0.5 ? mix(p.c, p.b, d * 2) : p.a};
    };
  if (kind == "Hexagons")
    return [=](double u, double v) {
      // The cells of a staggered lattice (rows shifted by half a cell) are
      // hexagons; n rows of n cells, n even, repeat without a seam.
      const double x = u * n, y = v * n;
      double nearest = 1e9, second = 1e9;
      // Searches the 3×3 block of cells for the nearest and second-nearest centres. A pixel whose
      // two distances differ by less than 0.08 lies on an edge. `(row % 2 + 2) % 2` makes row −1
      // count as odd.
      for (int row = static_cast<int>(std::floor(y)) - 1; row <= static_cast<int>(std::floor(y)) + 1; ++row)
        for (int col = static_cast<int>(std::floor(x)) - 1; col <= static_cast<int>(std::floor(x)) + 1; ++col) {
          const double d = std::hypot(x - (col + 0.5 + ((row % 2 + 2) % 2) * 0.5), y - (row + 0.5));
          if (d < nearest) second = nearest, nearest = d;
          else if (d < second) second = d;
        }
      // Cell interiors shade slightly toward c as the distance from the centre grows.
      return Paint{second - nearest < 0.08 ? p.a : mix(p.b, p.c, 0.25 * nearest)};
    };
  if (kind == "Waves")
    return [=](double u, double v) {
      // The sine completes exactly two periods across u, so the wave offset matches at both tile
      // edges.
      const double w = frac(v * n + 0.15 * std::sin(u * 2 * pi * 2));
      return Paint{w < 0.5 ? p.a : mix(p.b, p.c, 0.3)};
    };
  if (kind == "Diamonds")
    return [=](double u, double v) {
      // A Manhattan distance below 0.4 from the cell centre gives a diamond of colour c.
      const double d = std::abs(frac(u * n) - 0.5) + std::abs(frac(v * n) - 0.5);
      return Paint{d < 0.4 ? p.c : p.b};
    };
  if (kind == "Crosshatch")
    return [=](double u, double v) {
      // Lines run along both diagonals, each taking 15% of its period.
      const bool line = frac((u + v) * n) < 0.15 || frac((u - v) * n) < 0.15;
      return Paint{line ? p.a : p.b};
    };
  if (kind == "Plaid")
    return [=](double u, double v) {
      const double su = frac(u * n), sv = frac(v * n);
      Rgb c = p.b;
      // The bands along u and v each lighten toward a, and where they cross both mixes apply. The
      // thin lines at 0.65 then override them with c.
      if (su < 0.3) c = mix(c, p.a, 0.6);
      if (sv < 0.3) c = mix(c, p.a, 0.6);
      if (std::abs(su - 0.65) < 0.04 || std::abs(sv - 0.65) < 0.04) c = p.c;
      return Paint{c};
    };
  if (kind == "Terrazzo") {
    auto noise = std::make_shared<TileNoise>(seed, 12);
    return [=](double u, double v) {
      const double t = noise->at(u, v);
      // Noise above 0.72 gives c and below 0.25 gives a, with everything between in b. This makes
      // blotches sized by the 12-cell period.
      return Paint{t > 0.72 ? p.c : t < 0.25 ? p.a : p.b};
    };
  }
  if (kind == "Linen") {
    auto warp = std::make_shared<TileNoise>(seed, 64);
    return [=](double u, double v) {
      // The fine sine product repeats 4n times per tile. Together with the noise term, t stays
      // within 0.25 to 1 as long as the noise is within 0 to 1.
      const double t = 0.5 + 0.25 * std::sin(u * 2 * pi * n * 4) * std::sin(v * 2 * pi * n * 4) + 0.25 * warp->at(u, v);
      return Paint{mix(p.a, p.b, 0.55 + 0.45 * t)};
    };
  }
  if (kind == "Zigzag")
    return [=](double u, double v) {
      const double z = frac(v * n + std::abs(frac(u * n) - 0.5));
      return Paint{z < 0.5 ? p.a : p.b};
    };
  if (kind == "Rings")
    return [=](double u, double v) {
      const double d = std::hypot(frac(u * n) - 0.5, frac(v * n) - 0.5);
      return Paint{frac(d * 5) < 0.5 ? p.a : p.b};
    };
  if (kind == "Marble") {
    auto noise = std::make_shared<TileNoise>(seed, 8);
    auto fine = std::make_shared<TileNoise>(seed + 3, 16);
    return [=](double u, double v) {
      const double t = std::sin((u + 0.8 * noise->at(u, v) + 0.3 * fine->at(u, v)) * 2 * pi * n);
      // Raising |sin| to the 6th power keeps most of the tile close to b, leaving narrow veins of
      // a.
      return Paint{mix(p.b, p.a, std::pow(std::abs(t), 6))};
    };
  }
  if (kind == "Wood") {
    auto noise = std::make_shared<TileNoise>(seed, 8);
    return [=](double u, double v) {
      // The rings run along v, three per cell, and noise bends them sideways.
      const double t = frac((v + 0.2 * noise->at(u, v)) * n * 3);
      return Paint{mix(p.a, p.b, 0.5 + 0.5 * std::sin(t * 2 * pi))};
    };
  }
  if (kind == "Lattice")
    return [=](double u, double v) {
      const bool bar = frac(u * n) < 0.2 || frac(v * n) < 0.2;
      // Cells between the bars are fully transparent.
      return bar ? Paint{p.a} : Paint{p.b, 0};
    };
  // "Confetti": transparent ground with scattered dots.
  auto noise = std::make_shared<TileNoise>(seed, 16);
  // The dots sit on a grid of 2n cells. `pick` samples the noise at each cell's corner, so a whole
  // dot shares one value. Dots with pick < 0.45 are dropped, and those above 0.72 take colour c.
  return [=](double u, double v) {
    const double d = std::hypot(frac(u * n * 2) - 0.5, frac(v * n * 2) - 0.5);
    const double pick = noise->at(std::floor(u * n * 2) / (n * 2), std::floor(v * n * 2) / (n * 2));
    if (d > 0.22 || pick < 0.45) return Paint{p.b, 0};
    return Paint{pick > 0.72 ? p.c : p.a};
  };
}

// Renders `size` × `size` RGBA pixels, averaging four samples per pixel, and wraps them with the
// name and id into one record.
Json pattern_record(const std::string& name, const std::string& id, int size, const Design& design) {
  Bytes rgba(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int s = 0; s < 4; ++s) {
        // The samples form a 2×2 grid at offsets 0.25 and 0.75 within the pixel.
        const Paint paint = design((x + 0.25 + 0.5 * (s % 2)) / size, (y + 0.25 + 0.5 * (s / 2)) / size);
        r += paint.colour.r * paint.alpha, g += paint.colour.g * paint.alpha, b += paint.colour.b * paint.alpha;
        a += paint.alpha;
      }
      std::uint8_t* px = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      // Colour averaged over the covered samples: straight, not premultiplied.
      px[0] = a > 0 ? to_byte(r / a / 255) : 0;
      px[1] = a > 0 ? to_byte(g / a / 255) : 0;
      px[2] = a > 0 ? to_byte(b / a / 255) : 0;
      // Alpha is the mean coverage. For example, two opaque samples out of four give a/4 = 0.5.
      px[3] = to_byte(a / 4);
    }
  }
  // `pixelData` pairs the raw bytes with a rectangle covering the whole tile.
  return {{"name", name},
          {"id", id},
          {"pixelData", Json::array({binary_json(std::move(rgba)), to_json(Rect{0, 0, size, size})})}};
}

// This start-up list holds 9 kinds, indexed by i % 9, which matches its length.
const char* const kStartupKinds[] = {"Checker", "Stripes", "Dots",  "Bricks",     "Weave",
                                     "Grain",   "Herringbone", "Scales", "Hexagons"};
// There are 21 kinds. The step of 5 used in `pattern_library` shares no factor with 21, so any 21
// consecutive entries cover every kind.
const char* const kAllKinds[] = {"Checker", "Stripes",  "Dots",      "Bricks",   "Weave",  "Grain",  "Herringbone",
                                 "Scales",  "Hexagons", "Waves",     "Diamonds", "Crosshatch", "Plaid", "Terrazzo",
                                 "Linen",   "Zigzag",   "Rings",     "Marble",   "Wood",   "Lattice", "Confetti"};
const char* const kShades[] = {"Slate", "Honey", "Moss", "Brick", "Ink", "Sand", "Sea", "Plum", "Olive", "Coral", "Frost"};

}  // namespace

Bytes pattern_library(int count, std::uint64_t seed, bool startup) {
  // A single `rng` supplies every palette in turn, so each palette depends on all the draws before
  // it.
  Rng rng(seed * 104729);
  const std::string tag = "patterns-" + std::to_string(seed);
  Json list = Json::array();
  constexpr int kKinds = sizeof kAllKinds / sizeof *kAllKinds;
  for (int i = 0; i < count; ++i) {
    // The seed shifts where the step-of-5 walk through the 21 kinds begins.
    const std::string kind = startup ? kStartupKinds[i % 9] : kAllKinds[(i * 5 + static_cast<int>(seed)) % kKinds];
    // Stepping the hue by 0.381966 spreads neighbouring tiles around the wheel, and `seed` offsets
    // the whole run.
    const double hue = std::fmod(0.07 + i * 0.381966 + seed * 0.13, 1.0);
    const Palette palette = palette_of(rng, hue);
    // Tiles of 32 to 128 pixels; repeat counts that divide them evenly.
    const int size = startup ? 64 : 32 << (i % 3);
    const int repeats = (kind == "Hexagons" ? 2 : 1) * (2 << (i % 2));  // even, so staggered rows repeat
    // Start-up tiles are named by kind alone, so a start-up count above 9 repeats names. Other
    // tiles add a shade word chosen by (i + seed) % 11.
    const std::string name = startup ? kind : kind + " " + kShades[(i + seed) % (sizeof kShades / sizeof *kShades)];
    // The id comes from the seed-tagged string and the index. Each design gets seed × 1000 + i as
    // its own noise seed.
    list.push_back(pattern_record(name, stable_uuid(tag, i), size, design_of(kind, palette, seed * 1000 + i, repeats)));
  }
  // The loop pushes `count` entries whenever count ≥ 0. A negative count leaves the list empty and
  // triggers this error.
  if (static_cast<int>(list.size()) != count) throw Error("seeds: the pattern set is incomplete");
  return presets::serialize_pattern_file(list);
}

}  // namespace qv::seeds
