#pragma once
// The installed font faces, found through the fontconfig configuration and read
// with FreeType on every call; nothing is cached between calls.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/types.hpp"

namespace quillavent_lib {

struct SystemFontEntry {
  std::string family;
  std::string style;  // "Regular", "Italic" or "Oblique"
  std::string postscript_name;
  std::string path;  // UTF-8, invalid sequences replaced by U+FFFD
};

// Every face of every font file in the configured folders, in load order.
std::vector<SystemFontEntry> list_system_fonts();

// The page's form: an array of {"family", "style", "postscript_name", "path"}.
quillavent_shell::Json font_entries_json(const std::vector<SystemFontEntry>& entries);

// --- The pieces the listing is made of ---

// The variables that choose the configuration; empty values count as unset.
struct FontEnv {
  std::optional<std::string> fontconfig_file;
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> home;
  static FontEnv from_process();
};

struct ConfigFile {
  std::string path;
  // Read only when the file before it could not be read.
  bool only_if_previous_failed = false;
};

// The configuration files to read, in order.
std::vector<ConfigFile> config_files(const FontEnv& env);

// The font folders the configuration names, in its order (a folder named twice
// sits where it was last named; sub-folders are not included, the scan walks
// them). Tilde folders follow the process's HOME and are skipped without one.
std::vector<std::string> configured_font_folders(const FontEnv& env);

// "ttf", "ttc", "otf" or "otc", all lower or all upper case, nothing else.
bool has_font_extension(std::string_view file_name);

// One record of a font's naming table, its string still encoded.
struct NameRecord {
  std::uint16_t platform = 0;
  std::uint16_t encoding = 0;
  std::uint16_t language = 0;
  std::uint16_t name_id = 0;
  std::string_view bytes;
};

// The text of a record in a Unicode or Mac Roman encoding; none for the others.
std::optional<std::string> decode_name(const NameRecord& record);

// Typographic family names (ID 16) when there are any, else family names
// (ID 1), United States English first, otherwise in table order.
std::vector<std::string> family_names(std::span<const NameRecord> records);

// The PostScript name (ID 6), United States English preferred.
std::optional<std::string> postscript_name(std::span<const NameRecord> records);

// What the OS/2 and post tables say about slant.
struct SlantTables {
  std::optional<std::uint16_t> os2_version;  // none without an OS/2 table
  std::uint16_t fs_selection = 0;
  std::int32_t italic_angle = 0;  // 16.16 fixed point
};
std::string style_word(const SlantTables& tables);

// The bytes as UTF-8, each maximal invalid sequence replaced by one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace quillavent_lib
