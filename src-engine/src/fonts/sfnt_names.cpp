#include "fonts/sfnt_names.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "bytes/text.hpp"
#include "core/error.hpp"

namespace qv::fonts {
namespace {

constexpr std::uint32_t tag(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

constexpr std::uint32_t kTrueType = 0x00010000;
constexpr std::uint32_t kOtto = tag("OTTO");
constexpr std::uint32_t kAppleTrue = tag("true");
constexpr std::uint32_t kCollection = tag("ttcf");
constexpr std::size_t kOffsetTableSize = 12;
constexpr std::size_t kTableRecordSize = 16;
constexpr std::size_t kCollectionHeaderSize = 12;
constexpr std::size_t kNameRecordSize = 12;

// The name ids the registry lists.
constexpr std::uint16_t kFamily = 1;
constexpr std::uint16_t kSubfamily = 2;
constexpr std::uint16_t kFullName = 4;
constexpr std::uint16_t kPostScript = 6;
constexpr std::uint16_t kTypographicFamily = 16;
constexpr std::uint16_t kTypographicSubfamily = 17;

// Mac Roman 0x80-0xFF; the lower half is ASCII.
constexpr std::array<char16_t, 128> kMacRoman{
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

bool printable_tag(std::uint32_t t) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<std::uint8_t>(t >> shift);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

std::string tag_text(std::uint32_t t) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(t >> shift);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// One font's table directory at `at`, checked against the data.
class Directory {
 public:
  Directory(std::span<const std::uint8_t> data, std::size_t at) : data_(data) {
    if (data.size() < at || data.size() - at < kOffsetTableSize)
      throw Error("The font's table directory runs past the end of the file.");
    version_ = u32_at(data, at);
    count_ = u16_at(data, at + 4);
    records_ = at + kOffsetTableSize;
    if ((data.size() - records_) / kTableRecordSize < count_)
      throw Error("The font's table directory runs past the end of the file.");
  }

  std::uint32_t version() const { return version_; }
  // Where the directory's records end.
  std::size_t end() const { return records_ + count_ * kTableRecordSize; }

  // The table's bytes; nothing when the font has no such table. A table that
  // reaches outside the file fails, naming the table.
  std::optional<std::span<const std::uint8_t>> find(std::uint32_t wanted) const {
    for (std::size_t i = 0; i < count_; ++i) {
      const std::size_t rec = records_ + i * kTableRecordSize;
      if (u32_at(data_, rec) != wanted) continue;
      const std::size_t offset = u32_at(data_, rec + 8);
      const std::size_t length = u32_at(data_, rec + 12);
      if (offset > data_.size() || length > data_.size() - offset)
        throw Error("The font's “" + tag_text(wanted) + "” table lies outside the file.");
      return data_.subspan(offset, length);
    }
    return std::nullopt;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::uint32_t version_ = 0;
  std::size_t count_ = 0;
  std::size_t records_ = 0;
};

bool is_font_version(std::uint32_t v) { return v == kTrueType || v == kOtto || v == kAppleTrue; }

std::string decode_utf16be(std::span<const std::uint8_t> s) {
  std::u16string units;
  units.reserve(s.size() / 2);
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) units.push_back(static_cast<char16_t>(u16_at(s, i)));
  return text::utf16_to_utf8(units);
}

std::string decode_mac_roman(std::span<const std::uint8_t> s) {
  std::u16string units;
  units.reserve(s.size());
  for (std::uint8_t c : s) units.push_back(c < 0x80 ? char16_t{c} : kMacRoman[c - 0x80]);
  return text::utf16_to_utf8(units);
}

bool windows_unicode(std::uint16_t encoding) { return encoding == 0 || encoding == 1 || encoding == 10; }

// Which record of a name id to take: Windows US English first, then another
// English, then Mac Roman English, then Unicode, then any Windows or Mac text.
int preference(std::uint16_t platform, std::uint16_t encoding, std::uint16_t language) {
  if (platform == 3 && windows_unicode(encoding)) {
    if (language == 0x0409) return 6;
    return (language & 0x3FF) == 0x09 ? 5 : 2;
  }
  if (platform == 1 && encoding == 0) return language == 0 ? 4 : 1;
  if (platform == 0) return 3;
  return 0;
}

struct Names {
  std::span<const std::uint8_t> table;
  std::size_t count = 0;
  std::size_t storage = 0;

  explicit Names(std::span<const std::uint8_t> t) : table(t) {
    if (t.size() < 6) throw Error("The font's naming table is cut short.");
    count = u16_at(t, 2);
    storage = u16_at(t, 4);
    if ((t.size() - 6) / kNameRecordSize < count) throw Error("The font's naming table is cut short.");
  }

  // The best record of the id whose text lies inside the table; empty texts
  // count as missing.
  std::string get(std::uint16_t id) const {
    int best = 0;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t rec = 6 + i * kNameRecordSize;
      if (u16_at(table, rec + 6) != id) continue;
      const std::uint16_t platform = u16_at(table, rec);
      const std::uint16_t encoding = u16_at(table, rec + 2);
      const int score = preference(platform, encoding, u16_at(table, rec + 4));
      if (score <= best) continue;
      const std::size_t length = u16_at(table, rec + 8);
      const std::size_t at = storage + u16_at(table, rec + 10);
      if (at > table.size() || length > table.size() - at) continue;
      const auto raw = table.subspan(at, length);
      std::string decoded = platform == 1 ? decode_mac_roman(raw) : decode_utf16be(raw);
      if (decoded.empty()) continue;
      best = score;
      text = std::move(decoded);
    }
    return text;
  }
};

// What reading a collection's faces may cost, in bytes read and written. Faces
// may share tables, so a small file could otherwise make each of many faces
// read one large naming table again; no real collection comes near this.
class Budget {
 public:
  explicit Budget(std::size_t file_size) : left_(file_size * 16) {}
  void charge(std::size_t bytes) {
    if (bytes > left_) throw Error("The font collection's faces name more than its bytes can hold.");
    left_ -= bytes;
  }

 private:
  std::size_t left_;
};

FontFace read_face(std::span<const std::uint8_t> data, std::size_t at, std::uint32_t index, Budget* budget) {
  const Directory dir(data, at);
  FontFace face;
  face.face_index = index;
  face.cff = dir.version() == kOtto;

  const auto name_table = dir.find(tag("name"));
  if (!name_table) throw Error("The font has no naming table.");
  const Names names(*name_table);
  if (budget) budget->charge(names.count * kNameRecordSize);
  face.family = names.get(kTypographicFamily);
  if (face.family.empty()) face.family = names.get(kFamily);
  face.style = names.get(kTypographicSubfamily);
  if (face.style.empty()) face.style = names.get(kSubfamily);
  face.full_name = names.get(kFullName);
  face.postscript_name = names.get(kPostScript);
  if (face.family.empty()) throw Error("The font names no family.");
  if (budget)
    budget->charge(face.family.size() + face.style.size() + face.full_name.size() + face.postscript_name.size());

  if (const auto os2 = dir.find(tag("OS/2")); os2 && os2->size() >= 64) {
    face.weight = u16_at(*os2, 4);
    const std::uint16_t selection = u16_at(*os2, 62);
    face.italic = (selection & 0x0001) != 0 || (selection & 0x0200) != 0;
  } else if (const auto head = dir.find(tag("head")); head && head->size() >= 46) {
    const std::uint16_t mac_style = u16_at(*head, 44);
    face.italic = (mac_style & 0x0002) != 0;
    if (mac_style & 0x0001) face.weight = 700;
  }
  return face;
}

}  // namespace

bool is_font_file(std::span<const std::uint8_t> b) {
  if (b.size() < 4) return false;
  const std::uint32_t version = u32_at(b, 0);
  if (version == kOtto || version == kAppleTrue || version == kCollection) return true;
  if (version != kTrueType || b.size() < kOffsetTableSize) return false;
  const std::size_t count = u16_at(b, 4);
  if (count == 0 || (b.size() - kOffsetTableSize) / kTableRecordSize < count) return false;
  const std::size_t directory_end = kOffsetTableSize + count * kTableRecordSize;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = kOffsetTableSize + i * kTableRecordSize;
    // Tables past the end still count: a font cut short is a font, and its
    // reader says what is missing.
    if (!printable_tag(u32_at(b, rec)) || u32_at(b, rec + 8) < directory_end) return false;
  }
  return true;
}

std::vector<FontFace> read_font_faces(std::span<const std::uint8_t> b) {
  if (b.size() < 4) throw Error("The file is too short to be a font.");
  std::vector<FontFace> faces;
  if (u32_at(b, 0) != kCollection) {
    if (!is_font_version(u32_at(b, 0))) throw Error("This is not a font file.");
    faces.push_back(read_face(b, 0, 0, nullptr));
    return faces;
  }
  if (b.size() < kCollectionHeaderSize) throw Error("The font collection's header is cut short.");
  const std::size_t count = u32_at(b, 8);
  if (count == 0) throw Error("The font collection holds no faces.");
  // Each face needs its 4-byte offset and a 12-byte table directory.
  if ((b.size() - kCollectionHeaderSize) / (4 + kOffsetTableSize) < count)
    throw Error("The font collection declares " + std::to_string(count) + " faces, more than its " +
                std::to_string(b.size()) + " bytes can hold.");
  // Each face has a table directory of its own.
  std::vector<std::pair<std::size_t, std::size_t>> starts;  // (offset, face)
  starts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = u32_at(b, kCollectionHeaderSize + i * 4);
    if (at > b.size() || b.size() - at < kOffsetTableSize)
      throw Error("Face " + std::to_string(i + 1) + " of the font collection lies outside the file.");
    if (!is_font_version(u32_at(b, at)))
      throw Error("Face " + std::to_string(i + 1) + " of the font collection is not a font.");
    starts.emplace_back(at, i);
  }
  std::sort(starts.begin(), starts.end());
  for (std::size_t k = 1; k < starts.size(); ++k) {
    if (Directory(b, starts[k - 1].first).end() <= starts[k].first) continue;
    const auto [earlier, later] = std::minmax(starts[k - 1].second, starts[k].second);
    throw Error("Face " + std::to_string(later + 1) + " of the font collection shares its table directory with face " +
                std::to_string(earlier + 1) + ".");
  }
  Budget budget(b.size());
  faces.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    faces.push_back(read_face(b, u32_at(b, kCollectionHeaderSize + i * 4), static_cast<std::uint32_t>(i), &budget));
  return faces;
}

void to_json(Json& j, const FontFace& face) {
  j = Json{{"faceIndex", face.face_index}, {"family", face.family},   {"style", face.style},
           {"fullName", face.full_name},   {"postscriptName", face.postscript_name},
           {"weight", face.weight},        {"italic", face.italic},   {"cff", face.cff}};
}

}  // namespace qv::fonts
