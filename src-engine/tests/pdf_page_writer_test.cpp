// The page PDF, checked with real readers: qpdf for the file's structure,
// poppler's pdfinfo and pdfimages for what a reader sees, and pdftoppm to
// render the page and look at where the image landed.
#include "pdf/page_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "pdf/jpeg_frame.hpp"

namespace qv::pdf {
namespace {

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;

struct Output {
  int status;
  std::string out;
};

Output run(const std::string& command) {
  Output r{-1, {}};
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> chunk{};
  while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), p)) r.out.append(chunk.data(), n);
  r.status = pclose(p);
  return r;
}

class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "qv-pdf-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~Scratch() { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string write(const std::string& name, const Bytes& bytes) const {
    std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path(name);
  }
  Bytes read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

 private:
  fs::path dir_;
};

struct Rgba {
  std::uint8_t r, g, b, a;
};

// w × h pixels, each from the function of its position.
template <typename F>
Bytes pixels(std::uint32_t w, std::uint32_t h, F colour) {
  Bytes out;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const Rgba c = colour(x, y);
      out.insert(out.end(), {c.r, c.g, c.b, c.a});
    }
  return out;
}

// A JPEG made by a real encoder: w × h of one colour, in the given colour space.
Bytes jpeg(const Scratch& s, const std::string& colour, const std::string& space, int w, int h) {
  const std::string name = "in-" + space + ".jpg";
  const Output r = run("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:" + colour +
                    " -colorspace " + space + " -quality 95 '" + s.path(name) + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  return s.read(name);
}

// The page rendered at 72 dpi (one pixel a point) as RGB rows, top to bottom.
struct Render {
  int width = 0, height = 0;
  Bytes rgb;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Render render(const Scratch& s, const std::string& pdf) {
  const Output r = run("pdftoppm -r 72 -singlefile '" + pdf + "' '" + s.path("page") + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  const Bytes ppm = s.read("page.ppm");
  Render out;
  // "P6\n<w> <h>\n255\n" then the samples.
  std::size_t pos = 0;
  auto field = [&] {
    while (pos < ppm.size() && std::isspace(ppm[pos])) ++pos;
    std::string f;
    while (pos < ppm.size() && !std::isspace(ppm[pos])) f += static_cast<char>(ppm[pos++]);
    return f;
  };
  EXPECT_EQ(field(), "P6");
  out.width = std::stoi(field());
  out.height = std::stoi(field());
  field();
  out.rgb.assign(ppm.begin() + pos + 1, ppm.end());
  EXPECT_EQ(out.rgb.size(), static_cast<std::size_t>(out.width) * out.height * 3);
  return out;
}

MATCHER_P3(ColourNear, r, g, b, "") {
  return std::abs(arg[0] - r) <= 8 && std::abs(arg[1] - g) <= 8 && std::abs(arg[2] - b) <= 8;
}

std::array<double, 4> box(double w, double h) { return {0, 0, w, h}; }

struct FileCase {
  const char* name;
  double width_pt, height_pt;
  // "opaque", "translucent", or a colour space for a JPEG.
  std::string image;
  // pdfimages -list: the image's colour, encoding and whether a soft mask follows.
  const char* colour;
  const char* encoding;
  bool soft_mask;
};

class PageFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(PageFiles, AreValidPdfWithThePageSizeAndTheImage) {
  const FileCase& c = GetParam();
  Scratch s;
  const std::uint32_t w = 24, h = 16;
  Bytes image;
  if (c.image == "opaque") image = pixels(w, h, [](auto x, auto) { return Rgba{std::uint8_t(x * 10), 40, 200, 255}; });
  else if (c.image == "translucent") image = pixels(w, h, [](auto x, auto) { return Rgba{200, 40, 40, std::uint8_t(x * 10)}; });
  else image = jpeg(s, "orange", c.image, w, h);

  const Matrix2D ctm{c.width_pt / 2, 0, 0, c.height_pt / 3, 10, 20};
  const std::string pdf = s.write("page.pdf", write_image_page(box(c.width_pt, c.height_pt), ctm, image, w, h));

  const Output check = run("qpdf --check '" + pdf + "'");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_THAT(check.out, HasSubstr("No syntax or stream encoding errors found"));

  const Output info = run("pdfinfo '" + pdf + "'");
  EXPECT_EQ(info.status, 0) << info.out;
  char size[80];
  std::snprintf(size, sizeof size, "Page size: +%g x %g pts", c.width_pt, c.height_pt);
  EXPECT_THAT(info.out, ContainsRegex(size));
  EXPECT_THAT(info.out, ContainsRegex("Pages: +1\n"));

  const Output list = run("pdfimages -list '" + pdf + "'");
  EXPECT_EQ(list.status, 0) << list.out;
  char row[120];
  std::snprintf(row, sizeof row, "image      24    16  %-5s", c.colour);
  EXPECT_THAT(list.out, HasSubstr(row));
  EXPECT_THAT(list.out, HasSubstr(std::string(" 8  ") + c.encoding));
  EXPECT_EQ(list.out.find("smask") != std::string::npos, c.soft_mask) << list.out;

  if (c.encoding == std::string("jpeg")) {
    // A JPEG goes in byte for byte.
    ASSERT_EQ(run("pdfimages -j '" + pdf + "' '" + s.path("out") + "'").status, 0);
    EXPECT_EQ(s.read("out-000.jpg"), image);
    // Read back in its own colour space: grey for grey, orange otherwise (CMYK
    // from this encoder is stored inverted, as Adobe's marker says).
    const Render page = render(s, pdf);
    const auto centre = page.at(static_cast<int>(10 + c.width_pt / 4), static_cast<int>(c.height_pt - 20 - c.height_pt / 6));
    const std::array<int, 3> orange = c.image == "Gray" ? std::array{173, 173, 173} : std::array{255, 165, 0};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(centre[i], orange[i], 24) << c.name << " channel " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pdf, PageFiles,
    ::testing::Values(FileCase{"A4Opaque", 595.28, 841.89, "opaque", "rgb", "image", false},
                      FileCase{"A4LandscapeTranslucent", 841.89, 595.28, "translucent", "rgb", "image", true},
                      FileCase{"LetterJpegColour", 612, 792, "sRGB", "rgb", "jpeg", false},
                      FileCase{"IndexCardJpegGrey", 288, 432, "Gray", "gray", "jpeg", false},
                      FileCase{"A5JpegCmyk", 419.53, 595.28, "CMYK", "cmyk", "jpeg", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A 2 × 2 image, red and green over blue and white, placed on a 200 × 200 pt page.
Bytes quadrants(std::uint8_t alpha_of_white = 255) {
  return pixels(2, 2, [=](auto x, auto y) {
    if (y == 0) return x == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255};
    return x == 0 ? Rgba{0, 0, 255, 255} : Rgba{0, 0, 0, alpha_of_white};
  });
}

TEST(PdfPlacement, TheTransformMapsTheFirstRowToTheTopOfThePlacedRectangle) {
  Scratch s;
  // 100 × 60 pt whose lower left corner is (20, 30) in PDF's upward y.
  const Matrix2D ctm{100, 0, 0, 60, 20, 30};
  const Render page = render(s, s.write("p.pdf", write_image_page(box(200, 200), ctm, quadrants(), 2, 2)));
  ASSERT_EQ(page.width, 200);
  ASSERT_EQ(page.height, 200);
  // On screen the rectangle spans x 20..120 and y (200 - 90)..(200 - 30) = 110..170.
  EXPECT_THAT(page.at(45, 125), ColourNear(255, 0, 0));
  EXPECT_THAT(page.at(95, 125), ColourNear(0, 255, 0));
  EXPECT_THAT(page.at(45, 155), ColourNear(0, 0, 255));
  EXPECT_THAT(page.at(95, 155), ColourNear(0, 0, 0));
  for (auto [x, y] : {std::pair{10, 140}, {130, 140}, {70, 100}, {70, 180}})
    EXPECT_THAT(page.at(x, y), ColourNear(255, 255, 255)) << x << "," << y;
}

TEST(PdfPlacement, AlphaBecomesASoftMaskOverThePaper) {
  Scratch s;
  const Matrix2D ctm{100, 0, 0, 100, 50, 50};
  // The bottom right pixel: black at alpha 0, then at alpha 128.
  Render clear = render(s, s.write("a.pdf", write_image_page(box(200, 200), ctm, quadrants(0), 2, 2)));
  EXPECT_THAT(clear.at(125, 125), ColourNear(255, 255, 255));
  EXPECT_THAT(clear.at(75, 75), ColourNear(255, 0, 0));
  Render half = render(s, s.write("b.pdf", write_image_page(box(200, 200), ctm, quadrants(128), 2, 2)));
  EXPECT_THAT(half.at(125, 125), ColourNear(127, 127, 127));
}

TEST(PdfPlacement, AWriterCanShowSeveralPagesEachWithItsImages) {
  Scratch s;
  ToPDF writer;
  writer.start_page({0, 0, 100, 100});
  GraphicState state = get_state({0, 0, 100, 100});
  state.ctm = {50, 0, 0, 50, 0, 0};
  writer.put_image(state, quadrants(), 2, 2);
  state.ctm = {50, 0, 0, 50, 50, 50};
  writer.put_image(state, quadrants(), 2, 2);
  writer.show_page();
  writer.start_page({0, 0, 300, 150});
  // done() shows the page still open.
  writer.done();
  const std::string pdf = s.write("two.pdf", writer.buffer());
  EXPECT_EQ(run("qpdf --check '" + pdf + "'").status, 0);
  const Output info = run("pdfinfo -f 1 -l 2 '" + pdf + "'");
  EXPECT_THAT(info.out, ContainsRegex("Page +1 size: +100 x 100 pts"));
  EXPECT_THAT(info.out, ContainsRegex("Page +2 size: +300 x 150 pts"));
  const Render first = render(s, pdf);
  EXPECT_THAT(first.at(12, 88), ColourNear(0, 0, 255));  // lower image, bottom left
  EXPECT_THAT(first.at(62, 12), ColourNear(255, 0, 0));  // upper image, top left
}

TEST(PdfErrors, BadInputIsRefusedWithItsReason) {
  Scratch s;
  const Bytes jpeg16x8 = jpeg(s, "red", "sRGB", 16, 8);
  const Matrix2D unit{1, 0, 0, 1, 0, 0};
  const double nan = std::nan("");
  struct Case {
    std::vector<double> media_box;
    Matrix2D ctm;
    Bytes image;
    std::uint32_t w, h;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{0, 0, 100, 100}, unit, Bytes(2 * 2 * 4 - 1), 2, 2, "PDF: the image holds 15 bytes, not 2 × 2 RGBA pixels"},
      {{0, 0, 100, 100}, unit, Bytes(), 0, 0, "PDF: the image has no pixels"},
      {{0, 0, 100, 100}, unit, jpeg16x8, 16, 9, "PDF: the JPEG image is 16 × 8 pixels, not 16 × 9"},
      {{0, 0, 100, 100}, unit, {0xFF, 0xD8, 0xFF, 0xD9}, 1, 1, "PDF: the JPEG image has no frame header"},
      {{0, 0, 100, 100}, unit, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x40, 0x00}, 1, 1,
       "PDF: the JPEG image: unexpected end of data"},
      {{0, 0, 100, 100}, {nan, 0, 0, 1, 0, 0}, quadrants(), 2, 2, "PDF: the image transform is not finite"},
      {{0, 0, 0, 100}, unit, quadrants(), 2, 2, "PDF: the page size is not a positive area"},
      {{0, 0, nan, 100}, unit, quadrants(), 2, 2, "PDF: the page size is not a positive area"},
      {{0, 0, 100}, unit, quadrants(), 2, 2, "PDF: the page size needs four numbers"},
      {{0, 0, 1e300, 100}, unit, quadrants(), 2, 2, "PDF: a number is out of range"},
  };
  for (const Case& c : cases) {
    try {
      write_image_page(c.media_box, c.ctm, c.image, c.w, c.h);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(PdfErrors, TheWriterRefusesStepsOutOfOrder) {
  ToPDF writer;
  EXPECT_THROW(writer.put_image({}, quadrants(), 2, 2), Error);
  EXPECT_THROW(writer.show_page(), Error);
  EXPECT_THROW(writer.done(), Error);
  writer.start_page({0, 0, 10, 10});
  writer.done();
  EXPECT_THROW(writer.start_page({0, 0, 10, 10}), Error);
  EXPECT_THROW(writer.done(), Error);
}

TEST(JpegFrame, ReadsTheFrameHeaderPastOtherSegments) {
  Scratch s;
  const JpegFrame colour = read_jpeg_frame(jpeg(s, "red", "sRGB", 33, 7));
  EXPECT_EQ(colour.width, 33u);
  EXPECT_EQ(colour.height, 7u);
  EXPECT_EQ(colour.components, 3);
  // Fill bytes before a marker, an APP14 "Adobe" segment, then a progressive frame.
  const Bytes adobe_cmyk = {0xFF, 0xD8, 0xFF, 0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2,
                            0xFF, 0xC2, 0x00, 0x14, 8, 0x00, 0x05, 0x00, 0x09, 4};
  const Bytes padded = [&] {
    Bytes b = adobe_cmyk;
    b.resize(b.size() + 12);
    return b;
  }();
  const JpegFrame cmyk = read_jpeg_frame(padded);
  EXPECT_EQ(cmyk.width, 9u);
  EXPECT_EQ(cmyk.height, 5u);
  EXPECT_EQ(cmyk.components, 4);
  EXPECT_TRUE(cmyk.adobe);
  Bytes twelve_bit = padded;
  twelve_bit[23] = 12;
  EXPECT_THROW(read_jpeg_frame(twelve_bit), Error);
}

}  // namespace
}  // namespace qv::pdf
