#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "core/error.hpp"
#include "presets2_support.hpp"
#include "presets/color_lookup.hpp"
#include "presets/lut_text.hpp"
#include "test_support.hpp"

namespace qv::presets {
namespace {

using test::error_of;
using test::expect_errors;
using test::typed;

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A colour mapping that tells every lattice point and component apart.
struct Rgb3 {
  double r, g, b;
};
Rgb3 mapping(double r, double g, double b) { return {1 - r, g * g, (r + 2 * b) / 3}; }

// The lattice of `mapping` as a .cube lists it: red fastest.
std::vector<double> red_fastest(int size) {
  std::vector<double> v;
  for (int b = 0; b < size; ++b)
    for (int g = 0; g < size; ++g)
      for (int r = 0; r < size; ++r) {
        const Rgb3 c = mapping(r / (size - 1.0), g / (size - 1.0), b / (size - 1.0));
        v.insert(v.end(), {c.r, c.g, c.b});
      }
  return v;
}

std::string cube_text(int size, const std::string& eol = "\n", const std::string& extra_header = "") {
  std::string s = "# made by hand" + eol + "TITLE \"Test table\"" + eol + extra_header + "LUT_3D_SIZE " +
                  std::to_string(size) + eol + "DOMAIN_MIN 0.0 0.0 0.0" + eol + "DOMAIN_MAX 1.0 1.0 1.0" + eol + eol;
  const std::vector<double> v = red_fastest(size);
  char line[96];
  for (std::size_t i = 0; i < v.size(); i += 3) {
    std::snprintf(line, sizeof line, "%.6f %.6f %.6f", v[i], v[i + 1], v[i + 2]);
    s += line + eol;
  }
  return s;
}

constexpr std::size_t kClutData = 156 + 68 + 52;  // the colour table's first entry in the profile

std::uint16_t clut_word(const Bytes& profile, std::size_t entry, int component) {
  const std::size_t at = kClutData + entry * 6 + component * 2;
  return static_cast<std::uint16_t>(profile.at(at) << 8 | profile.at(at + 1));
}

const Bytes& profile_of(const Json& descriptors) { return descriptors.at(0).at("profile").at("v").get_binary(); }

// ---- text tables --------------------------------------------------------------

TEST(ColorLookup, CubeTablesListRedFastestAndAreTransposed) {
  const Bytes file = text_bytes(
      "LUT_3D_SIZE 2\n"
      "0 0 0\n1 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n");
  const Lattice lattice = parse_lut_text(file, "cube");
  EXPECT_EQ(lattice.size, 2u);
  std::vector<double> expected(24, 0);
  expected[12] = 1;  // entry 4: red 1, green 0, blue 0 in profile order
  EXPECT_EQ(lattice.values, expected);
  const Bytes profile = profile_of(parse_color_lookup(file, "two.cube"));
  EXPECT_EQ(clut_word(profile, 4, 0), 65535);
  EXPECT_EQ(clut_word(profile, 1, 0), 0);
}

TEST(ColorLookup, CubeLineEndsCommentsTitlesAndSpacing) {
  const Lattice reference = parse_lut_text(text_bytes(cube_text(3)), "CUBE");
  ASSERT_EQ(reference.values.size(), 81u);
  std::string tabs = cube_text(3);
  // Between the points' numbers: tabs, or a tab and blanks.
  for (std::size_t at = tabs.find(' ', tabs.find("\n\n")); at != std::string::npos; at = tabs.find(' ', at + 3))
    tabs.replace(at, 1, at % 2 ? "\t" : " \t ");
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"CRLF", cube_text(3, "\r\n")},
      {"CR", cube_text(3, "\r")},
      {"a byte-order mark", "\xEF\xBB\xBF" + cube_text(3)},
      {"an input range line", cube_text(3, "\n", "LUT_3D_INPUT_RANGE 0.0 1.0\n")},
      {"comments and blank lines between the points", [] {
         std::string s = cube_text(3);
         std::size_t at = s.find("\n\n") + 2;
         for (int line = 0; line < 5; ++line) at = s.find('\n', at) + 1;
         s.insert(at, "# halfway\n\n   \n");
         return s;
       }()},
      {"tabs and runs of blanks", tabs},
      {"points beyond the lattice", cube_text(3) + "0.5 0.5 0.5\n"},
  };
  for (const auto& [what, text] : cases) {
    const Lattice l = parse_lut_text(text_bytes(text), "cube");
    EXPECT_EQ(l.size, 3u) << what;
    EXPECT_EQ(l.values, reference.values) << what;
  }
  // Unreadable or missing numbers are not-a-number, which the profile stores as 0.
  const Lattice odd = parse_lut_text(text_bytes("LUT_3D_SIZE 2\n0.5 x 2\n0.25\n" + std::string(6 * 7, ' ') +
                                                "1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n-1 -1 -1\n"),
                                     "cube");
  EXPECT_EQ(odd.values[0], 0.5);
  EXPECT_TRUE(std::isnan(odd.values[1]));
  EXPECT_EQ(odd.values[2], 2);
  EXPECT_TRUE(std::isnan(odd.values[13]) && std::isnan(odd.values[14]));  // "0.25" is the point at (1, 0, 0)
  const Bytes profile = build_icc_profile(odd.size, odd.values);
  EXPECT_EQ(clut_word(profile, 0, 0), 32768);
  EXPECT_EQ(clut_word(profile, 0, 1), 0);
  EXPECT_EQ(clut_word(profile, 0, 2), 65535);
  EXPECT_EQ(clut_word(profile, 7, 0), 0);
}

