#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_table.hpp"
#include "context/records.hpp"

namespace quillavent_context {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release, build;
  // Throws std::invalid_argument for text that is not major.minor.patch[-pre][+build].
  static SemVer parse(std::string_view text);
  std::string to_string() const;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string internal_name;
};

struct Configuration {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowRecord> windows;
  std::optional<std::string> content_security_policy;
  bool freeze_prototype = false;
  bool local_file_protocol = false;
  std::vector<std::string> local_file_scope;
  std::string web_root;
  std::vector<std::string> icons;
};

struct ScopeEntry {
  std::string path;  // glob; "**" is any depth; "$FONT" and "$HOME" are base folders
};

struct Capability {
  std::string window;  // the one window label the grants apply to
  bool local_only = true;
  struct Grant {
    std::string service, operation;
    int scope = 0;
  };
  std::vector<Grant> grants;
  struct Scope {
    int number = 0;
    std::vector<ScopeEntry> allow, deny;
  };
  std::vector<Scope> scopes;

  bool grants_operation(std::string_view service, std::string_view operation) const;
  // Allowed patterns of every grant of that operation that carries a scope.
  std::vector<ScopeEntry> allowed_scope(std::string_view service, std::string_view operation) const;
  std::size_t operation_count() const;  // distinct granted operations
};

struct Icon {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// The asset provider: files by key from the embedded table.
class AssetProvider {
 public:
  explicit AssetProvider(AssetTable table) : table_(std::move(table)) {}
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const { return table_.get(key); }
  const std::vector<AssetTable::Record>& iter() const { return table_.records(); }
  // The page script hashes; the per-page map is empty, so every page has the same.
  std::vector<std::string_view> csp_hashes(std::string_view /*page*/) const { return table_.script_hashes(); }
  const AssetTable& table() const { return table_; }

 private:
  AssetTable table_;
};

struct AppContext {
  Configuration config;
  AssetProvider assets;
  Icon default_window_icon;
  PackageInfo package;
  std::string messaging_pattern;
  Capability capability;
  std::vector<std::string> bridge_scripts;
};

// Assembles the context from the generated constants and the asset table.
AppContext build_context(AssetTable table);
AppContext build_context(AssetTable table, const GeneratedConfig& config);

// The application data folder: $XDG_DATA_HOME/<identifier>, or
// ~/.local/share/<identifier> when the variable is unset or empty.
std::filesystem::path app_data_dir(std::string_view identifier);

// The embedded asset blob linked into the executable.
std::span<const std::uint8_t> embedded_asset_blob();

}  // namespace quillavent_context
