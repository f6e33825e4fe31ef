#include "lib/fonts.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include "shell/files.hpp"

namespace quillavent_lib {
namespace {

constexpr std::uint16_t kFamilyId = 1;
constexpr std::uint16_t kPostScriptId = 6;
constexpr std::uint16_t kTypographicFamilyId = 16;
constexpr std::uint16_t kWindowsUsEnglish = 0x0409;
constexpr std::uint16_t kMacEnglish = 0;

constexpr std::uint16_t kFsSelectionItalic = 1u << 0;
constexpr std::uint16_t kFsSelectionOblique = 1u << 9;

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

constexpr char32_t kReplacement = 0xFFFD;

std::string utf16be_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit = [&](std::size_t i) {
    return static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]));
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
  }
  if (i < bytes.size()) append_utf8(out, kReplacement);  // a lone trailing byte
  return out;
}

// Mac OS Roman, bytes 0x80 to 0xFF.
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
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

std::string mac_roman_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    append_utf8(out, b < 0x80 ? char32_t(b) : char32_t(kMacRoman[b - 0x80]));
  }
  return out;
}

// Lower sorts first: the record a font means for United States English.
int language_rank(const NameRecord& r) {
  if (r.platform == TT_PLATFORM_MICROSOFT && r.language == kWindowsUsEnglish) return 0;
  if (r.platform == TT_PLATFORM_MACINTOSH && r.language == kMacEnglish) return 1;
  return 2;
}

std::vector<std::string> names_with_id(std::span<const NameRecord> records, std::uint16_t name_id) {
  std::vector<std::pair<int, std::string>> found;
  for (const NameRecord& r : records) {
    if (r.name_id != name_id) continue;
    auto text = decode_name(r);
    if (text && !text->empty()) found.emplace_back(language_rank(r), std::move(*text));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  names.reserve(found.size());
  for (auto& [rank, text] : found) names.push_back(std::move(text));
  return names;
}

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

// --- fontconfig ---

struct FcConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct FcStrListDeleter {
  void operator()(FcStrList* l) const { FcStrListDone(l); }
};

// Reads one file into the configuration; false when it is missing, unreadable
// or malformed (a malformed file may still have added what came before the fault).
bool load_config_file(FcConfig* config, const std::string& path) {
  FcChar8* resolved = FcConfigGetFilename(config, reinterpret_cast<const FcChar8*>(path.c_str()));
  if (!resolved) return false;
  const bool ok = FcConfigParseAndLoad(config, resolved, FcTrue);
  FcStrFree(resolved);
  return ok;
}

// --- the folder walk ---

class FolderWalk {
 public:
  // Font files below `folder` (itself included), sorted by name at each level,
  // each folder's sub-folders walked where they sort. A folder reached twice
  // (named twice, or through a symbolic link) is walked once.
  void walk(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (!visited_.emplace(st.st_dev, st.st_ino).second) return;

    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return;
    std::vector<std::pair<std::string, unsigned char>> children;
    while (const dirent* e = ::readdir(dir.get())) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      children.emplace_back(name, e->d_type);
    }
    dir.reset();
    std::sort(children.begin(), children.end());

    const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
    for (auto& [name, type] : children) {
      std::string path = prefix + name;
      if (type == DT_LNK || type == DT_UNKNOWN) type = resolved_type(path);
      if (type == DT_DIR)
        walk(path);
      else if (type == DT_REG && has_font_extension(name))
        files_.push_back(std::move(path));
    }
  }

  std::vector<std::string> take_files() { return std::move(files_); }

 private:
  static unsigned char resolved_type(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return DT_UNKNOWN;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISREG(st.st_mode)) return DT_REG;
    return DT_UNKNOWN;
  }

  std::set<std::pair<dev_t, ino_t>> visited_;
  std::vector<std::string> files_;
};

// --- FreeType ---

struct FtLibrary {
  FT_Library lib = nullptr;
  FtLibrary() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~FtLibrary() {
    if (lib) FT_Done_FreeType(lib);
  }
  FtLibrary(const FtLibrary&) = delete;
  FtLibrary& operator=(const FtLibrary&) = delete;
};

struct FtFaceDeleter {
  void operator()(FT_FaceRec_* f) const { FT_Done_Face(f); }
};
using FtFace = std::unique_ptr<FT_FaceRec_, FtFaceDeleter>;

// A font file that FreeType reads through a small block cache filled with
// pread. FreeType would map the file instead, and unmapping from several
// threads at once makes every core flush its TLB, which costs more than
// parsing the faces; reading it straight through pread costs a system call
// for each of the many small reads FreeType makes.
class FontFile {
 public:
  // Through the non-blocking open: a FIFO named like a font must not stall the listing.
  explicit FontFile(const std::string& path) : fd_(open_font(path)) {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
    size_ = static_cast<unsigned long>(st.st_size);
    stream_.size = size_;
    stream_.descriptor.pointer = this;
    stream_.read = &stream_read;
    readable_ = true;
  }
  ~FontFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  // One face at a time: the faces share the stream, so each must be closed
  // before the next is opened, and all before the file.
  FtFace open_face(FT_Library lib, FT_Long index) {
    if (!readable_) return nullptr;
    stream_.pos = 0;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &stream_;
    FT_Face face = nullptr;
    if (FT_Open_Face(lib, &args, index, &face) != 0) return nullptr;
    return FtFace(face);
  }