TEST(ColorLookup, DecimalsReadAsTheNearestDouble) {
  const std::vector<std::string> numbers = {"0.501961", "1", "-0", "+.25", "3.", "12345.678901", "0.1",
                                            "0.30000000000000004", "0.000000000000000000000001", "123456789012345678",
                                            "1e-3", "2.5E+2", "0.999999999999999", "-7.000001", "00000000000000000000.5"};
  std::string text = "LUT_3D_SIZE 2\n";
  for (std::size_t i = 0; i < 24; ++i) text += numbers[i % numbers.size()] + (i % 3 == 2 ? "\n" : " ");
  const Lattice red_first = parse_lut_text(text_bytes(text), "cube");
  const std::vector<double> file_order = transpose_lut_axes(2, red_first.values);
  for (std::size_t i = 0; i < 24; ++i) {
    const std::string& n = numbers[i % numbers.size()];
    const double expected = std::strtod(n.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&file_order[i], &expected, sizeof expected), 0) << n << " read as " << file_order[i];
  }
}

TEST(ColorLookup, ProfileSizes) {
  const Json lut32 = parse_color_lookup(text_bytes(cube_text(32)), "Film_01.CUBE");
  EXPECT_EQ(profile_of(lut32).size(), 196884u);

  // .3dl: the first line's fields give the size; values are 12-bit and in profile order.
  std::string three = "3DMESH\nMesh 4 12\n# levels\n";
  for (int i = 0; i < 17; ++i) three += std::to_string(i * 64) + (i < 16 ? " " : "\n");
  for (int i = 0; i < 17 * 17 * 17; ++i) three += std::to_string(i % 4096) + " 0 4095\n";
  const Lattice l = parse_lut_text(text_bytes(three), "3dl");
  EXPECT_EQ(l.size, 17u);
  EXPECT_DOUBLE_EQ(l.values[3 * 100], 100 / 4095.0);
  EXPECT_DOUBLE_EQ(l.values[3 * 100 + 2], 1);
  const Bytes profile = profile_of(parse_color_lookup(text_bytes(three), "table.3dl"));
  EXPECT_EQ(profile.size(), 29756u);
  EXPECT_EQ(profile[profile.size() - 1], 0);
  EXPECT_EQ(profile[profile.size() - 2], 0);
}

std::string hex_floats(const std::vector<double>& values) {
  std::string s;
  char byte[3];
  for (double v : values) {
    const float f = static_cast<float>(v);
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int b = 0; b < 4; ++b) {
      std::snprintf(byte, sizeof byte, "%02X", bits >> (8 * b) & 0xFF);
      s += byte;
      if (s.size() % 70 == 0) s += "\n    ";
    }
  }
  return s;
}

std::string look_xml(const std::string& size, const std::string& data) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a look -->\n<look>\n  <info name=\"x &amp; y\"/>\n  <LUT>\n"
         "    <size>" + size + "</size>\n    <data>\"" + data + "\"</data>\n  </LUT>\n</look>\n";
}

TEST(ColorLookup, LookTablesHoldLittleEndianFloatsInHex) {
  const std::vector<double> values = red_fastest(3);
  const Lattice look = parse_lut_text(text_bytes(look_xml("\"3\"", hex_floats(values))), "Look");
  const Lattice cube = parse_lut_text(text_bytes(cube_text(3)), "cube");
  ASSERT_EQ(look.size, 3u);
  for (std::size_t i = 0; i < cube.values.size(); ++i) EXPECT_NEAR(look.values[i], cube.values[i], 1e-6) << i;
  EXPECT_EQ(parse_lut_text(text_bytes(look_xml("3.7", "<![CDATA[" + hex_floats(values) + "]]>")), "look").values,
            look.values);
}

