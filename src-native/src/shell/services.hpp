#pragma once
// The five shell services the host registers, in registration order.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace quillavent_shell {

// The JSON key-value stores: one JSON object per file in the application data
// folder. The host's own code reaches the same stores through this registry, so
// that a store the page has loaded and a host update never overwrite each other.
class StoreRegistry {
 public:
  StoreRegistry() = default;
  explicit StoreRegistry(std::filesystem::path folder) : folder_(std::move(folder)) {}
  void set_folder(std::filesystem::path folder) { folder_ = std::move(folder); }

  // A store path is a relative path inside the data folder; anything that could
  // leave it ("..", an absolute path) is refused.
  std::optional<std::filesystem::path> resolve(std::string_view store_path) const;

  // Runs one read-change-write on the store: the loaded copy when the page has
  // loaded it, else the file. Answers the error text on failure. The change gets
  // the current object (empty when the file is missing or not a JSON object) and
  // returns false to leave everything unchanged.
  std::optional<std::string> update(std::string_view store_path, const std::function<bool(Json&)>& change);
  std::optional<Json> read(std::string_view store_path);

  // The page-facing operations; each answers the value to resolve with, or throws
  // std::runtime_error with the text to reject with. "load" answers null, or
  // {"setAside": path} the first time after the store's file was set aside.
  Json call(std::string_view operation, const Json& args);

  const std::filesystem::path& folder() const { return folder_; }

 private:
  struct Store {
    Json data = Json::object();
    bool auto_save = true;
  };
  Store& loaded(const Json& args);
  // The file's object, empty when the file is missing. A file that holds no
  // JSON object is renamed aside, never overwritten, and the page's next load
  // of the store is told where it went. Throws std::runtime_error when the
  // file cannot be read or set aside.
  Json read_file(std::string_view store_path, const std::filesystem::path& file);
  void write_file(const std::filesystem::path& file, const Json& data);
  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::string, Store> stores_;
  std::map<std::string, std::string> set_aside_;  // store path -> where its unreadable file went, until told
};

std::unique_ptr<Service> make_store_service();
// The registry behind the application's store service (the data folder set).
StoreRegistry& store_registry(App& app);
std::unique_ptr<Service> make_opener_service();
std::unique_ptr<Service> make_fs_service();
std::unique_ptr<Service> make_dialog_service();
std::unique_ptr<Service> make_clipboard_service();

// The URL opener's target rule: "mailto:", "tel:", "http://" or "https://",
// then a letter, digit or underscore and at least one more character.
bool opener_accepts(std::string_view target);

// Glob match where "**" spans folders and "*" and "?" stay inside one.
bool glob_match(std::string_view pattern, std::string_view path);

}  // namespace quillavent_shell
