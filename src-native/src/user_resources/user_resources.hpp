#pragma once
// The user's kept preset libraries: plain files in the flat folder "resources"
// of the application data folder. Every name is checked before it reaches the
// file system, so no name can point outside the folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "lib/file_commands.hpp"
#include "shell/app.hpp"

namespace quillavent_lib::user_resources {

struct UserResourceEntry {
  std::string name;
  std::string path;
  std::uint64_t size = 0;
};

// The name in the quoted form the error text shows ("a\tb" for a tab).
std::string quoted_name(std::string_view name);

std::variant<std::filesystem::path, CommandError> resources_root(quillavent_shell::App& app);
std::variant<std::filesystem::path, CommandError> resource_path(quillavent_shell::App& app, std::string_view name);
// The checks alone, against a given folder; the commands use them through resource_path.
std::variant<std::filesystem::path, CommandError> resource_path_in(const std::filesystem::path& root,
                                                                    std::string_view name);

std::variant<std::string, CommandError> user_resource_path(quillavent_shell::App& app, std::string_view name);
std::variant<std::vector<UserResourceEntry>, CommandError> list_user_resources(quillavent_shell::App& app);
std::variant<std::monostate, CommandError> delete_user_resource(quillavent_shell::App& app, std::string_view name);
std::variant<std::string, CommandError> ensure_resources_directory(quillavent_shell::App& app);

quillavent_shell::Json to_json(const std::vector<UserResourceEntry>& entries);

}  // namespace quillavent_lib::user_resources
