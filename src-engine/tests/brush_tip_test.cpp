// Tip rasters, hardness tables and the stroke's random sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "brush/brush_random.hpp"
#include "brush/brush_tip.hpp"
#include "core/error.hpp"
#include "brush_support.hpp"

namespace qv::brush {
namespace {

// Reads the alpha byte of pixel (x, y) from the row-major RGBA buffer, whose stride is the shape
// rectangle's width; it assumes that rectangle starts at 0, 0, as the tests check.
std::uint8_t alpha(const TipRaster& t, std::int32_t x, std::int32_t y) {
  return t.rgba[(std::size_t(y) * t.shape_rect.width + x) * 4 + 3];
}

// Each seed must give its listed value within EXPECT_DOUBLE_EQ's four-ulp margin, including a
// negative seed and the largest int32, so any change in the order or types of the arithmetic fails
// here.
TEST(BrushRandom, RepeatsTheFirstDrawsAndTheDoubleProductPast2To53) {
  // Values of the page's own arithmetic: from seed 123456789 on, the double
  // product loses bits that a wrapping multiplication would keep.
  const std::pair<std::int32_t, double> cases[] = {
      {1, 0.5709932786818313},         {2, 0.5281594710445089}, {3, 0.181392561280284},
      {1400000, 0.8159334549864206},   {-5, 0.7156122157342563},
      {123456789, 0.6878527812870014}, {2147483647, 0.8069094304388422},
  };
  for (const auto& [seed, value] : cases) EXPECT_DOUBLE_EQ(hash_rand_seed(seed), value) << seed;
}

TEST(BrushTipRaster, ComputedRasterSidesAndProfile) {
  struct Case {
    double diameter, hardness;
    std::int32_t side;
    bool opaque_centre;
    std::uint8_t max_alpha;
  };
  const Case cases[] = {
      {15, 1, 18, true, 255},     // drawn 20 % larger under 100 px
      {100, 0, 155, false, 254},  // the soft profile peaks at about 0.99736
      {99, 0, 184, false, 254},
      {100, 1, 100, true, 255},
      {30, 0.5, 46, true, 255},
      {1, 1, 1, true, 255},
  };
  for (const Case& c : cases) {
    const TipRaster t = computed_tip(c.diameter, c.hardness);
    SCOPED_TRACE(c.diameter);
    // ASSERT rather than EXPECT, because the loops below index by c.side and would read past a
    // smaller buffer.
    ASSERT_EQ(t.shape_rect, (Rect{0, 0, c.side, c.side}));
    EXPECT_DOUBLE_EQ(t.brush_scale, c.diameter < 100 ? 1.2 : 1);
    std::uint8_t top = 0;
    bool symmetric = true;
    for (std::int32_t y = 0; y < c.side; ++y)
      for (std::int32_t x = 0; x < c.side; ++x) {
        top = std::max(top, alpha(t, x, y));
        // Compares each pixel with its horizontal mirror and with its transpose, so symmetry
        // across both the vertical axis and the diagonal is required.
        symmetric &= alpha(t, x, y) == alpha(t, c.side - 1 - x, y) && alpha(t, x, y) == alpha(t, y, x);
        // The first byte of every pixel stays 0; only alpha carries the shape.
        EXPECT_EQ(t.rgba[(std::size_t(y) * c.side + x) * 4], 0);
      }
    EXPECT_EQ(top, c.max_alpha);
    EXPECT_TRUE(symmetric);
    // The centre reaches 255 only when the hardness leaves an opaque disc; at hardness 0 the peak
    // is 0.99736 × 255 = 254.3, which rounds to 254.
    EXPECT_EQ(alpha(t, c.side / 2, c.side / 2) == 255, c.opaque_centre);
    // Corners lie beyond the profile and stay clear, except on the one-pixel tip, whose only pixel
    // is its centre.
    EXPECT_EQ(alpha(t, 0, 0), c.side > 1 ? 0 : 255);
  }
}

// The profile written out from its definition, pixel by pixel over the whole
// raster: none of the engine's quadrant walk, mirroring, opaque disc or band
// limits, and its own hardness table.
std::vector<std::uint8_t> tip_by_formula(double diameter, double hardness) {
  // f widens the raster to hold the soft tail: it is 1 at hardness 1 and 1.55 at hardness 0.
  const double f = 1 + 0.55 * (1 - hardness);
  const double s = diameter < 100 ? 1.2 : 1;
  const auto n = static_cast<std::int32_t>(std::floor(s * diameter * f + 0.5));
  // k maps a pixel offset from the centre c to a profile radius, so the half side reaches radius f
  // and radius 1 lies near scale × diameter / 2 pixels; sigma is the radius up to which the tip is
  // fully opaque.
  const double c = n / 2.0, k = f / c, sigma = std::pow(hardness, 0.55);
  const auto profile = [&](double r) {
    if (r < sigma) return 1.0;
    // Past sigma the distance is stretched by 0.85 / (1.001 − sigma)^0.86, so harder tips fall off
    // over a shorter span; the 1.001 keeps the divisor above 0 at hardness 1.
    const double x = 0.85 * (r - sigma) / std::pow(1.001 - sigma, 0.86);
    return std::exp(-x * x / (2 * 0.4 * 0.4)) / (0.4 * std::sqrt(2 * std::numbers::pi));
  };
  const auto entry = [&](std::int32_t col, std::int32_t row, double u, double v) {
    const double x = k * (col - c + u), y = k * (row - c + v);
    // The radius is quantised to table steps of 1.55 / 4000 before the profile is evaluated;
    // indices from 8000 up, radii of 3.1 or more, give 0.
    const auto i = static_cast<int>(std::floor(std::sqrt(x * x + y * y) * 4000 / 1.55));
    return i < 8000 ? profile(i * 1.55 / 4000) : 0.0;
  };
  std::vector<std::uint8_t> alpha(std::size_t(n) * n);
  for (std::int32_t row = 0; row < n; ++row)
    for (std::int32_t col = 0; col < n; ++col) {
      // Four subsamples at the quarter points of the pixel are averaged, and adding 0.5 before
      // truncating rounds half up.
      const double sum = entry(col, row, 0.25, 0.25) + entry(col, row, 0.75, 0.25) + entry(col, row, 0.25, 0.75) +
                         entry(col, row, 0.75, 0.75);
      alpha[std::size_t(row) * n + col] = static_cast<std::uint8_t>(std::trunc(0.5 + 255 * 0.25 * sum));
    }
  return alpha;
}

// Every pixel must equal the formula exactly, with no tolerance; diameters on both sides of 100 px
// and hardnesses from 0.05 to 1 cover both scales.
TEST(BrushTipRaster, EveryPixelFollowsTheProfileFormula) {
  const std::pair<double, double> cases[] = {{15, 1}, {15, 0.5}, {33, 0.4}, {9, 0.05}, {100, 0}, {120, 0.7}, {64, 0.93}};
  for (const auto& [diameter, hardness] : cases) {
    SCOPED_TRACE(testing::Message() << diameter << " px, hardness " << hardness);
    const TipRaster t = computed_tip(diameter, hardness);
    const std::vector<std::uint8_t> expected = tip_by_formula(diameter, hardness);
    const std::int32_t n = t.shape_rect.width;
    ASSERT_EQ(std::size_t(n) * n, expected.size());
    int differing = 0, ring = 0;
    for (std::int32_t y = 0; y < n; ++y)
      for (std::int32_t x = 0; x < n; ++x) {
        const std::uint8_t want = expected[std::size_t(y) * n + x];
        ring += want > 0 && want < 255;
        // The post-increment reports only the first five mismatching pixels, while differing still
        // counts all of them for the check below.
        if (alpha(t, x, y) != want && differing++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(alpha(t, x, y)) << ", the formula gives " << int(want);
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(ring, n);  // the soft ring is sampled, not just filled or left clear
  }
}

// Two tips of different sizes at one hardness must add a single table; the count is process-wide,
// so this holds only while no earlier test has used hardness 0.37.
TEST(BrushTipRaster, HardnessTablesAreBuiltOncePerHardness) {
  const std::size_t before = smoothness_tables_built();
  computed_tip(40, 0.37);
  computed_tip(80, 0.37);
  EXPECT_EQ(smoothness_tables_built(), before + 1);
  const auto table = smoothness_table(0.37);
  EXPECT_EQ(table->values.size(), 8000u);
  EXPECT_EQ(table->values[0], 1);
  // Fully opaque up to the softness radius h^0.55, the Gaussian after it.
  EXPECT_EQ(table->full_index, static_cast<int>(std::ceil(std::pow(0.37, 0.55) * 4000 / 1.55)) - 1);
  // At hardness 0 the opaque radius is 0, so index 0 already holds the Gaussian peak rather than
  // 1.
  EXPECT_EQ(smoothness_table(0)->full_index, 0);
  EXPECT_NEAR(smoothness_table(0)->values[0], 0.99736, 1e-5);
  EXPECT_NEAR(gaussian_falloff(0), 0.997356, 1e-6);
  EXPECT_EQ(brush_softness(0.2, 0.5), 1);
}

// A one-channel sample checkered 100 and 200 by the parity of x + y, so every aligned 2 × 2
// average is exactly 150.
Sample grey_sample(const std::string& id, std::int32_t w, std::int32_t h) {
  Sample s{id, {0, 0, w, h}, Bytes(std::size_t(w) * h)};
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) s.channel[std::size_t(y) * w + x] = static_cast<std::uint8_t>((x + y) % 2 ? 200 : 100);
  return s;
}

// The cases fit halving that keeps the sample's 2:1 shape, with brush_scale as the resulting width
// over the diameter: 200 / 50 = 4, 100 / 40 = 2.5, and at 150 px the 400 px sample stays whole,
// giving 400 / 150.
TEST(BrushTipRaster, SampledTipsAreHalvedWhileTwiceTheDiameter) {
  struct Case {
    double diameter;
    Rect rect;
    double scale;
  };
  const Case cases[] = {{50, {0, 0, 200, 100}, 4}, {40, {0, 0, 100, 50}, 2.5}, {150, {0, 0, 400, 200}, 400 / 150.0}};
  // The sample is found by id, not by position, since "other" comes first.
  const std::vector<Sample> samples{grey_sample("other", 4, 4), grey_sample("tip", 400, 200)};
  for (const Case& c : cases) {
    BrushParams p;
    p.tip = TipClass::Sampled;
    p.sample_id = "tip";
    p.diameter = c.diameter;
    const TipRaster t = build_brush_shape(p, samples);
    EXPECT_EQ(t.shape_rect, c.rect) << c.diameter;
    EXPECT_DOUBLE_EQ(t.brush_scale, c.scale) << c.diameter;
    // Halving averages the 100/200 checkerboard to its mean.
    if (c.rect.width < 400) EXPECT_EQ(alpha(t, 7, 9), 150);
  }
}

// 24 px is 1.2 × 20 with no soft margin, the side of a hardness-1 computed tip; a missing sample
// id and a non-sampled class both fall back to it, and a zero diameter gives an empty raster.
TEST(BrushTipRaster, TipsWithoutARasterPaintTheComputedRoundTip) {
  BrushParams missing;
  missing.tip = TipClass::Sampled;
  missing.sample_id = "absent";
  missing.diameter = 20;
  EXPECT_EQ(build_brush_shape(missing, {grey_sample("present", 8, 8)}).shape_rect, (Rect{0, 0, 24, 24}));
  BrushParams other;
  other.tip = TipClass::Other;
  other.has_hardness = false;
  other.diameter = 20;
  EXPECT_EQ(build_brush_shape(other, {}).shape_rect, (Rect{0, 0, 24, 24}));
  BrushParams none;
  none.diameter = 0;
  EXPECT_TRUE(build_brush_shape(none, {}).shape_rect.is_empty());
}

TEST(BrushParamsTest, ReadsGroupsWithDefaultsAndClampsHostileNumbers) {
  test::Preset preset;
  // Every value is out of range: spacing 0 rises to 1, roundness falls to 100, hardness rises to
  // 0, the diameter falls to kMaxDiameter and an angle of 725 wraps to 5.
  preset.spacing(0).roundness(1e9).hardness(-40).diameter(1e12).angle(725);
  Json j = preset.json();
  j["useScatter"] = test::typed("bool", true);  // group on, its keys missing
  const BrushParams p = read_brush_params(j);
  EXPECT_EQ(p.spacing, 1);
  EXPECT_EQ(p.roundness, 100);
  EXPECT_EQ(p.hardness, 0);
  EXPECT_EQ(p.diameter, kMaxDiameter);
  EXPECT_EQ(p.angle, 5);
  EXPECT_TRUE(p.scatter);
  // The scatter group's keys are absent, so these three come from its defaults.
  EXPECT_EQ(p.count, 4);
  EXPECT_EQ(p.count_jitter, 98);
  EXPECT_EQ(p.scatter_jitter, 56);

  Json no_diameter = test::Preset().json();
  no_diameter["Brsh"]["v"].erase("diameter");
  // FAIL() marks the test failed and returns if read_brush_params does not throw.
  try {
    read_brush_params(no_diameter);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "BrushStroke: the preset has no tip diameter");
  }
}

}  // namespace
}  // namespace qv::brush
