#pragma once
// Sidebar plugins: one folder per plugin in the "plugins" folder of the
// application data folder, each with its manifest "plugin.json". Discovery
// validates each folder and confines its entry page and icon to it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "lib/file_commands.hpp"
#include "shell/app.hpp"

namespace quillavent_lib::sidebar_plugins {

struct DiscoveredSidebarPlugin {
  std::string id, name, version, entry_path, icon_path;
  std::uint32_t width = 0, height = 0;
  bool themed = false;
};

std::variant<std::filesystem::path, CommandError> plugins_root(quillavent_shell::App& app);
std::variant<std::string, CommandError> ensure_plugins_directory(quillavent_shell::App& app);

// Discovery over a given folder with a given application version; the command
// below runs it on the application's own. Skipped folders are reported on
// standard error, one line each.
std::variant<std::vector<DiscoveredSidebarPlugin>, CommandError> discover_in(const std::filesystem::path& folder,
                                                                             const std::string& app_version);
std::variant<quillavent_shell::Json, CommandError> discover_sidebar_plugins_command(quillavent_shell::App& app);

std::variant<std::filesystem::path, CommandError> resolve_plugin_file(const std::filesystem::path& plugin_folder,
                                                                      std::string_view relative_path);

// The bytes of one file of an installed plugin, named by its absolute path as
// the page builds it from discovery's paths. The path must lie in a plugin
// folder (a real folder directly inside the plugins folder, as discovery lists
// them) and reach the file without passing a link: a plugin is untrusted code,
// and a link in its folder must not hand it any other file. What is read is
// what was opened, one component at a time from the plugins folder.
std::variant<quillavent_shell::Bytes, CommandError> read_plugin_file_in(const std::filesystem::path& plugins_folder,
                                                                        std::string_view path);
std::variant<quillavent_shell::Bytes, CommandError> read_plugin_file(quillavent_shell::App& app, std::string_view path);

std::vector<std::uint32_t> version_tuple(std::string_view version);
bool version_at_least(std::string_view current, std::string_view required);

quillavent_shell::Json to_json(const std::vector<DiscoveredSidebarPlugin>& plugins);

}  // namespace quillavent_lib::sidebar_plugins
