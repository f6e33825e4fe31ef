#include "lib/dialogs.hpp"

#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <variant>

#include "lib/args.hpp"
#include "shell/asset_serving.hpp"
#include "shell/services.hpp"

namespace quillavent_lib {
namespace {
namespace fs = std::filesystem;
using quillavent_shell::App;
using quillavent_shell::FileFilter;
using quillavent_shell::Invocation;
using quillavent_shell::Json;

constexpr const char* kSettings = "settings.json";
constexpr const char* kRecord = "filesystem";

constexpr const char* kImageExtensions[] = {
    "png",  "jpg",  "jpeg", "gif",  "webp", "avif",      "heic",     "heif", "bmp", "tif", "tiff",
    "psd",  "psb",  "svg",  "xcf",  "pdf",  "ai",        "sketch",   "xd",   "fig", "ora", "clip",
    "exr",  "hdr",  "ico",  "af",   "afdesign", "afphoto", "afpub", "aftemplate", "dxf", "emf",
    "wmf",  "eps",  "ps",   "cdr",  "dds",  "tga",       "ppm",      "pgm",  "pbm", "pnm", "lif",
    "fits", "fit",  "fts",  "raf",  "cr2",  "cr3",       "crw",      "nef",  "nrw", "arw", "dng",
    "orf",  "rw2",  "pef",  "srw",  "raw",  "iff",       "lbm",
};
static_assert(std::size(kImageExtensions) == 61);

bool is_folder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool valid_utf8(std::string_view s) { return g_utf8_validate_len(s.data(), s.size(), nullptr); }

// A blocking job's result: the dialog's answer, or the text of a failed wait.
template <class T>
using Waited = std::variant<T, std::string>;

template <class T>
Waited<T> wait_guarded(const std::function<T()>& wait) {
  try {
    return wait();
  } catch (const std::exception& e) {
    return std::string("the dialog ended without an answer: ") + e.what();
  }
}

// Hands the wait to the runtime's blocking pool; the answer continues as a new task.
template <class T>
void await_dialog(App& app, std::function<T()> wait, std::function<void(Waited<T>)> then) {
  app.runtime().spawn_blocking<Waited<T>>([wait = std::move(wait)] { return wait_guarded<T>(wait); },
                                          std::move(then));
}

void bind_or_reject(const Invocation& call, const std::function<void()>& bind) {
  try {
    bind();
  } catch (...) {
    quillavent_shell::reject_current_exception(call);
  }
}

}  // namespace

std::optional<std::string> stored_directory(App& app, std::string_view key) {
  std::optional<Json> settings;
  try {
    settings = quillavent_shell::store_registry(app).read(kSettings);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!settings || !settings->is_object()) return std::nullopt;
  const auto record = settings->find(kRecord);
  if (record == settings->end() || !record->is_object()) return std::nullopt;
  const auto member = record->find(std::string(key));
  if (member == record->end() || !member->is_string()) return std::nullopt;
  const std::string folder = member->get<std::string>();
  if (!is_folder(folder)) return std::nullopt;
  return folder;
}

std::optional<std::string> persist_directory(App& app, std::string_view key, const std::string& folder) {
  const std::string text = quillavent_shell::utf8_lossy(folder);
  try {
    return quillavent_shell::store_registry(app).update(kSettings, [&](Json& settings) {
      Json record = settings.contains(kRecord) && settings[kRecord].is_object() ? settings[kRecord] : Json::object();
      record[std::string(key)] = text;
      settings[kRecord] = std::move(record);
      return true;
    });
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

std::string default_open_directory() {
  const char* pictures = std::getenv("XDG_PICTURES_DIR");
  if (pictures && valid_utf8(pictures) && is_folder(pictures)) return pictures;
  const char* home = std::getenv("HOME");
  if (home && valid_utf8(home)) {
    const std::string in_home = (fs::path(home) / "Pictures").string();
    if (is_folder(in_home)) return in_home;
    if (is_folder(home)) return home;
  }
  return "/";
}

quillavent_shell::OpenDialogOptions apply_open_dialog_filters(quillavent_shell::OpenDialogOptions o,
                                                              bool images_only) {
  if (!images_only) {
    o.title = "Open";
    return o;
  }
  o.title = "Open Image";
  o.filters.push_back(FileFilter{"Images", std::vector<std::string>(std::begin(kImageExtensions), std::end(kImageExtensions))});
  o.filters.push_back(FileFilter{"All files", {"*"}});
  return o;
}

std::optional<FileFilter> save_filter_for(std::string_view name) {
  const fs::path p{std::string(name)};
  const std::string stem_and_ext = p.filename().string();
  const auto dot = stem_and_ext.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  const std::string ext = stem_and_ext.substr(dot + 1);
  if (ext.empty() || !valid_utf8(ext)) return std::nullopt;
  auto mapped = [&](gchar* (*f)(const gchar*, gssize)) {
    gchar* t = f(ext.c_str(), static_cast<gssize>(ext.size()));
    std::string out(t);
    g_free(t);
    return out;
  };
  return FileFilter{mapped(g_utf8_strup), {mapped(g_utf8_strdown)}};
}

void open_files(App& app, Invocation& call) {
  bool images_only = false;
  bool bound = false;
  bind_or_reject(call, [&] {
    images_only = optional_bool(call, "imagesOnly").value_or(false);
    bound = true;
  });
  if (!bound) return;
  quillavent_shell::OpenDialogOptions options;
  options.directory = stored_directory(app, "lastOpenDirectory").value_or(default_open_directory());
  options.multiple = true;
  options = apply_open_dialog_filters(std::move(options), images_only);
  using Answer = std::optional<std::vector<std::string>>;
  await_dialog<Answer>(
      app, [&app, options] { return app.dialogs().open_blocking(options); },
      [&app, call](Waited<Answer> waited) {
        if (auto* failed = std::get_if<std::string>(&waited)) {
          call.reject(*failed);
          return;
        }
        const Answer& picked = std::get<Answer>(waited);
        Json entries = Json::array();
        if (!picked) {
          call.resolve(entries);
          return;
        }
        std::optional<std::string> folder;
        for (const std::string& path : *picked) {
          const fs::path p(path);
          if (!folder && p.has_parent_path()) folder = p.parent_path().string();
          const std::string name = p.filename().string();
          entries.push_back({{"name", valid_utf8(name) ? name : "unknown"}, {"path", quillavent_shell::utf8_lossy(path)}});
          app.fs_scope().allow_file(path);
        }
        if (folder) {
          if (const auto err = persist_directory(app, "lastOpenDirectory", *folder))
            std::fprintf(stderr, "Quillavent: failed to persist last open directory: %s\n", err->c_str());
        }
        call.resolve(entries);
      });
}

void pick_save_path(App& app, Invocation& call) {
  std::string default_name, key;
  std::optional<std::string> default_directory;
  bool bound = false;
  bind_or_reject(call, [&] {
    default_name = required_string(call, "defaultName");
    default_directory = optional_string(call, "defaultDirectory");
    key = optional_string(call, "directoryKey").value_or("lastSaveDirectory");
    bound = true;
  });
  if (!bound) return;
  quillavent_shell::SaveDialogOptions options;
  options.title = "Save";
  if (default_directory && is_folder(*default_directory))
    options.directory = *default_directory;
  else
    options.directory = stored_directory(app, key).value_or(default_open_directory());
  options.file_name = default_name;
  if (auto filter = save_filter_for(default_name)) options.filters.push_back(std::move(*filter));
  using Answer = std::optional<std::string>;
  await_dialog<Answer>(
      app, [&app, options] { return app.dialogs().save_blocking(options); },
      [&app, call, key](Waited<Answer> waited) {
        if (auto* failed = std::get_if<std::string>(&waited)) {
          call.reject(*failed);
          return;
        }
        const Answer& picked = std::get<Answer>(waited);
        if (!picked) {
          call.resolve(nullptr);
          return;
        }
        app.fs_scope().allow_file(*picked);
        const fs::path p(*picked);
        if (p.has_parent_path()) {
          if (const auto err = persist_directory(app, key, p.parent_path().string()))
            std::fprintf(stderr, "Quillavent: failed to persist save directory: %s\n", err->c_str());
        }
        call.resolve(quillavent_shell::utf8_lossy(*picked));
      });
}

void confirm_dialog(App& app, Invocation& call) {
  quillavent_shell::MessageDialogOptions options;
  bool bound = false;
  bind_or_reject(call, [&] {
    options.message = required_string(call, "message");
    options.title = required_string(call, "title");
    bound = true;
  });
  if (!bound) return;
  options.kind = quillavent_shell::MessageKind::Info;
  options.buttons = quillavent_shell::MessageButtons::OkCancel;
  await_dialog<bool>(
      app, [&app, options] { return app.dialogs().message_blocking(options); },
      [call](Waited<bool> waited) {
        if (auto* failed = std::get_if<std::string>(&waited))
          call.reject(*failed);
        else
          call.resolve(std::get<bool>(waited));
      });
}

}  // namespace quillavent_lib
