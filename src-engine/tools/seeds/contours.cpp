// The contour library of layer effects: transfer curves from input to output
// (0 to 255), smooth points unless a corner is wanted.
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "presets/contour_file.hpp"
#include "seed_common.hpp"
#include "seed_library.hpp"

namespace qv::seeds {
namespace {

using std::numbers::pi;

// Both coordinates are on the 0 to 255 scale, and `smooth` set to false marks a corner point,
// which `contour` writes out as a false `Cnty`.
struct CurvePoint {
  double in, out;
  bool smooth = true;
};

// Writes one point object per entry, in the order given, with both coordinates rounded to whole
// numbers. For example, a sampled output of 28.33 is stored as 28.
Json contour(const std::string& name, const std::vector<CurvePoint>& points) {
  Json curve = Json::array();
  for (const CurvePoint& p : points) {
    curve.push_back(object_value({{"classID", "CrPt"},
                                  {"Hrzn", double_value(std::round(p.in))},
                                  {"Vrtc", double_value(std::round(p.out))},
                                  {"Cnty", bool_value(p.smooth)}}));
  }
  // The name goes under `Nm` and the point list under `Crv`, inside a `ShpC` object.
  return {{"classID", "ShpC"}, {"Nm", text_value(name)}, {"Crv", list_value(std::move(curve))}};
}

// A curve sampled at `n` evenly spaced inputs from f over [0, 1] to [0, 1].
std::vector<CurvePoint> sampled(int n, const std::function<double(double)>& f) {
  std::vector<CurvePoint> points;
  for (int i = 0; i < n; ++i) {
    // `n` must be at least 2, because `t` divides by `n - 1`. With n = 4 the inputs are t = 0,
    // 1/3, 2/3 and 1, which become 0, 85, 170 and 255 on the curve.
    const double t = static_cast<double>(i) / (n - 1);
    // Each value of `f` passes through `clamp01` before being scaled to 0 to 255. The input is
    // scaled the same way.
    points.push_back({t * 255, clamp01(f(t)) * 255});
  }
  return points;
}

}  // namespace

// Builds every named curve in a fixed order and passes the list to the contour serializer. The
// position of an entry is its place in the saved library.
Bytes contour_library() {
  Json list = Json::array();
  list.push_back(contour("Linear", {{0, 0}, {255, 255}}));
  // With four samples of t², the outputs are 0, 255/9, 4·255/9 and 255, which round to 0, 28, 113
  // and 255.
  list.push_back(contour("Ease In", sampled(4, [](double t) { return t * t; })));
  list.push_back(contour("Ease Out", sampled(4, [](double t) { return 1 - (1 - t) * (1 - t); })));
  list.push_back(contour("Ease In Out", sampled(5, [](double t) { return t * t * (3 - 2 * t); })));
  list.push_back(contour("Ridge", {{0, 0}, {128, 255}, {255, 0}}));
  // This differs from "Ridge" only in the corner flag on the peak point.
  list.push_back(contour("Sharp Ridge", {{0, 0}, {128, 255, false}, {255, 0}}));
  list.push_back(contour("Valley", {{0, 255}, {128, 0}, {255, 255}}));
  list.push_back(contour("Notch", {{0, 255}, {128, 0, false}, {255, 255}}));
  // Nine samples at t = k/8. Since cos(4πt) is 1 at t = 0, 0.5 and 1 and −1 at t = 0.25 and 0.75,
  // the curve has two peaks of 255 with 0 between them.
  list.push_back(contour("Double Ridge", sampled(9, [](double t) { return 0.5 - 0.5 * std::cos(t * 4 * pi); })));
  list.push_back(contour("Triple Ridge", sampled(13, [](double t) { return 0.5 - 0.5 * std::cos(t * 6 * pi); })));
  // The corner points at 120 and 135 make the output climb from 0 to 255 across only 15 input
  // steps.
  list.push_back(contour("Step", {{0, 0}, {120, 0, false}, {135, 255, false}, {255, 255}}));
  list.push_back(contour("Stairs", {{0, 0, false}, {64, 0, false}, {70, 85, false}, {128, 85, false},
                                    {134, 170, false}, {192, 170, false}, {198, 255, false}, {255, 255, false}}));
  // The output falls from 255 to 0 between inputs 127 and 128, which starts the second tooth.
  list.push_back(contour("Sawtooth", {{0, 0, false}, {127, 255, false}, {128, 0, false}, {255, 255, false}}));
  list.push_back(contour("Ripple", sampled(11, [](double t) { return t + 0.12 * std::sin(t * 6 * pi); })));
  list.push_back(contour("Plateau", {{0, 0}, {70, 230}, {185, 230}, {255, 0}}));
  list.push_back(contour("Basin", {{0, 255}, {70, 25}, {185, 25}, {255, 255}}));
  list.push_back(contour("Inverted", {{0, 255}, {255, 0}}));
  list.push_back(contour("Soft Shoulder", sampled(5, [](double t) { return std::sqrt(t); })));
  list.push_back(contour("Deep Dip", sampled(5, [](double t) { return t * t * t; })));
  list.push_back(contour("Crest", {{0, 0}, {200, 255}, {255, 160}}));
  list.push_back(contour("Trough", {{0, 255}, {55, 0}, {255, 100}}));
  list.push_back(contour("Ring", sampled(7, [](double t) { return std::pow(std::sin(t * pi), 4); })));
  list.push_back(contour("Halo", {{0, 0}, {90, 40}, {170, 255}, {255, 0}}));
  list.push_back(contour("Bevel Edge", {{0, 0, false}, {40, 255, false}, {255, 255}}));
  list.push_back(contour("Rolling", sampled(9, [](double t) { return 0.5 + 0.45 * std::sin(t * 3 * pi - pi / 2); })));
  list.push_back(contour("Terrace", {{0, 0}, {85, 128, false}, {170, 128, false}, {255, 255}}));
  list.push_back(contour("Spike", {{0, 0}, {118, 20, false}, {128, 255, false}, {138, 20, false}, {255, 0}}));
  list.push_back(contour("Glow", sampled(6, [](double t) { return std::exp(-6 * (1 - t)); })));
  list.push_back(contour("Wave", sampled(13, [](double t) { return 0.5 + 0.5 * std::sin(t * 5 * pi); })));
  // With s = 3t, each third of the input range rises by a half-cosine from floor(s)/3 to
  // (floor(s)+1)/3. At t = 1, s = 3 and the output is (3 + 0.5 − 0.5)/3 = 1.
  list.push_back(contour("Rounded Steps", sampled(17, [](double t) {
                           const double s = t * 3;
                           return (std::floor(s) + 0.5 - 0.5 * std::cos((s - std::floor(s)) * pi)) / 3;
                         })));
  // The pushes above produce exactly 30 entries, so adding or removing a curve means changing this
  // count as well.
  if (list.size() != 30) throw Error("seeds: the contour set must hold 30 contours");
  return presets::serialize_contour_file(list);
}

}  // namespace qv::seeds
