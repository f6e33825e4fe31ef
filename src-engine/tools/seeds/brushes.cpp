// Brush libraries: computed round tips with settings a painter reaches for
// first, and sampled tips drawn here as grey images (255 = full paint).
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "core/geom_json.hpp"
#include "geom/point.hpp"
#include "presets/brush_file.hpp"
#include "seed_common.hpp"
#include "seed_library.hpp"

namespace qv::seeds {
namespace {

using std::numbers::pi;

// Coverage of a tip at (x, y) in [-1, 1]², from 0 (none) to 1 (full paint).
using Coverage = std::function<double(double x, double y)>;

// The tip image, 4 × 4 samples a pixel so that edges come out smooth.
Bytes draw_tip(int width, int height, const Coverage& cover) {
  Bytes px(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double sum = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const double u = ((x + (sx + 0.5) / 4) / width) * 2 - 1;
          const double v = ((y + (sy + 0.5) / 4) / height) * 2 - 1;
          sum += clamp01(cover(u, v));
        }
      }
      px[static_cast<std::size_t>(y) * width + x] = to_byte(sum / 16);
    }
  }
  return px;
}

// Smooth value noise on a lattice, for grain and cloud tips.
class ValueNoise {
 public:
  explicit ValueNoise(std::uint64_t seed) {
    Rng rng(seed);
    for (double& v : grid_) v = rng.unit();
  }
  double at(double x, double y) const {
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double tx = smooth(x - fx), ty = smooth(y - fy);
    const double a = cell(ix, iy), b = cell(ix + 1, iy), c = cell(ix, iy + 1), d = cell(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
  }
  double fractal(double x, double y, int octaves) const {
    double sum = 0, weight = 0, scale = 1, amp = 1;
    for (int i = 0; i < octaves; ++i) {
      sum += amp * at(x * scale + 17.3 * i, y * scale - 9.1 * i);
      weight += amp;
      amp *= 0.5;
      scale *= 2;
    }
    return sum / weight;
  }

 private:
  static constexpr int kSize = 64;
  static double smooth(double t) { return t * t * (3 - 2 * t); }
  double cell(int x, int y) const { return grid_[((y & (kSize - 1)) * kSize) + (x & (kSize - 1))]; }
  double grid_[kSize * kSize];
};

double soft_disc(double x, double y, double radius, double edge) {
  const double d = std::hypot(x, y);
  return clamp01((radius - d) / edge);
}

// Inside a closed polygon (even-odd), softened by nothing: the supersampling smooths it.
bool inside_polygon(const std::vector<Point>& poly, double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Point& a = poly[i];
    const Point& b = poly[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

std::vector<Point> star_points(int points, double outer, double inner, double turn) {
  std::vector<Point> poly;
  for (int i = 0; i < points * 2; ++i) {
    const double a = turn - pi / 2 + i * pi / points;
    const double r = i % 2 == 0 ? outer : inner;
    poly.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return poly;
}

struct Dot {
  double x, y, r;
};

std::vector<Dot> scattered_dots(std::uint64_t seed, int count, double spread, double rmin, double rmax) {
  Rng rng(seed);
  std::vector<Dot> dots;
  while (static_cast<int>(dots.size()) < count) {
    const double x = rng.range(-1, 1), y = rng.range(-1, 1);
    if (std::hypot(x, y) > spread) continue;
    dots.push_back({x, y, rng.range(rmin, rmax) * (1 - 0.5 * std::hypot(x, y))});
  }
  return dots;
}

double dots_cover(const std::vector<Dot>& dots, double x, double y) {
  for (const Dot& d : dots)
    if (std::hypot(x - d.x, y - d.y) < d.r) return 1;
  return 0;
}

struct Tip {
  const char* name;
  int width, height;
  Coverage cover;
  double spacing;  // percent of the diameter
};

// The drawn tips, by design name and a seed that varies the grain.
Tip drawn_tip(const std::string& design, std::uint64_t seed, int size) {
  const auto noise = std::make_shared<ValueNoise>(seed);
  if (design == "chalk")
    return {"Chalk", size, size,
            [noise](double x, double y) {
              const double grain = noise->fractal(x * 9 + 3, y * 9, 3);
              return soft_disc(x, y, 0.92, 0.15) * (grain > 0.42 ? 1.0 : grain / 0.42 * 0.6);
            },
            15};
  if (design == "charcoal")
    return {"Charcoal Grain", size, size,
            [noise](double x, double y) {
              const double streak = noise->fractal(x * 3, y * 22, 4);
              return soft_disc(x * 0.8, y * 1.2, 0.9, 0.2) * clamp01((streak - 0.3) * 2.5);
            },
            12};
  if (design == "bristle") {
    auto hairs = std::make_shared<std::vector<Dot>>(scattered_dots(seed, 34, 0.95, 0.05, 0.11));
    return {"Bristle", size, size, [hairs](double x, double y) { return dots_cover(*hairs, x, y); }, 8};
  }
  if (design == "spatter") {
    auto drops = std::make_shared<std::vector<Dot>>(scattered_dots(seed, 60, 1.0, 0.015, 0.09));
    return {"Spatter", size, size, [drops](double x, double y) { return dots_cover(*drops, x, y); }, 40};
  }
  if (design == "leaf")
    return {"Leaf", size, size,
            [](double x, double y) {
              // Two arcs meeting at the tips, with a thin vein left clear.
              const double half = 0.42 * (1 - y * y);
              if (std::abs(y) > 0.95 || std::abs(x) > half) return 0.0;
              return std::abs(x) < 0.025 ? 0.35 : 1.0;
            },
            60};
  if (design == "star") {
    auto poly = std::make_shared<std::vector<Point>>(star_points(5, 0.95, 0.4, 0));
    return {"Star", size, size, [poly](double x, double y) { return inside_polygon(*poly, x, y) ? 1.0 : 0.0; },
            90};
  }
  if (design == "hatching")
    return {"Hatching", size, size,
            [](double x, double y) {
              const double band = std::fmod(std::abs((x + y) * 5.5), 1.0);
              return soft_disc(x, y, 0.95, 0.1) * (band < 0.35 ? 1.0 : 0.0);
            },
            25};
  if (design == "cloud")
    return {"Cloud", size, size,
            [noise](double x, double y) {
              return soft_disc(x, y, 0.85, 0.6) * clamp01(noise->fractal(x * 2.5 + 5, y * 2.5 + 1, 5) * 1.8 - 0.35);
            },
            20};
  if (design == "grass")
    return {"Grass", size, size,
            [](double x, double y) {
              for (int blade = 0; blade < 7; ++blade) {
                const double base = -0.8 + blade * 0.27;
                const double t = (1 - y) / 2;  // 0 at the bottom, 1 at the top
                const double height = 0.55 + 0.4 * std::sin(blade * 2.3);
                if (t > height) continue;
                const double cx = base + 0.3 * std::sin(blade * 1.7) * t * t;
                if (std::abs(x - cx) < 0.06 * (1 - t / height)) return 1.0;
              }
              return 0.0;
            },
            45};
  if (design == "ring")
    return {"Ring", size, size,
            [](double x, double y) {
              const double d = std::hypot(x, y);
              return clamp01((0.9 - d) / 0.05) * clamp01((d - 0.65) / 0.05);
            },
            70};
  if (design == "square")
    return {"Square", size, size,
            [](double x, double y) { return std::max(std::abs(x), std::abs(y)) < 0.85 ? 1.0 : 0.0; }, 30};
  if (design == "triangle") {
    auto poly = std::make_shared<std::vector<Point>>(std::vector<Point>{{0, -0.9}, {0.9, 0.75}, {-0.9, 0.75}});
    return {"Triangle", size, size, [poly](double x, double y) { return inside_polygon(*poly, x, y) ? 1.0 : 0.0; },
            80};
  }
  if (design == "dry")
    return {"Dry Brush", size * 3 / 2, size / 2,
            [noise](double x, double y) {
              const double streak = noise->fractal(x * 1.5, y * 30, 3);
              return clamp01((1 - std::abs(y)) * 4) * (streak > 0.5 ? 1.0 : 0.0);
            },
            6};
  if (design == "sponge")
    return {"Sponge", size, size,
            [noise](double x, double y) {
              const double holes = noise->fractal(x * 6, y * 6, 2);
              return soft_disc(x, y, 0.95, 0.3) * (holes > 0.45 ? 1.0 : 0.0);
            },
            35};
  if (design == "speckle") {
    auto specks = std::make_shared<std::vector<Dot>>(scattered_dots(seed, 140, 0.95, 0.01, 0.035));
    return {"Speckle", size, size, [specks](double x, double y) { return dots_cover(*specks, x, y); }, 50};
  }
  if (design == "crescent")
    return {"Crescent", size, size,
            [](double x, double y) {
              return soft_disc(x, y, 0.9, 0.04) * (1 - soft_disc(x - 0.35, y - 0.15, 0.75, 0.04));
            },
            75};
  if (design == "drop")
    return {"Drop", size * 3 / 4, size,
            [](double x, double y) {
              // A disc below and a point above, joined smoothly.
              if (y > 0.25) return soft_disc(x, y - 0.25, 0.7, 0.04);
              const double half = 0.7 * (y + 0.95) / 1.2;
              return y < -0.95 ? 0.0 : clamp01((half - std::abs(x)) / 0.04);
            },
            85};
  if (design == "flake")
    return {"Flake", size, size,
            [](double x, double y) {
              const double r = std::hypot(x, y);
              if (r > 0.92) return 0.0;
              double a = std::atan2(y, x);
              a = std::fmod(std::abs(a), pi / 3);
              const double arm = std::abs(r * std::sin(a));
              const double side = std::abs(r * std::sin(std::abs(a - pi / 6)));
              return arm < 0.045 || (side < 0.035 && r > 0.35 && r < 0.7) ? 1.0 : 0.0;
            },
            100};
  // "stipple"
  auto dots = std::make_shared<std::vector<Dot>>(scattered_dots(seed, 45, 0.9, 0.04, 0.07));
  return {"Stipple", size, size, [dots](double x, double y) { return dots_cover(*dots, x, y); }, 55};
}

Json brush_dynamics(int control, int fade_steps, double jitter) {
  return object_value({{"classID", "brVr"},
                       {"bVTy", long_value(control)},
                       {"fStp", long_value(fade_steps)},
                       {"jitter", percent_value(jitter)},
                       {"Mnm", percent_value(0)}});
}

struct Extras {
  bool tip_dynamics = false;
  double size_jitter = 0, angle_jitter = 0, roundness_jitter = 0;
  bool scatter = false;
  double scatter_amount = 0, count = 1, count_jitter = 0;
  bool colour_dynamics = false;
  double hue_jitter = 0, brightness_jitter = 0;
};

// Every key the brush schema requires, with the groups the extras switch on.
Json brush_preset(const std::string& name, Json tip, const Extras& e = {}) {
  Json p = {{"classID", "brushPreset"},
            {"Nm", text_value(name)},
            {"Brsh", object_value(std::move(tip))},
            {"useTipDynamics", bool_value(e.tip_dynamics)},
            {"useScatter", bool_value(e.scatter)},
            {"dualBrush", object_value({{"classID", "dualBrush"}, {"useDualBrush", bool_value(false)}})},
            {"brushGroup", object_value({{"classID", "brushGroup"}, {"useBrushGroup", bool_value(false)}})},
            {"useTexture", bool_value(false)},
            {"usePaintDynamics", bool_value(false)},
            {"useColorDynamics", bool_value(e.colour_dynamics)},
            {"Wtdg", bool_value(false)},
            {"Nose", bool_value(false)},
            {"Rpt", bool_value(false)},
            {"useBrushSize", bool_value(false)},
            {"useBrushPose", bool_value(false)}};
  if (e.tip_dynamics) {
    p["flipX"] = bool_value(false);
    p["flipY"] = bool_value(false);
    p["brushProjection"] = bool_value(false);
    p["minimumDiameter"] = percent_value(20);
    p["minimumRoundness"] = percent_value(25);
    p["tiltScale"] = percent_value(200);
    p["szVr"] = brush_dynamics(2, 1, e.size_jitter);
    p["angleDynamics"] = brush_dynamics(0, 25, e.angle_jitter);
    p["roundnessDynamics"] = brush_dynamics(0, 25, e.roundness_jitter);
  }
  if (e.colour_dynamics) {
    p["clVr"] = brush_dynamics(0, 25, 0);
    p["H"] = percent_value(e.hue_jitter);
    p["Strt"] = percent_value(0);
    p["Brgh"] = percent_value(e.brightness_jitter);
    p["purity"] = percent_value(0);
    p["colorDynamicsPerTip"] = bool_value(false);
  }
  if (e.scatter) {
    p["Cnt"] = double_value(e.count);
    p["countDynamics"] = brush_dynamics(0, 1, e.count_jitter);
    p["bothAxes"] = bool_value(false);
    p["scatterDynamics"] = brush_dynamics(0, 1, e.scatter_amount);
  }
  return object_value(std::move(p));
}

Json computed_tip(double diameter, double hardness, double roundness, double angle, double spacing) {
  return {{"classID", "computedBrush"},
          {"Dmtr", unit_value("#Pxl", diameter)},
          {"Hrdn", percent_value(hardness)},
          {"Angl", unit_value("#Ang", angle)},
          {"Rndn", percent_value(roundness)},
          {"Spcn", percent_value(spacing)},
          {"Intr", bool_value(true)},
          {"flipX", bool_value(false)},
          {"flipY", bool_value(false)}};
}

Json sampled_tip(const std::string& sample_id, const std::string& tip_name, double diameter, double angle,
                 double spacing) {
  return {{"classID", "sampledBrush"},
          {"Dmtr", unit_value("#Pxl", diameter)},
          {"Angl", unit_value("#Ang", angle)},
          {"Rndn", percent_value(100)},
          {"Spcn", percent_value(spacing)},
          {"Intr", bool_value(true)},
          {"flipX", bool_value(false)},
          {"flipY", bool_value(false)},
          {"Nm", text_value(tip_name)},
          {"sampledData", text_value(sample_id)}};
}

struct ComputedBrush {
  const char* name;
  double diameter, hardness, roundness, angle, spacing;
  Extras extras;
};

}  // namespace

Bytes brush_library(bool extra) {
  const char* tag = extra ? "extra-brushes" : "startup-brushes";
  const std::vector<std::string> designs =
      extra ? std::vector<std::string>{"grass", "ring", "square", "triangle", "dry", "sponge", "speckle", "crescent",
                                       "drop", "flake", "stipple", "chalk", "charcoal", "bristle", "spatter", "cloud"}
            : std::vector<std::string>{"chalk", "charcoal", "bristle", "spatter", "leaf", "star", "hatching",
                                       "cloud"};
  Extras airbrush;
  Extras jitter;
  jitter.tip_dynamics = true, jitter.size_jitter = 35, jitter.angle_jitter = 20;
  jitter.colour_dynamics = true, jitter.hue_jitter = 4, jitter.brightness_jitter = 12;
  Extras scatter;
  scatter.scatter = true, scatter.scatter_amount = 140, scatter.count = 3, scatter.count_jitter = 50;
  const std::vector<ComputedBrush> computed =
      extra ? std::vector<ComputedBrush>{{"Fine Liner 2", 2, 100, 100, 0, 10, {}},
                                         {"Soft Haze 120", 120, 0, 100, 0, 20, airbrush},
                                         {"Flat 35", 35, 90, 20, 45, 8, {}},
                                         {"Calligraphy 18", 18, 100, 15, 135, 5, {}},
                                         {"Wash 80", 80, 10, 100, 0, 15, jitter},
                                         {"Confetti 10", 10, 100, 100, 0, 150, scatter},
                                         {"Shader 50", 50, 40, 70, 90, 12, {}},
                                         {"Dotted 8", 8, 100, 100, 0, 200, {}}}
            : std::vector<ComputedBrush>{{"Airbrush 40", 40, 0, 100, 0, 20, airbrush},
                                         {"Pencil 3", 3, 100, 100, 0, 15, {}},
                                         {"Oval 25", 25, 70, 40, 30, 25, {}},
                                         {"Marker 20", 20, 80, 100, 0, 10, {}},
                                         {"Scatter Dots 12", 12, 100, 100, 0, 120, scatter},
                                         {"Jitter Round 30", 30, 60, 100, 0, 25, jitter}};

  Json samples = Json::array();
  Json list = Json::array();
  for (const ComputedBrush& b : computed)
    list.push_back(brush_preset(b.name, computed_tip(b.diameter, b.hardness, b.roundness, b.angle, b.spacing),
                                b.extras));
  for (std::size_t i = 0; i < designs.size(); ++i) {
    const int size = extra ? 64 + static_cast<int>(i % 4) * 16 : 96;
    const Tip tip = drawn_tip(designs[i], 1000 + i + (extra ? 500 : 0), size);
    const std::string id = stable_uuid(tag, i);
    samples.push_back({{"id", id},
                       {"boundsRect", to_json(Rect{0, 0, tip.width, tip.height})},
                       {"channel", binary_json(draw_tip(tip.width, tip.height, tip.cover))}});
    const std::string name = std::string(tip.name) + " " + std::to_string(tip.width);
    Extras e;
    if (designs[i] == "spatter" || designs[i] == "speckle") {
      e.tip_dynamics = true, e.size_jitter = 50, e.angle_jitter = 100, e.roundness_jitter = 20;
    }
    list.push_back(brush_preset(name, sampled_tip(id, std::string(tip.name) + ".png", tip.width, 0, tip.spacing), e));
  }
  return presets::serialize_brush_file({{"samples", samples}, {"patterns", Json::array()}, {"list", list}});
}

}  // namespace qv::seeds
