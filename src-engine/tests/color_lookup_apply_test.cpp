// The Color Lookup adjustment's kernel: a profile's A-to-B table applied to
// pixels, against Little CMS on the seed libraries' own lookup tables and on
// device links Little CMS made; what it refuses; and the lattice of a chain of
// lookups.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "adjustments/lookup_table.hpp"
#include "presets/color_lookup.hpp"
#include "presets/lut_text.hpp"
#include "presets2_support.hpp"
#include "seeds/seed_library.hpp"

namespace qv::adjustments {
namespace {

using test::error_of;

const Bytes& profile_of(const Json& descriptors) { return descriptors.at(0).at("profile").at("v").get_binary(); }

// The profile the colour-lookup codec makes of a seed table.
Bytes seed_profile(const seeds::LookupTable& table) {
  return profile_of(presets::parse_color_lookup(table.cube, table.name + ".cube"));
}

// Pixels covering the colour cube: every fifth level on each axis, the top
// level too, and alpha running through its range.
Bytes cube_of_colours() {
  Bytes px;
  std::vector<int> levels;
  for (int v = 0; v < 255; v += 5) levels.push_back(v);
  levels.push_back(254);
  levels.push_back(255);
  int n = 0;
  for (int r : levels)
    for (int g : levels)
      for (int b : levels) px.insert(px.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(n++ * 7)});
  return px;
}

struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformDeleter {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};

// The profile applied by Little CMS as a device link on 8-bit RGBA.
Bytes through_little_cms(const Bytes& profile, const Bytes& pixels, cmsUInt32Number flags) {
  const std::unique_ptr<void, ProfileCloser> link(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  EXPECT_TRUE(link);
  const std::unique_ptr<void, TransformDeleter> transform(
      cmsCreateTransform(link.get(), TYPE_RGBA_8, nullptr, TYPE_RGBA_8, INTENT_PERCEPTUAL, flags | cmsFLAGS_COPY_ALPHA));
  EXPECT_TRUE(transform);
  Bytes out(pixels.size());
  cmsDoTransform(transform.get(), pixels.data(), out.data(), static_cast<cmsUInt32Number>(pixels.size() / 4));
  return out;
}

int worst_difference(const Bytes& a, const Bytes& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

TEST(ColorLookupKernel, EverySeedTableGivesLittleCmsColoursWithinOneLevel) {
  const Bytes pixels = cube_of_colours();
  const Rect rect{0, 0, static_cast<std::int32_t>(pixels.size() / 4), 1};
  const auto tables = seeds::lookup_tables();
  ASSERT_EQ(tables.size(), 35u);
  for (const auto& table : tables) {
    const Bytes profile = seed_profile(table);
    Bytes ours = pixels;
    apply_color_lookup(profile, ours, rect);
    // The table itself: unoptimised, Little CMS interpolates it as it is
    // (its 8-bit optimisation resamples it and pins white to white, which a
    // look that tints the highlights does not do).
    EXPECT_LE(worst_difference(ours, through_little_cms(profile, pixels, cmsFLAGS_NOOPTIMIZE)), 1) << table.name;
    for (std::size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(ours[i], pixels[i]) << table.name << ": alpha kept";
  }
}

// The device links under tests/data/icc (made by tests/tools/make_device_links):
// each with the kind of table it holds and the stages Little CMS reads from it.
struct DeviceLink {
  const char* file;
  const char* type;
  std::vector<cmsStageSignature> stages;
};

const std::vector<DeviceLink>& device_links() {
  constexpr cmsStageSignature curves = cmsSigCurveSetElemType, matrix = cmsSigMatrixElemType, clut = cmsSigCLutElemType;
  static const std::vector<DeviceLink> links = {
      {"srgb-to-wide-v4.icc", "mAB ", {curves, matrix, curves}},
      {"every-element-v4.icc", "mAB ", {curves, clut, curves, matrix, curves}},
      {"matrix-lut16-v2.icc", "mft2", {matrix, curves, clut, curves}},
      {"srgb-to-wide-v2.icc", "mft2", {curves, clut, curves}},
      {"lut8-v2.icc", "mft1", {curves, clut, curves}},
  };
  return links;
}

// The link's A-to-B table as Little CMS reads it, evaluated as it stands
// (no optimisation) in floating point, rounded to 8 bits; `stages` gets the
// kinds of its stages.
Bytes through_little_cms_pipeline(const Bytes& profile, const Bytes& pixels, std::vector<cmsStageSignature>& stages,
                                  std::string& type) {
  const std::unique_ptr<void, ProfileCloser> link(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  if (!link) return {};
  char raw[4] = {};
  cmsReadRawTag(link.get(), cmsSigAToB0Tag, raw, 4);
  type.assign(raw, 4);
  const auto* lut = static_cast<const cmsPipeline*>(cmsReadTag(link.get(), cmsSigAToB0Tag));
  if (!lut) return {};
  for (const cmsStage* s = cmsPipelineGetPtrToFirstStage(lut); s; s = cmsStageNext(s)) stages.push_back(cmsStageType(s));
  Bytes out = pixels;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    const cmsFloat32Number in[3] = {pixels[i] / 255.0f, pixels[i + 1] / 255.0f, pixels[i + 2] / 255.0f};
    cmsFloat32Number o[3];
    cmsPipelineEvalFloat(in, o, lut);
    for (int c = 0; c < 3; ++c) out[i + c] = static_cast<std::uint8_t>(std::floor(std::clamp(o[c], 0.0f, 1.0f) * 255 + 0.5));
  }
  return out;
}

TEST(ColorLookupKernel, DeviceLinksOfLittleCmsGiveItsColoursWithinOneLevel) {
  const Bytes pixels = cube_of_colours();
  const Rect rect{0, 0, static_cast<std::int32_t>(pixels.size() / 4), 1};
  for (const DeviceLink& link : device_links()) {
    const Bytes profile = test::read_testdata(link.file, "icc");
    ASSERT_FALSE(profile.empty()) << link.file;
    std::vector<cmsStageSignature> stages;
    std::string type;
    const Bytes theirs = through_little_cms_pipeline(profile, pixels, stages, type);
    ASSERT_EQ(type, link.type) << link.file;
    ASSERT_EQ(stages, link.stages) << link.file;
    // A link that changes colours only a little would prove little.
    ASSERT_GT(worst_difference(theirs, pixels), 40) << link.file;
    Bytes ours = pixels;
    apply_color_lookup(profile, ours, rect);
    EXPECT_LE(worst_difference(ours, theirs), 1) << link.file;
    for (std::size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(ours[i], pixels[i]) << link.file << ": alpha kept";
  }
}

TEST(ColorLookupKernel, RefusesBrokenElementsOfDeviceLinks) {
  const auto a2b_of = [](const Bytes& p) {
    for (std::size_t e = 132; e + 12 <= p.size(); e += 12)
      if (std::equal(p.begin() + e, p.begin() + e + 4, "A2B0"))
        return std::pair<std::size_t, std::size_t>{(p[e + 4] << 24 | p[e + 5] << 16 | p[e + 6] << 8 | p[e + 7]),
                                                   (p[e + 8] << 24 | p[e + 9] << 16 | p[e + 10] << 8 | p[e + 11])};
    return std::pair<std::size_t, std::size_t>{0, 0};
  };
  const Bytes mab = test::read_testdata("every-element-v4.icc", "icc");
  const Bytes mft = test::read_testdata("matrix-lut16-v2.icc", "icc");
  const auto [mab_at, mab_size] = a2b_of(mab);
  const auto [mft_at, mft_size] = a2b_of(mft);
  ASSERT_GT(mab_at, 0u);
  ASSERT_GT(mft_at, 0u);
  const auto u32 = [](std::size_t v) {
    return std::vector<std::uint8_t>{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  };
  const auto with = [](Bytes b, std::size_t at, std::vector<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  const std::size_t m_curves = (mab[mab_at + 20] << 24 | mab[mab_at + 21] << 16 | mab[mab_at + 22] << 8 | mab[mab_at + 23]);
  struct Case {
    Bytes profile;
    std::string error;
  };
  const std::vector<Case> cases = {
      {with(mab, mab_at + 12, u32(mab_size - 8)), "icc: the A2B0 table ends inside its B curves"},
      {with(mab, mab_at + 16, u32(mab_size - 40)), "icc: the A2B0 table ends inside its matrix"},
      {with(mab, mab_at + m_curves, {'p', 'a', 'r', 'a', 0, 0, 0, 0, 0, 7}),
       "icc: the A2B0 table's M curves use the parametric function 7; only 0 to 4 exist"},
      {with(mab, mab_at + m_curves, {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}), "icc: the A2B0 table ends inside its M curves"},
      {with(mft, mft_at + 10, {1}), "icc: the colour table needs 2 or more points per axis, not 1"},
      {with(mft, mft_at + 48, {0x10, 0x01}), "icc: the A2B0 table's curves have 4097 entries; 2 to 4096 are read"},
      {with(mft, mft_at + 48, {0x10, 0x00}), "icc: the A2B0 table's curves and colour table run past its end"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of([&] { read_lookup_table(c.profile); }), c.error);
}

TEST(ColorLookupKernel, LatticePointsGiveTheirOwnOutputs) {
  // A 2-point table: each corner of the cube maps to what the table lists.
  std::vector<double> values;
  for (int r = 0; r < 2; ++r)
    for (int g = 0; g < 2; ++g)
      for (int b = 0; b < 2; ++b) values.insert(values.end(), {0.25 + 0.5 * b, 1.0 - r, g * 0.6});
  const Bytes profile = presets::build_icc_profile(2, values);
  Bytes px;
  for (int r = 0; r < 2; ++r)
    for (int g = 0; g < 2; ++g)
      for (int b = 0; b < 2; ++b) px.insert(px.end(), {std::uint8_t(255 * r), std::uint8_t(255 * g), std::uint8_t(255 * b), 9});
  apply_color_lookup(profile, px, Rect{0, 0, 8, 1});
  for (int i = 0; i < 8; ++i) {
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(px[i * 4 + c], std::floor(values[i * 3 + c] * 255 + 0.5)) << "corner " << i << " channel " << c;
    EXPECT_EQ(px[i * 4 + 3], 9);
  }
  // Inside a cell the interpolation is tetrahedral: halfway along the
  // diagonal is the mean of its ends, not of all eight corners.
  const LookupTable table = read_lookup_table(profile);
  const auto mid = evaluate(table, {0.5, 0.5, 0.5});
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(mid[c], (values[c] + values[21 + c]) / 2, 1e-4) << c;
}

TEST(ColorLookupKernel, AnEightBitTableIsReadAsWell) {
  Bytes profile = presets::build_icc_profile(2, std::vector<double>(24, 0.5));
  // Rewrite the table as one of 8-bit entries: precision 1, each entry 0x80.
  const std::size_t clut = 156 + 68 + 32;
  profile[clut + 16] = 1;
  std::fill(profile.begin() + clut + 20, profile.begin() + clut + 44, 0x80);
  Bytes px = {10, 200, 30, 255};
  apply_color_lookup(profile, px, Rect{0, 0, 1, 1});
  EXPECT_EQ(px, (Bytes{128, 128, 128, 255}));
}

TEST(ColorLookupKernel, RefusesWhatItDoesNotRead) {
  const Bytes good = presets::build_icc_profile(2, std::vector<double>(24, 0.5));
  const auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  const std::size_t a2b = 156 + 68;
  const std::size_t clut = a2b + 32;
  struct Case {
    Bytes profile;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Bytes(100, 0), "icc: the profile is too short to hold a header and a tag table"},
      {Bytes(good.begin(), good.end() - 1), "icc: the profile declares 324 bytes but holds 323"},
      {with(0, {0, 0, 0, 40}), "icc: the profile declares 40 bytes, too few for a header and a tag table"},
      {with(36, {'a', 'b', 'c', 'd'}), "icc: not an ICC profile (no 'acsp' signature)"},
      {with(20, {'L', 'a', 'b', ' '}), "icc: the profile maps 'RGB ' to 'Lab ' colours; a colour lookup maps 'RGB ' to 'RGB '"},
      {with(16, {'C', 'M', 'Y', 0}), "icc: the profile maps 'CMY?' to 'RGB ' colours; a colour lookup maps 'RGB ' to 'RGB '"},
      {with(128, {0, 0, 1, 0}), "icc: the tag table runs past the end of the profile"},
      {with(144, {'A', '2', 'B', '1'}), "icc: the profile has no A2B0 table"},
      {with(152, {0, 0, 1, 0}), "icc: the A2B0 table runs past the end of the profile"},
      {with(a2b, {'m', 'B', 'A', ' '}), "icc: the A2B0 table is of type 'mBA '; only 'mAB ', 'mft2' and 'mft1' tables are read"},
      {with(a2b + 8, {4, 3}), "icc: the A2B0 table maps 4 to 3 channels, not 3 to 3"},
      // B curves where the colour table starts, A curves inside the header.
      {with(a2b + 12, {0, 0, 0, 32}), "icc: the A2B0 table's B curves hold an element of type '\?\?\?\?'; only 'curv' and 'para' are curves"},
      {with(a2b + 28, {0, 0, 0, 8}), "icc: the A2B0 table's A curves hold an element of type '\?\?\?\?'; only 'curv' and 'para' are curves"},
      {with(a2b + 24, {0, 0, 0, 0}), "icc: the A2B0 table holds no curves, matrix or colour table"},
      {with(a2b + 24, {0, 0, 1, 0}), "icc: the colour table runs past the end of the A2B0 table"},
      {with(clut + 1, {1}), "icc: the colour table needs 2 or more points per axis, not 1"},
      {with(clut + 16, {4}), "icc: the colour table's entries are 4 bytes; only 1 and 2 are read"},
      {with(clut, {3, 3, 3}), "icc: the colour table runs past the end of the A2B0 table"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of([&] { read_lookup_table(c.profile); }), c.error);
  Bytes px(8, 0);
  EXPECT_EQ(error_of([&] { apply_color_lookup(good, px, Rect{0, 0, 3, 1}); }), "applyColorLookup: buffer smaller than its rect");
  EXPECT_EQ(px, Bytes(8, 0));
}

TEST(ColorLookupKernel, TheLatticeOfAChainOfLookups) {
  // No lookups: the identity, exactly.
  const std::vector<double> identity = sample_color_lookup_chain(Json::array(), 3);
  ASSERT_EQ(identity.size(), 81u);
  for (int b = 0, i = 0; b < 3; ++b)
    for (int g = 0; g < 3; ++g)
      for (int r = 0; r < 3; ++r, i += 3) {
        EXPECT_EQ(identity[i], r / 2.0);
        EXPECT_EQ(identity[i + 1], g / 2.0);
        EXPECT_EQ(identity[i + 2], b / 2.0);
      }

  // Two lookups apply in order: the inverse of red, then red moved into blue.
  std::vector<double> invert_red, red_to_blue;
  for (int r = 0; r < 2; ++r)
    for (int g = 0; g < 2; ++g)
      for (int b = 0; b < 2; ++b) {
        invert_red.insert(invert_red.end(), {1.0 - r, double(g), double(b)});
        red_to_blue.insert(red_to_blue.end(), {0.0, double(g), double(r)});
      }
  const Json chain = Json::array({binary_json(presets::build_icc_profile(2, invert_red)),
                                  binary_json(presets::build_icc_profile(2, red_to_blue))});
  const std::vector<double> sampled = sample_color_lookup_chain(chain, 5);
  for (int b = 0, i = 0; b < 5; ++b)
    for (int g = 0; g < 5; ++g)
      for (int r = 0; r < 5; ++r, i += 3) {
        EXPECT_NEAR(sampled[i], 0, 1e-9);
        EXPECT_NEAR(sampled[i + 1], g / 4.0, 1e-4);
        EXPECT_NEAR(sampled[i + 2], 1 - r / 4.0, 1e-4);
      }

  // A seed table sampled on its own lattice gives back its .cube values.
  const auto seed = seeds::lookup_tables().at(19);
  const presets::Lattice read = presets::parse_lut_text(seed.cube, "cube");
  const std::vector<double> again =
      sample_color_lookup_chain(Json::array({binary_json(seed_profile(seed))}), read.size);
  const std::vector<double> profile_order = presets::transpose_lut_axes(read.size, again);
  ASSERT_EQ(profile_order.size(), read.values.size());
  for (std::size_t i = 0; i < read.values.size(); ++i) EXPECT_NEAR(profile_order[i], read.values[i], 1.0 / 65535) << i;

  // In parts of any length, from any point, the same values in the same order;
  // a part that runs past the last point stops there.
  const std::vector<LookupTable> tables = read_lookup_chain(chain);
  for (const std::size_t length : {1u, 7u, 25u, 124u}) {
    std::vector<double> joined;
    for (std::size_t first = 0; first < 125; first += length) {
      const std::vector<double> part = sample_lookup_chain(tables, 5, first, length);
      EXPECT_EQ(part.size(), 3 * std::min(length, 125 - first));
      joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, sampled) << length;
  }
  EXPECT_TRUE(sample_lookup_chain(tables, 5, 125, 10).empty());

  for (const std::uint32_t size : {0u, 1u, 256u})
    EXPECT_EQ(error_of([&] { sample_color_lookup_chain(Json::array(), size); }),
              "lut: the lattice size must be 2 to 255 points per axis, not " + std::to_string(size));
  EXPECT_EQ(error_of([&] { sample_color_lookup_chain(Json::array({1, 2}), 2); }), "lut: a lookup is not a profile's bytes");
  EXPECT_EQ(error_of([&] { sample_color_lookup_chain(Json::array({binary_json(Bytes(10, 0))}), 2); }),
            "icc: the profile is too short to hold a header and a tag table");
}

}  // namespace
}  // namespace qv::adjustments