 private:
  static constexpr unsigned long kBlock = 16 * 1024;
  static constexpr std::size_t kSlots = 8;  // direct-mapped by block number
  struct Slot {
    unsigned long block = ~0ul;
    unsigned long size = 0;
    std::unique_ptr<unsigned char[]> bytes;
  };

  // A count of 0 asks only whether `offset` can be reached (0 for yes).
  static unsigned long stream_read(FT_Stream stream, unsigned long offset, unsigned char* out, unsigned long count) {
    auto* self = static_cast<FontFile*>(stream->descriptor.pointer);
    if (count == 0) return offset > self->size_ ? 1 : 0;
    return self->read(offset, out, count);
  }

  unsigned long read(unsigned long offset, unsigned char* out, unsigned long count) {
    if (offset >= size_) return 0;
    count = std::min(count, size_ - offset);
    if (count >= kBlock) return pread_all(offset, out, count);
    unsigned long done = 0;
    while (done < count) {
      const unsigned long at = offset + done;
      const Slot* slot = block(at / kBlock);
      const unsigned long within = at % kBlock;
      if (!slot || within >= slot->size) break;
      const unsigned long n = std::min(count - done, slot->size - within);
      std::copy_n(slot->bytes.get() + within, n, out + done);
      done += n;
    }
    return done;
  }

  const Slot* block(unsigned long number) {
    Slot& slot = slots_[number % kSlots];
    if (slot.block == number) return &slot;
    if (!slot.bytes) slot.bytes = std::make_unique<unsigned char[]>(kBlock);
    const unsigned long start = number * kBlock;
    slot.size = pread_all(start, slot.bytes.get(), std::min(kBlock, size_ - start));
    slot.block = slot.size ? number : ~0ul;
    return slot.size ? &slot : nullptr;
  }

  unsigned long pread_all(unsigned long offset, unsigned char* out, unsigned long count) const {
    unsigned long done = 0;
    while (done < count) {
      const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<unsigned long>(n);
    }
    return done;
  }

  static int open_font(const std::string& path) {
    auto opened = quillavent_shell::open_regular_file(path);
    auto* fd = std::get_if<quillavent_shell::UniqueFd>(&opened);
    return fd ? fd->release() : -1;
  }
  int fd_;
  unsigned long size_ = 0;
  FT_StreamRec stream_{};
  std::array<Slot, kSlots> slots_;
  bool readable_ = false;
};

std::vector<NameRecord> name_records(FT_Face face) {
  std::vector<NameRecord> records;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  records.reserve(count);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n{};
    if (FT_Get_Sfnt_Name(face, i, &n) != 0) continue;
    records.push_back({n.platform_id, n.encoding_id, n.language_id, n.name_id,
                       std::string_view(reinterpret_cast<const char*>(n.string), n.string_len)});
  }
  return records;
}

SlantTables slant_tables(FT_Face face) {
  SlantTables t;
  // FreeType marks a font without an OS/2 table with version 0xFFFF and hides it.
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    t.os2_version = os2->version;
    t.fs_selection = os2->fsSelection;
  }
  if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
    t.italic_angle = static_cast<std::int32_t>(post->italicAngle);
  return t;
}

// A face counts only with a family name and a PostScript name.
std::optional<SystemFontEntry> read_face(FT_Face face, const std::string& display_path) {
  const std::vector<NameRecord> records = name_records(face);
  std::vector<std::string> families = family_names(records);
  std::optional<std::string> ps = postscript_name(records);
  if (families.empty() || !ps) return std::nullopt;
  return SystemFontEntry{std::move(families.front()), style_word(slant_tables(face)), std::move(*ps), display_path};
}

void read_font_file(FT_Library lib, const std::string& path, std::vector<SystemFontEntry>& out) {
  FontFile file(path);
  FtFace first = file.open_face(lib, 0);
  if (!first) return;
  const std::string display_path = lossy_utf8(path);
  if (auto e = read_face(first.get(), display_path)) out.push_back(std::move(*e));
  const FT_Long count = first->num_faces;
  first.reset();
  for (FT_Long i = 1; i < count; ++i) {
    if (FtFace face = file.open_face(lib, i))
      if (auto e = read_face(face.get(), display_path)) out.push_back(std::move(*e));
  }
}

// Below this many files per thread, starting a thread costs more than it saves.
constexpr std::size_t kFilesPerThread = 8;

// The faces of the files, in file order. Files are independent, so several
// threads read them, each with a FreeType library of its own (a library must
// not be used from two threads at once).
std::vector<SystemFontEntry> read_font_files(const std::vector<std::string>& files) {
  std::vector<std::vector<SystemFontEntry>> per_file(files.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    FtLibrary ft;
    if (!ft.lib) return;
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) read_font_file(ft.lib, files[i], per_file[i]);
  };
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::clamp<std::size_t>(files.size() / kFilesPerThread, 1, cores);
  {
    std::vector<std::jthread> helpers;
    try {
      for (std::size_t k = 1; k < threads; ++k) helpers.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads only make the scan slower.
    }
    work();
  }
  std::vector<SystemFontEntry> entries;
  for (auto& faces : per_file) std::move(faces.begin(), faces.end(), std::back_inserter(entries));
  return entries;
}

}  // namespace