// ---- routing by name and by bytes -----------------------------------------------

TEST(ColorLookup, TheNameDecidesTheFormatAndOtherwiseTheBytes) {
  const Bytes cube = text_bytes(cube_text(2));
  Bytes icc = build_icc_profile(2, std::vector<double>(24, 0.5));
  const Bytes look = text_bytes(look_xml("2", hex_floats(red_fastest(2))));
  std::string three_text = "0 4095\n";
  for (int i = 0; i < 8; ++i) three_text += "4095 0 0\n";
  const Bytes three = text_bytes(three_text);
  // "#" first, no size line: .3dl.
  const Bytes hash_3dl = text_bytes("# levels\n" + three_text);
  const auto profile = [](const Bytes& b, const char* format) {
    const Lattice l = parse_lut_text(b, format);
    return build_icc_profile(l.size, l.values);
  };
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<std::string> name;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {".cube by name", cube, "a.cube", profile(cube, "cube")},
      {".CUBE in capitals", cube, "DIR/A.CUBE", profile(cube, "cube")},
      {".3dl by name", three, "a.3DL", profile(three, "3dl")},
      {".look by name", look, "a.look", profile(look, "look")},
      {".icc by name", icc, "a.icc", icc},
      {".icm by name", icc, "a.ICM", icc},
      {"an ICC profile by its size", icc, std::nullopt, icc},
      {"XML by its first byte", look, std::nullopt, profile(look, "look")},
      {"LUT_3D_SIZE anywhere", cube, "table.txt", profile(cube, "cube")},
      {"anything else is .3dl", three, std::nullopt, profile(three, "3dl")},
      {"# without a size line is .3dl", hash_3dl, std::nullopt, profile(three, "3dl")},
  };
  for (const Case& c : cases) EXPECT_EQ(profile_of(parse_color_lookup(c.bytes, c.name)), c.expected) << c.what;
  // The name wins: the page's HTML answer for a missing table starts with "<" too.
  EXPECT_EQ(error_of([&] { parse_color_lookup(text_bytes("<!DOCTYPE html><html></html>"), "x.cube"); }),
            "cube: the table has no size");
}

TEST(ColorLookup, TheDescriptorCarriesTheProfile) {
  const Bytes icc = build_icc_profile(2, std::vector<double>(24, 0.25));
  const Json expected = Json::array({Json{{"classID", "null"},
                                          {"Dthr", typed("bool", true)},
                                          {"Nm", typed("TEXT", "Warm.icc")},
                                          {"lookupType", typed("enum", {{"colorLookupType", "abstractProfile"}})},
                                          {"profile", typed("tdta", binary_json(icc))}}});
  EXPECT_EQ(parse_color_lookup(icc, "Warm.icc"), expected);
  EXPECT_EQ(parse_color_lookup(icc, std::nullopt)[0]["Nm"], typed("TEXT", "file.icc"));
  // An ICC file is used as it is, whatever it holds.
  const Bytes foreign = {0, 0, 0, 8, 'a', 'b', 'c', 'd'};
  EXPECT_EQ(profile_of(parse_color_lookup(foreign, std::nullopt)), foreign);
}

