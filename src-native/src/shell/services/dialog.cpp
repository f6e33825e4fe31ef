// The page's dialog service: message boxes and the Open and Save dialogs. Picked
// paths join the file-system scope for the rest of the run.
#include "shell/call_args.hpp"
#include "shell/services.hpp"

namespace quillavent_shell {
namespace {

std::optional<std::string> text_of(const Json& o, const char* key) {
  if (o.is_object() && o.contains(key) && o[key].is_string()) return o[key].get<std::string>();
  return std::nullopt;
}

std::vector<FileFilter> filters_of(const Json& o) {
  std::vector<FileFilter> out;
  if (!o.is_object() || !o.contains("filters") || !o["filters"].is_array()) return out;
  for (const Json& f : o["filters"]) {
    FileFilter filter{text_of(f, "name").value_or(""), {}};
    if (f.contains("extensions") && f["extensions"].is_array())
      for (const Json& e : f["extensions"])
        if (e.is_string()) filter.extensions.push_back(e);
    out.push_back(std::move(filter));
  }
  return out;
}

// A default path names a folder to start in, or a file whose folder is used.
void split_default(const Json& o, std::optional<std::string>& dir, std::optional<std::string>* name) {
  const auto path = text_of(o, "defaultPath");
  if (!path) return;
  std::error_code ec;
  if (std::filesystem::is_directory(*path, ec)) {
    dir = *path;
    return;
  }
  const std::filesystem::path p(*path);
  if (p.has_parent_path()) dir = p.parent_path().string();
  if (name) *name = p.filename().string();
}

class DialogPageService final : public Service {
 public:
  std::string_view name() const override { return "dialog"; }

  void handle(App& app, std::string_view op, Invocation& call) override {
    const Json& args = call.args();
    if (op == "message") {
      MessageDialogOptions o;
      o.attach_to_main_window = true;
      o.message = text_of(args, "message").value_or("");
      o.title = text_of(args, "title").value_or(app.context().config.product_name);
      const auto kind = text_of(args, "kind").value_or("info");
      o.kind = kind == "error" ? MessageKind::Error : kind == "warning" ? MessageKind::Warning : MessageKind::Info;
      const auto buttons = text_of(args, "buttons").value_or("Ok");
      o.buttons = buttons == "YesNo"      ? MessageButtons::YesNo
                  : buttons == "OkCancel" ? MessageButtons::OkCancel
                                          : MessageButtons::Ok;
      o.ok_label = text_of(args, "okLabel").value_or("");
      o.cancel_label = text_of(args, "cancelLabel").value_or("");
      app.dialogs().message(std::move(o), [call](bool yes) { call.resolve(yes); });
      return;
    }
    const Json options = args.is_object() && args.contains("options") ? args["options"] : Json::object();
    if (op == "open") {
      OpenDialogOptions o;
      o.attach_to_main_window = true;
      o.title = text_of(options, "title").value_or("Open");
      o.filters = filters_of(options);
      o.multiple = member_or(options, "multiple", false);
      o.folders = member_or(options, "directory", false);
      split_default(options, o.directory, nullptr);
      const bool multiple = o.multiple, folders = o.folders;
      app.dialogs().open(std::move(o), [&app, call, multiple, folders](std::optional<std::vector<std::string>> picked) {
        if (!picked || picked->empty()) {
          call.resolve(nullptr);
          return;
        }
        for (const auto& p : *picked) {
          if (folders)
            app.fs_scope().allow_directory(p);
          else
            app.fs_scope().allow_file(p);
        }
        call.resolve(multiple ? Json(*picked) : Json(picked->front()));
      });
      return;
    }
    if (op == "save") {
      SaveDialogOptions o;
      o.attach_to_main_window = true;
      o.title = text_of(options, "title").value_or("Save");
      o.filters = filters_of(options);
      split_default(options, o.directory, &o.file_name);
      app.dialogs().save(std::move(o), [&app, call](std::optional<std::string> picked) {
        if (picked) app.fs_scope().allow_file(*picked);
        call.resolve(picked ? Json(*picked) : Json(nullptr));
      });
      return;
    }
    call.reject("unknown dialog operation " + std::string(op));
  }
};

}  // namespace

std::unique_ptr<Service> make_dialog_service() { return std::make_unique<DialogPageService>(); }

}  // namespace quillavent_shell
