#pragma once
// Literal records the build generates from app-config.json and the capability
// file, so that the configuration is compiled in and nothing is read at start-up.
#include <cstdint>
#include <span>
#include <string_view>

namespace quillavent_context {

struct WindowRecord {
  std::string_view label;
  bool create_at_start;
  std::string_view start_page;
  bool file_drop_events;
  bool centered;
  int width, height;
  int min_width, min_height;
  int max_width, max_height;  // 0: no limit
  bool resizable, maximizable, minimizable, closable;
  std::string_view title;
  bool fullscreen, focused, focusable, transparent, maximized, visible, decorations;
  bool always_below, always_on_top, all_workspaces, content_protected, skip_taskbar, shadow;
  bool private_browsing, zoom_hotkeys, browser_extensions, secure_scheme_addresses;
  bool developer_tools, scripts_disabled, autofill;
};

struct GrantRecord {
  std::string_view service;
  std::string_view operation;
  int scope;  // 0: none; otherwise the number of a scope record
};

struct ScopePatternRecord {
  int scope;
  std::string_view path;
  bool allow;
};

struct GeneratedConfig {
  std::string_view product_name, version, identifier;
  std::string_view package_name, authors, description, internal_name;
  std::span<const WindowRecord> windows;
  std::string_view content_security_policy;  // empty: none
  bool freeze_prototype;
  bool local_file_protocol;
  std::string_view messaging_pattern;
  bool global_bridge;
  std::string_view web_root;
  std::span<const std::string_view> icons;
  std::string_view capability_window;
  std::string_view capability_content;
  std::span<const GrantRecord> grants;
  std::span<const ScopePatternRecord> scope_patterns;
  int icon_width, icon_height;
  std::span<const std::uint8_t> icon_rgba;
  std::span<const std::string_view> bridge_scripts;  // core, clipboard, dialog, fs, opener, store
};

// Defined in the generated source.
const GeneratedConfig& generated_config();

}  // namespace quillavent_context