TEST(ColorLookup, Errors) {
  const std::string hex = hex_floats(red_fastest(2));
  expect_errors({
      {[] { parse_lut_text(text_bytes(""), "csp"); }, "Unsupported colour-lookup format: LUTFormatCSP"},
      {[] { parse_lut_text(text_bytes("0 0 0\n"), "cube"); }, "cube: the table has no size"},
      {[] { parse_lut_text(text_bytes("LUT_3D_SIZE\n"), "cube"); }, "cube: LUT_3D_SIZE without a size"},
      {[] { parse_lut_text(text_bytes("LUT_3D_SIZE 1\n0 0 0\n"), "cube"); },
       "cube: the lattice size must be 2 to 255 points per axis"},
      {[] { parse_lut_text(text_bytes("LUT_3D_SIZE 256\n"), "cube"); },
       "cube: the lattice size must be 2 to 255 points per axis"},
      {[] { parse_lut_text(text_bytes("LUT_3D_SIZE many\n"), "cube"); },
       "cube: the lattice size must be 2 to 255 points per axis"},
      {[] { parse_lut_text(text_bytes("LUT_3D_SIZE 255\n0 0 0\n"), "cube"); },
       "cube: the table holds 1 of its 16581375 lattice points"},
      {[] { parse_lut_text(text_bytes("LUT_1D_SIZE 4\nLUT_3D_SIZE 2\n"), "cube"); },
       "cube: one-dimensional tables are not supported"},
      {[] { parse_lut_text(text_bytes("3DMESH\n"), "3dl"); }, "3dl: the table has no size"},
      {[] { parse_lut_text(text_bytes("0 1023\n0 0 0\n"), "3dl"); }, "3dl: the table holds 1 of its 8 lattice points"},
      {[&] { parse_lut_text(text_bytes(look_xml("2", hex.substr(0, hex.size() - 10))), "look"); },
       "look: the table holds 22 of its 24 values"},
      {[&] { parse_lut_text(text_bytes(look_xml("2", "G" + hex.substr(1))), "look"); }, "look: the table data is not hexadecimal"},
      {[&] { parse_lut_text(text_bytes(look_xml("{}", hex)), "look"); }, "look: the table size is not a number"},
      {[] { parse_lut_text(text_bytes("<look><other>2</other></look>"), "look"); }, "look: no LUT element with a size and data"},
      {[] { parse_lut_text(text_bytes("<look><LUT><size>2</size></LUT></look>"), "look"); },
       "look: no LUT element with a size and data"},
      {[] { parse_lut_text(text_bytes("<look><LUT><size>2</size><data>00</data></LUT>"), "look"); },
       "look: the table holds 0 of its 24 values"},
      {[] { parse_lut_text(text_bytes("<look><LUT><size>2</sise>"), "look"); },
       "look: malformed XML (</sise> does not close the open element)"},
      {[] { parse_lut_text(text_bytes("<look><LUT"), "look"); }, "look: malformed XML (unterminated tag <LUT>)"},
      {[] { parse_lut_text(text_bytes("<look><!-- never ends"), "look"); }, "look: malformed XML (unterminated comment)"},
      {[] { parse_lut_text(text_bytes("<look><LUT><size>&nbsp;</size>"), "look"); },
       "look: malformed XML (unknown entity &nbsp;)"},
      {[] { parse_lut_text(text_bytes("<look>"), "look"); }, "look: malformed XML (<look> is not closed)"},
      {[] { parse_lut_text(text_bytes("<a/><b/>"), "look"); }, "look: malformed XML (a second root element)"},
      {[] { build_icc_profile(1, std::vector<double>(3, 0)); }, "icc: the lattice size must be 2 to 255 points per axis, not 1"},
      {[] { build_icc_profile(2, std::vector<double>(23, 0)); },
       "icc: a lattice of 2 points per axis needs 24 values, not 23"},
      {[] { serialize_cube(std::vector<double>(4, 0), 1, "x"); }, "cube: a lattice of 1 points per axis needs 3 values, not 4"},
      {[] { transpose_lut_axes(2, std::vector<double>(3, 0)); },
       "lut: expected 3·S³ values for a lattice of 2 points per axis"},
  });
}

// ---- writing ------------------------------------------------------------------

TEST(ColorLookup, CubeTextReadsBackToTheSameLattice) {
  const Bytes text = serialize_cube(std::vector<double>{0.5, 0.25, 1}, 1, "My \"doc\"\nline");
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "#Created by Quillavent\nTITLE \"My \"doc\" line\"\n\n#LUT size\nLUT_3D_SIZE 1\n\n#data domain\n"
            "DOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n\n#LUT data points\n0.500000 0.250000 1.000000\n");
  const Bytes odd = serialize_cube(std::vector<double>{-0.0, std::nan(""), 1.0000004}, 1, "");
  EXPECT_TRUE(std::string(odd.begin(), odd.end()).ends_with("\n0.000000 0.000000 1.000000\n"));

  const std::vector<double> values = red_fastest(4);
  const Lattice back = parse_lut_text(serialize_cube(values, 4, "Round trip"), "cube");
  EXPECT_EQ(back.size, 4u);
  const std::vector<double> expected = transpose_lut_axes(4, values);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(back.values[i], expected[i], 5e-7);
}

