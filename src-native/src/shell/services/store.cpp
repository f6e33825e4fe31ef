#include <fcntl.h>
#include <glib.h>

#include <cerrno>
#include <cstdio>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "shell/call_args.hpp"
#include "shell/files.hpp"
#include "shell/services.hpp"

namespace quillavent_shell {

std::optional<std::filesystem::path> StoreRegistry::resolve(std::string_view store_path) const {
  const std::filesystem::path p(store_path);
  if (store_path.empty() || p.is_absolute()) return std::nullopt;
  for (const auto& part : p)
    if (part == "..") return std::nullopt;
  return folder_ / p;
}

namespace {

// Renames the file to the first free "<name>.corrupt", "<name>.corrupt.2", ...
// without replacing anything already there. Answers the new path, or the errno.
std::variant<std::filesystem::path, int> set_aside(const std::filesystem::path& file) {
  for (int n = 1; n < 1000; ++n) {
    std::filesystem::path kept = file;
    kept += n == 1 ? ".corrupt" : ".corrupt." + std::to_string(n);
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) return kept;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

}  // namespace

Json StoreRegistry::read_file(std::string_view store_path, const std::filesystem::path& file) {
  auto r = read_whole_file(file.string());
  std::string fault = "holds no JSON object";
  if (auto* err = std::get_if<FileError>(&r)) {
    if (err->error_number == ENOENT) return Json::object();
    // A folder or a pipe in its place would fail every later write too.
    if (!err->not_regular) throw std::runtime_error("failed to read " + file.string() + ": " + err->text);
    fault = err->error_number == EISDIR ? "is a folder" : "is " + err->text;
  } else {
    const Bytes& bytes = std::get<Bytes>(r);
    // Parsed with the channel's depth limit: a file nested thousands deep
    // would otherwise cost a recursive copy of every level later on.
    ParsedArgs parsed = parse_args(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (parsed.value.is_object()) return std::move(parsed.value);
    if (parsed.too_deep) fault = "nests too deeply";
  }
  // Reading it as empty would let the next write replace every setting in it.
  auto kept = set_aside(file);
  if (auto* err = std::get_if<int>(&kept))
    throw std::runtime_error(file.string() + " " + fault + " and cannot be set aside: " + os_error_text(*err));
  const std::string where = std::get<std::filesystem::path>(kept).string();
  std::fprintf(stderr, "Quillavent: %s %s; kept it as %s and started afresh\n", file.c_str(), fault.c_str(),
               where.c_str());
  set_aside_[std::string(store_path)] = where;
  return Json::object();
}

void StoreRegistry::write_file(const std::filesystem::path& file, const Json& data) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::string text = data.dump(2);
  if (auto err = replace_file_contents(file.string(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
    throw std::runtime_error("failed to save " + file.string() + ": " + err->text);
}

std::optional<Json> StoreRegistry::read(std::string_view store_path) {
  const auto file = resolve(store_path);
  if (!file) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (auto it = stores_.find(std::string(store_path)); it != stores_.end()) return it->second.data;
  try {
    return read_file(store_path, *file);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> StoreRegistry::update(std::string_view store_path, const std::function<bool(Json&)>& change) {
  const auto file = resolve(store_path);
  if (!file) return "invalid store path: " + std::string(store_path);
  std::lock_guard lock(mutex_);
  try {
    if (auto it = stores_.find(std::string(store_path)); it != stores_.end()) {
      Json next = it->second.data;
      if (!change(next)) return std::nullopt;
      write_file(*file, next);
      it->second.data = std::move(next);
      return std::nullopt;
    }
    // A file that exists but cannot be read is never replaced by a partial one.
    Json data = read_file(store_path, *file);
    if (!change(data)) return std::nullopt;
    write_file(*file, data);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

StoreRegistry::Store& StoreRegistry::loaded(const Json& args) {
  const std::string path = member_or<std::string>(args, "path", "");
  auto it = stores_.find(path);
  if (it == stores_.end()) throw std::runtime_error("store not loaded: " + path);
  return it->second;
}

Json StoreRegistry::call(std::string_view op, const Json& args) {
  if (!args.is_object() || !args.contains("path") || !args["path"].is_string())
    throw std::runtime_error("missing store path");
  const std::string path = args["path"];
  const auto file = resolve(path);
  if (!file) throw std::runtime_error("invalid store path: " + path);
  std::lock_guard lock(mutex_);

  auto key = [&]() -> std::string {
    if (!args.contains("key") || !args["key"].is_string()) throw std::runtime_error("missing store key");
    return args["key"];
  };
  auto changed = [&](Store& s) {
    if (s.auto_save) write_file(*file, s.data);
  };

  if (op == "load") {
    auto it = stores_.find(path);
    if (it == stores_.end()) {
      Store s;
      s.data = read_file(path, *file);
      it = stores_.emplace(path, std::move(s)).first;
    }
    it->second.auto_save = member_or(args, "autoSave", true);
    if (auto told = set_aside_.extract(path)) return Json{{"setAside", told.mapped()}};
    return nullptr;
  }
  if (op == "get_store") return stores_.count(path) > 0;
  if (op == "reload") {
    Store& s = loaded(args);
    s.data = read_file(path, *file);
    return nullptr;
  }
  Store& s = loaded(args);
  if (op == "get") {
    const std::string k = key();
    return s.data.contains(k) ? s.data[k] : Json(nullptr);
  }
  if (op == "set") {
    s.data[key()] = args.contains("value") ? args["value"] : Json(nullptr);
    changed(s);
    return nullptr;
  }
  if (op == "has") return s.data.contains(key());
  if (op == "delete") {
    const bool had = s.data.erase(key()) > 0;
    if (had) changed(s);
    return had;
  }
  if (op == "clear" || op == "reset") {
    // No defaults are configured, so a reset empties the store like a clear.
    s.data = Json::object();
    changed(s);
    return nullptr;
  }
  if (op == "keys" || op == "values" || op == "entries") {
    Json out = Json::array();
    for (const auto& [k, v] : s.data.items()) {
      if (op == "keys")
        out.push_back(k);
      else if (op == "values")
        out.push_back(v);
      else
        out.push_back(Json::array({k, v}));
    }
    return out;
  }
  if (op == "length") return s.data.size();
  if (op == "save") {
    write_file(*file, s.data);
    return nullptr;
  }
  throw std::runtime_error("unknown store operation " + std::string(op));
}

namespace {

class StoreService final : public Service {
 public:
  StoreService() : registry_(std::make_shared<StoreRegistry>()) {}
  std::string_view name() const override { return "store"; }
  void setup(App& app) override { registry_->set_folder(app.app_data_dir()); }
  StoreRegistry& registry() { return *registry_; }
  void handle(App&, std::string_view operation, Invocation& call) override {
    try {
      call.resolve(registry_->call(operation, call.args()));
    } catch (const std::exception& e) {
      call.reject(e.what());
    }
  }

 private:
  std::shared_ptr<StoreRegistry> registry_;
};

}  // namespace

std::unique_ptr<Service> make_store_service() { return std::make_unique<StoreService>(); }

StoreRegistry& store_registry(App& app) {
  auto* service = dynamic_cast<StoreService*>(app.service("store"));
  if (!service) throw std::logic_error("the store service is not registered");
  return service->registry();
}

}  // namespace quillavent_shell
