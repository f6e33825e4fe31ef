// The font-name reader against FreeType's answers for the same real files, font
// detection beside the preset libraries that start alike, and broken fonts.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "codecs/format_detect.hpp"
#include "core/error.hpp"
#include "fonts/sfnt_names.hpp"
#include "presets_fixtures.hpp"
#include "test_support.hpp"

namespace qv::fonts {
namespace {

using test::Fixture;

Bytes read_font(const std::string& name) {
  std::ifstream in(std::filesystem::path(QV_TESTDATA_DIR) / "fonts" / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::uint32_t get_u32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}

// The byte position of a table's record in the directory at `dir`.
std::size_t table_record(const Bytes& b, std::size_t dir, const char* tag) {
  const std::size_t count = b.at(dir + 4) << 8 | b.at(dir + 5);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = dir + 12 + i * 16;
    if (std::equal(tag, tag + 4, b.begin() + static_cast<std::ptrdiff_t>(rec))) return rec;
  }
  ADD_FAILURE() << "no " << tag << " table";
  return 0;
}

std::string message_of(const Bytes& bytes) {
  return test::error_of([](const Bytes& b) { return read_font_faces(b); }, bytes);
}

struct FreeType {
  FT_Library lib = nullptr;
  FreeType() { EXPECT_EQ(FT_Init_FreeType(&lib), 0); }
  ~FreeType() { FT_Done_FreeType(lib); }
};

struct FaceDeleter {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

TEST(FontNames, EveryFaceAgreesWithFreeType) {
  FreeType ft;
  struct Case {
    const char* file;
    std::size_t faces;
    bool cff;
  } cases[] = {
      {"DejaVuSansMono-Oblique.ttf", 1, false},
      {"LobsterTwo-Italic.otf", 1, true},
      {"wqy-microhei.ttc", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = read_font(c.file);
    ASSERT_FALSE(bytes.empty());
    const std::vector<FontFace> faces = read_font_faces(bytes);
    ASSERT_EQ(faces.size(), c.faces);
    for (std::size_t i = 0; i < faces.size(); ++i) {
      FT_Face raw = nullptr;
      ASSERT_EQ(FT_New_Memory_Face(ft.lib, bytes.data(), static_cast<FT_Long>(bytes.size()), static_cast<FT_Long>(i), &raw), 0);
      FacePtr face(raw);
      EXPECT_EQ(static_cast<std::size_t>(face->num_faces), c.faces);
      const FontFace& ours = faces[i];
      EXPECT_EQ(ours.face_index, i);
      EXPECT_EQ(ours.family, face->family_name);
      EXPECT_EQ(ours.style, face->style_name);
      const char* ps = FT_Get_Postscript_Name(face.get());
      ASSERT_NE(ps, nullptr);
      EXPECT_EQ(ours.postscript_name, ps);
      EXPECT_EQ(ours.italic, (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0);
      const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_OS2));
      ASSERT_NE(os2, nullptr);
      EXPECT_EQ(ours.weight, os2->usWeightClass);
      EXPECT_EQ(ours.cff, c.cff);
      EXPECT_FALSE(ours.full_name.empty());
    }
  }
}

TEST(FontNames, FontsAreToldApartFromLibrariesThatStartAlike) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<std::string> id;
  } cases[] = {
      {"TrueType", read_font("DejaVuSansMono-Oblique.ttf"), "otf"},
      {"OpenType CFF", read_font("LobsterTwo-Italic.otf"), "otf"},
      {"collection", read_font("wqy-microhei.ttc"), "otf"},
      {"Apple TrueType signature", Fixture().ascii("true").zeros(8), "otf"},
      {"real swatch library (00 01)", test::read_testdata("swatches-arne-16.aco"), "aco"},
      {"real brush library", test::read_testdata("brushes-simple.abr"), "abr"},
      {"empty swatch library", Fixture().u16(1).u16(0), "aco"},
      // 00 01 00 00 and a count of three, but the "tags" are not text.
      {"swatch bytes that could be a directory", Fixture().u16(1).u16(0).u16(3).zeros(6).zeros(48), "aco"},
      {"brush library of version 1", Fixture().u16(1).u16(1).u16(2).u32(40).zeros(40), "abr"},
      {"directory past the end", Fixture().u32(0x00010000).u16(4).zeros(6).ascii("name").zeros(12), "aco"},
      {"table before the directory", Fixture().u32(0x00010000).u16(1).zeros(6).ascii("name").u32(0).u32(4).u32(4), "aco"},
      {"font cut short after its directory", Fixture().u32(0x00010000).u16(1).zeros(6).ascii("name").u32(0).u32(500).u32(4), "otf"},
      {"real TrueType cut in half", [] {
         Bytes b = read_font("DejaVuSansMono-Oblique.ttf");
         b.resize(b.size() / 2);
         return b;
       }(), "otf"},
  };
  for (const Case& c : cases) EXPECT_EQ(codecs::detect_format(c.bytes), c.id) << c.what;
}

TEST(FontNames, BrokenFontsFailWithASentence) {
  const Bytes ttf = read_font("DejaVuSansMono-Oblique.ttf");
  const Bytes ttc = read_font("wqy-microhei.ttc");

  Bytes far_name = ttf;
  put_u32(far_name, table_record(far_name, 0, "name") + 8, 0xFFFFFF00);
  Bytes long_name = ttf;
  put_u32(long_name, table_record(long_name, 0, "name") + 12, 0x7FFFFFFF);
  Bytes huge_collection = ttc;
  put_u32(huge_collection, 8, 0x7FFFFFFF);
  Bytes empty_collection = ttc;
  put_u32(empty_collection, 8, 0);
  Bytes stray_face = ttc;
  put_u32(stray_face, 16, static_cast<std::uint32_t>(ttc.size() - 4));
  Bytes nested = ttc;
  put_u32(nested, 16, 0);  // the second face points at the collection header
  Bytes repeated_face = ttc;
  put_u32(repeated_face, 16, get_u32(ttc, 12));  // the second face's directory is the first's
  Bytes overlapping_face = ttc;
  {
    // The earlier directory claims records that run into the later one.
    const std::size_t first = std::min(get_u32(ttc, 12), get_u32(ttc, 16));
    const std::size_t second = std::max(get_u32(ttc, 12), get_u32(ttc, 16));
    const std::size_t records = (second - first - 12) / 16 + 1;
    overlapping_face.at(first + 4) = static_cast<std::uint8_t>(records >> 8);
    overlapping_face.at(first + 5) = static_cast<std::uint8_t>(records);
  }
  Bytes cut_names = ttf;
  {
    // A naming table that claims more records than it holds.
    const std::size_t rec = table_record(cut_names, 0, "name");
    const std::size_t at = get_u32(cut_names, rec + 8);
    cut_names.at(at + 2) = 0xFF;
    cut_names.at(at + 3) = 0xFF;
  }
  Bytes half(ttf.begin(), ttf.begin() + static_cast<std::ptrdiff_t>(ttf.size() / 2));

  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"name table offset far away", far_name, "The font's “name” table lies outside the file."},
      {"name table too long", long_name, "The font's “name” table lies outside the file."},
      {"cut in half", half, "The font's “name” table lies outside the file."},
      {"naming records past the table", cut_names, "The font's naming table is cut short."},
      {"collection of 2^31 faces", huge_collection,
       "The font collection declares 2147483647 faces, more than its 5177387 bytes can hold."},
      {"collection of no faces", empty_collection, "The font collection holds no faces."},
      {"face offset at the end", stray_face, "Face 2 of the font collection lies outside the file."},
      {"face that is a collection", nested, "Face 2 of the font collection is not a font."},
      {"face repeated", repeated_face, "Face 2 of the font collection shares its table directory with face 1."},
      {"faces overlapping", overlapping_face, "Face 2 of the font collection shares its table directory with face 1."},
      {"directory only", Fixture().u32(0x00010000).u16(300).zeros(6),
       "The font's table directory runs past the end of the file."},
      {"no naming table", Fixture().ascii("OTTO").u16(1).zeros(6).ascii("head").zeros(12),
       "The font has no naming table."},
      {"three bytes", Fixture().ascii("OTT"), "The file is too short to be a font."},
      {"short collection header", Fixture().ascii("ttcf").u16(1), "The font collection's header is cut short."},
      {"not a font", Fixture().ascii("8BPS").zeros(20), "This is not a font file."},
  };
  for (const Case& c : cases) EXPECT_EQ(message_of(c.bytes), c.message) << c.what;
}