TEST(ColorLookup, CubeLinesWriteEveryValueAsTheCLibrarysSixDecimals) {
  std::vector<double> values;
  for (int i = 0; i < 255; ++i) values.push_back(i / 254.0);
  for (int i = 0; i <= 65535; i += 7) values.push_back(i / 65535.0);
  // Exact halves of the sixth decimal (odd multiples of 2^-7) round to even;
  // their neighbours round away from them.
  for (int m = 1; m < 256; m += 2)
    for (const double v : {m / 128.0, std::nextafter(m / 128.0, 0.0), std::nextafter(m / 128.0, 9.0)}) values.push_back(v);
  std::srand(27);
  for (int i = 0; i < 30000; ++i) values.push_back(std::rand() / double(RAND_MAX));
  for (int i = 0; i < 3000; ++i) values.push_back(std::rand() / double(RAND_MAX) * 1e9);
  values.insert(values.end(), {0.9999995, 0.99999949999, 999999999.9999995, 1e9, 1e12, 3e300, -0.25, -1e-9, 0.0});
  while (values.size() % 3) values.push_back(0.5);

  std::string text;
  append_cube_lines(text, values);
  std::string expected;
  char line[1024];
  for (std::size_t i = 0; i < values.size(); i += 3) {
    std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", values[i], values[i + 1], values[i + 2]);
    expected += line;
  }
  ASSERT_EQ(text.size(), expected.size());
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    const std::size_t end = expected.find('\n', at);
    ASSERT_EQ(text.substr(at, end - at), expected.substr(at, end - at)) << "line at " << at;
  }
}

TEST(ColorLookup, TransposingExchangesTheFastestAndSlowestAxes) {
  std::vector<double> values(3 * 27);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
  const std::vector<double> t = transpose_lut_axes(3, values);
  // The triple at i + 3j + 9k comes from k + 3j + 9i.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(t[(i + 3 * j + 9 * k) * 3 + c], values[(k + 3 * j + 9 * i) * 3 + c]);
  EXPECT_EQ(transpose_lut_axes(3, t), values);
}

// ---- the profile, as a colour-management library sees it -----------------------

struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

TEST(ColorLookup, LittleCmsOpensTheProfileAndItsTableGivesTheLatticeOutputs) {
  for (int size : {2, 5, 17, 33}) {
    const Json descriptors = parse_color_lookup(text_bytes(cube_text(size, "\r\n")), "table.cube");
    const Bytes& bytes = profile_of(descriptors);
    const Profile profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    ASSERT_TRUE(profile) << size;
    EXPECT_EQ(cmsGetDeviceClass(profile.get()), cmsSigLinkClass);
    EXPECT_EQ(cmsGetColorSpace(profile.get()), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(profile.get()), cmsSigRgbData);
    EXPECT_EQ(cmsGetEncodedICCversion(profile.get()), 0x04000000u);

    const auto* description = static_cast<const cmsMLU*>(cmsReadTag(profile.get(), cmsSigProfileDescriptionTag));
    ASSERT_NE(description, nullptr);
    char text[64] = {};
    cmsMLUgetASCII(description, "en", "US", text, sizeof text);
    EXPECT_STREQ(text, "ICC by Quillavent");

    const auto* table = static_cast<const cmsPipeline*>(cmsReadTag(profile.get(), cmsSigAToB0Tag));
    ASSERT_NE(table, nullptr) << size;
    EXPECT_EQ(cmsPipelineInputChannels(table), 3u);
    EXPECT_EQ(cmsPipelineOutputChannels(table), 3u);
    double worst = 0;
    for (int r = 0; r < size; ++r)
      for (int g = 0; g < size; ++g)
        for (int b = 0; b < size; ++b) {
          const cmsFloat32Number in[3] = {static_cast<float>(r / (size - 1.0)), static_cast<float>(g / (size - 1.0)),
                                          static_cast<float>(b / (size - 1.0))};
          cmsFloat32Number out[3];
          cmsPipelineEvalFloat(in, out, table);
          const Rgb3 want = mapping(in[0], in[1], in[2]);
          worst = std::max({worst, std::fabs(out[0] - want.r), std::fabs(out[1] - want.g), std::fabs(out[2] - want.b)});
        }
    // 16-bit table entries: within one step of the table's own outputs.
    EXPECT_LT(worst, 1.5 / 65535) << size;

    // And it works as a device link in a transform.
    cmsHTRANSFORM transform = cmsCreateTransform(profile.get(), TYPE_RGB_16, nullptr, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(transform, nullptr) << size;
    const cmsUInt16Number white[3] = {65535, 65535, 65535};
    cmsUInt16Number mapped[3];
    cmsDoTransform(transform, white, mapped, 1);
    cmsDeleteTransform(transform);
    EXPECT_NEAR(mapped[0], 0, 2);
    EXPECT_NEAR(mapped[1], 65535, 2);
    EXPECT_NEAR(mapped[2], 65535, 2);
  }
}

}  // namespace
}  // namespace qv::presets
