#pragma once
// The three dialog commands and the remembered folders kept under the key
// "filesystem" of "settings.json".
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace quillavent_lib {

// The remembered folder for a key, when it is text naming an existing folder.
std::optional<std::string> stored_directory(quillavent_shell::App& app, std::string_view key);

// Remembers a folder under a key in one read-change-write of "filesystem" and
// saves at once. Answers the error text on failure.
std::optional<std::string> persist_directory(quillavent_shell::App& app, std::string_view key,
                                             const std::string& folder);

// XDG_PICTURES_DIR, then $HOME/Pictures, then $HOME, then "/": the first
// existing folder.
std::string default_open_directory();

quillavent_shell::OpenDialogOptions apply_open_dialog_filters(quillavent_shell::OpenDialogOptions options,
                                                              bool images_only);

// The filter a save dialog gets from its default name: the extension upper-cased
// as the name and lower-cased as the pattern; none without an extension.
std::optional<quillavent_shell::FileFilter> save_filter_for(std::string_view default_name);

// The task bodies; each answers the invocation when its dialog has answered.
void open_files(quillavent_shell::App& app, quillavent_shell::Invocation& call);
void pick_save_path(quillavent_shell::App& app, quillavent_shell::Invocation& call);
void confirm_dialog(quillavent_shell::App& app, quillavent_shell::Invocation& call);

}  // namespace quillavent_lib