// Faces of a collection may share a naming table, but not so many that a
// small file makes the reader go through one large table over and over.
TEST(FontNames, ACollectionSharingOneNamingTableIsBounded) {
  const auto collection = [](std::uint32_t faces) {
    constexpr std::uint16_t kRecords = 200;
    const std::uint32_t directories = 12 + 4 * faces;
    const std::uint32_t names = directories + 28 * faces;
    const std::uint32_t name_length = 6 + 12 * kRecords + 2;
    Fixture f;
    f.ascii("ttcf").u32(0x00010000).u32(faces);
    for (std::uint32_t i = 0; i < faces; ++i) f.u32(directories + 28 * i);
    for (std::uint32_t i = 0; i < faces; ++i) f.u32(0x00010000).u16(1).zeros(6).ascii("name").u32(0).u32(names).u32(name_length);
    f.u16(0).u16(kRecords).u16(6 + 12 * kRecords);
    for (std::uint16_t r = 0; r < kRecords; ++r) f.u16(3).u16(1).u16(0x0409).u16(r == 0 ? 1 : 300).u16(2).u16(0);
    return f.u16('F').bytes();
  };
  const auto few = read_font_faces(collection(4));
  ASSERT_EQ(few.size(), 4u);
  EXPECT_EQ(few[3].family, "F");
  EXPECT_EQ(message_of(collection(64)), "The font collection's faces name more than its bytes can hold.");
}