FontEnv FontEnv::from_process() {
  return {env_value("FONTCONFIG_FILE"), env_value("XDG_CONFIG_HOME"), env_value("HOME")};
}

std::vector<ConfigFile> config_files(const FontEnv& env) {
  if (env.fontconfig_file) return {{*env.fontconfig_file}};
  std::vector<ConfigFile> files;
  std::optional<std::string> user_dir;
  if (env.xdg_config_home)
    user_dir = *env.xdg_config_home;
  else if (env.home)
    user_dir = *env.home + "/.config";
  if (user_dir) files.push_back({*user_dir + "/fontconfig/fonts.conf"});
  files.push_back({"/etc/fonts/local.conf", user_dir.has_value()});
  files.push_back({"/etc/fonts/fonts.conf"});
  return files;
}

std::vector<std::string> configured_font_folders(const FontEnv& env) {
  const std::unique_ptr<FcConfig, FcConfigDeleter> config(FcConfigCreate());
  if (!config) return {};
  bool previous_ok = false;
  for (const ConfigFile& file : config_files(env)) {
    if (file.only_if_previous_failed && previous_ok) continue;
    previous_ok = load_config_file(config.get(), file.path);
  }
  std::vector<std::string> folders;
  const std::unique_ptr<FcStrList, FcStrListDeleter> list(FcConfigGetFontDirs(config.get()));
  if (!list) return folders;
  while (const FcChar8* dir = FcStrListNext(list.get())) folders.emplace_back(reinterpret_cast<const char*>(dir));
  return folders;
}

bool has_font_extension(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = file_name.substr(dot + 1);
  constexpr std::array<std::string_view, 8> kExtensions{"ttf", "ttc", "otf", "otc", "TTF", "TTC", "OTF", "OTC"};
  return std::find(kExtensions.begin(), kExtensions.end(), ext) != kExtensions.end();
}

std::optional<std::string> decode_name(const NameRecord& r) {
  switch (r.platform) {
    case TT_PLATFORM_APPLE_UNICODE:
      return utf16be_to_utf8(r.bytes);
    case TT_PLATFORM_MICROSOFT:
      if (r.encoding == TT_MS_ID_SYMBOL_CS || r.encoding == TT_MS_ID_UNICODE_CS || r.encoding == TT_MS_ID_UCS_4)
        return utf16be_to_utf8(r.bytes);
      return std::nullopt;
    case TT_PLATFORM_MACINTOSH:
      if (r.encoding == TT_MAC_ID_ROMAN) return mac_roman_to_utf8(r.bytes);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::vector<std::string> family_names(std::span<const NameRecord> records) {
  std::vector<std::string> names = names_with_id(records, kTypographicFamilyId);
  if (names.empty()) names = names_with_id(records, kFamilyId);
  return names;
}

std::optional<std::string> postscript_name(std::span<const NameRecord> records) {
  std::vector<std::string> names = names_with_id(records, kPostScriptId);
  if (names.empty()) return std::nullopt;
  return std::move(names.front());
}

std::string style_word(const SlantTables& t) {
  const std::uint16_t flags = t.os2_version ? t.fs_selection : 0;
  if (flags & kFsSelectionItalic) return "Italic";
  if (t.os2_version && *t.os2_version >= 4 && (flags & kFsSelectionOblique)) return "Oblique";
  if (t.italic_angle != 0) return "Italic";
  return "Regular";
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The continuation count and the range the first continuation must fall in
    // (narrower after E0, ED, F0 and F4: no overlong forms, surrogates or
    // code points past U+10FFFF).
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      append_utf8(out, kReplacement);
      ++i;
      continue;
    }
    int got = 0;
    while (got < need && i + 1 + got < s.size()) {
      const auto c = static_cast<unsigned char>(s[i + 1 + got]);
      if (c < (got == 0 ? lo : 0x80) || c > (got == 0 ? hi : 0xBF)) break;
      ++got;
    }
    if (got == need)
      out.append(s.substr(i, need + 1));
    else
      append_utf8(out, kReplacement);
    i += 1 + got;
  }
  return out;
}

std::vector<SystemFontEntry> list_system_fonts() {
  FolderWalk walk;
  for (const std::string& folder : configured_font_folders(FontEnv::from_process())) walk.walk(folder);
  return read_font_files(walk.take_files());
}

quillavent_shell::Json font_entries_json(const std::vector<SystemFontEntry>& entries) {
  auto out = quillavent_shell::Json::array();
  for (const SystemFontEntry& e : entries)
    out.push_back({{"family", e.family}, {"style", e.style}, {"postscript_name", e.postscript_name}, {"path", e.path}});
  return out;
}

}  // namespace quillavent_lib