// A font with only the names the registry needs: one naming table whose
// records are given as (platform, encoding, language, id, text bytes).
struct NameRecord {
  std::uint16_t platform, encoding, language, id;
  Bytes text;
};

Bytes font_with_names(const std::vector<NameRecord>& records) {
  Fixture storage;
  Fixture table;
  table.u16(0).u16(static_cast<std::uint16_t>(records.size())).u16(static_cast<std::uint16_t>(6 + 12 * records.size()));
  for (const NameRecord& r : records) {
    table.u16(r.platform).u16(r.encoding).u16(r.language).u16(r.id);
    table.u16(static_cast<std::uint16_t>(r.text.size())).u16(static_cast<std::uint16_t>(storage.size()));
    storage.raw(r.text);
  }
  table.raw(storage.bytes());
  return Fixture().u32(0x00010000).u16(1).zeros(6).ascii("name").u32(0).u32(28).u32(static_cast<std::uint32_t>(table.size()))
      .raw(table.bytes());
}

Bytes utf16(std::u16string_view s) {
  Bytes b;
  for (char16_t c : s) b.insert(b.end(), {static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
  return b;
}

TEST(FontNames, TheBestRecordOfEachNameIsTaken) {
  const Bytes font = font_with_names({
      {1, 0, 0, 1, {'M', 'a', 'c', 0x8E}},      // Mac Roman: é
      {3, 1, 0x0407, 1, utf16(u"Deutsch")},     // Windows German
      {3, 1, 0x0409, 1, utf16(u"Winner")},      // Windows US English
      {3, 1, 0x0409, 2, utf16(u"")},            // empty: the Mac one serves
      {1, 0, 0, 2, {'B', 'o', 'l', 'd'}},
      {3, 1, 0x0409, 16, utf16(u"Typo \U0001F600")},
      {3, 1, 0x0409, 6, {0x00, 'P', 0x00}},     // odd length: the last byte is dropped
      {3, 1, 0x0409, 4, utf16(u"Full")},
  });
  const auto faces = read_font_faces(font);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].family, "Typo \xF0\x9F\x98\x80");
  EXPECT_EQ(faces[0].style, "Bold");
  EXPECT_EQ(faces[0].postscript_name, "P");
  EXPECT_EQ(faces[0].full_name, "Full");
  EXPECT_EQ(faces[0].weight, 400);

  // Without a typographic family, the family's own records are ranked.
  EXPECT_EQ(read_font_faces(font_with_names({{1, 0, 0, 1, {'M', 'a', 'c'}},
                                             {3, 1, 0x0407, 1, utf16(u"Deutsch")},
                                             {3, 1, 0x0409, 1, utf16(u"Winner")}}))[0].family,
            "Winner");
  const auto mac_only = read_font_faces(font_with_names({{1, 0, 0, 1, {'C', 'a', 'f', 0x8E}}}));
  EXPECT_EQ(mac_only[0].family, "Caf\xC3\xA9");
  EXPECT_EQ(message_of(font_with_names({{3, 1, 0x0409, 2, utf16(u"Regular")}})), "The font names no family.");
}

}  // namespace
}  // namespace qv::fonts
