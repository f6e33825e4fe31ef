// Native dialogs on the GUI thread. A dialog is shown without a nested loop and
// answers from its response handler; hiding it without a response still answers.
#include <cctype>

#include "shell/gtk_internal.hpp"

namespace quillavent_shell {
namespace {

// GTK patterns are case-sensitive; "*.[pP][nN][gG]" matches every spelling.
std::string case_blind_pattern(const std::string& ext) {
  if (ext == "*") return "*";
  std::string p = "*.";
  for (char c : ext) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      p += '[';
      p += static_cast<char>(std::tolower(u));
      p += static_cast<char>(std::toupper(u));
      p += ']';
    } else {
      p += c;
    }
  }
  return p;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, case_blind_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

GtkWindow* parent_of(App& app, bool attach) {
  auto& windows = app.impl().windows;
  return !attach || windows.empty() ? nullptr : windows.front()->gtk_window();
}

template <class Answer>
struct Pending {
  GtkFileChooserNative* dialog;
  std::function<void(Answer)> answer;
  bool done = false;
};

class GtkDialogService final : public DialogService {
 public:
  explicit GtkDialogService(App& app) : app_(app) {}

  void open(OpenDialogOptions o, std::function<void(std::optional<std::vector<std::string>>)> answer) override {
    App::on_main_thread([this, o = std::move(o), answer = std::move(answer)]() mutable {
      auto* d = gtk_file_chooser_native_new(
          o.title.c_str(), parent_of(app_, o.attach_to_main_window),
          o.folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
      gtk_file_chooser_set_select_multiple(chooser, o.multiple);
      gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
      if (o.directory) gtk_file_chooser_set_current_folder(chooser, o.directory->c_str());
      add_filters(chooser, o.filters);
      using A = std::optional<std::vector<std::string>>;
      auto* pending = new Pending<A>{d, std::move(answer)};
      g_signal_connect(d, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                         auto* p = static_cast<Pending<A>*>(data);
                         A result;
                         if (response == GTK_RESPONSE_ACCEPT) {
                           std::vector<std::string> paths;
                           GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                           for (GSList* f = files; f; f = f->next) {
                             paths.emplace_back(static_cast<char*>(f->data));
                             g_free(f->data);
                           }
                           g_slist_free(files);
                           result = std::move(paths);
                         }
                         p->answer(std::move(result));
                         g_object_unref(p->dialog);
                         delete p;
                       }),
                       pending);
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
    });
  }

  void save(SaveDialogOptions o, std::function<void(std::optional<std::string>)> answer) override {
    App::on_main_thread([this, o = std::move(o), answer = std::move(answer)]() mutable {
      auto* d = gtk_file_chooser_native_new(o.title.c_str(), parent_of(app_, o.attach_to_main_window), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save",
                                            "_Cancel");
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
      if (o.directory) gtk_file_chooser_set_current_folder(chooser, o.directory->c_str());
      if (o.file_name) gtk_file_chooser_set_current_name(chooser, o.file_name->c_str());
      add_filters(chooser, o.filters);
      using A = std::optional<std::string>;
      auto* pending = new Pending<A>{d, std::move(answer)};
      g_signal_connect(d, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                         auto* p = static_cast<Pending<A>*>(data);
                         A result;
                         if (response == GTK_RESPONSE_ACCEPT) {
                           GCharPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
                           if (name) result = std::string(name.get());
                         }
                         p->answer(std::move(result));
                         g_object_unref(p->dialog);
                         delete p;
                       }),
                       pending);
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
    });
  }

  void message(MessageDialogOptions o, std::function<void(bool)> answer) override {
    App::on_main_thread([this, o = std::move(o), answer = std::move(answer)]() mutable {
      const GtkMessageType type = o.kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                                  : o.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                                   : GTK_MESSAGE_INFO;
      GtkWidget* d = gtk_message_dialog_new(parent_of(app_, o.attach_to_main_window), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                            o.message.c_str());
      gtk_window_set_title(GTK_WINDOW(d), o.title.c_str());
      const bool two = o.buttons != MessageButtons::Ok && o.buttons != MessageButtons::OkCustom;
      const std::string yes = !o.ok_label.empty()                  ? o.ok_label
                              : o.buttons == MessageButtons::YesNo ? "_Yes"
                                                                   : "_OK";
      const std::string no = !o.cancel_label.empty()                ? o.cancel_label
                             : o.buttons == MessageButtons::YesNo ? "_No"
                                                                  : "_Cancel";
      if (two) gtk_dialog_add_button(GTK_DIALOG(d), no.c_str(), GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(d), yes.c_str(), GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
      auto* cb = new std::function<void(bool)>(std::move(answer));
      g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
                         std::unique_ptr<std::function<void(bool)>> cb(static_cast<std::function<void(bool)>*>(data));
                         (*cb)(response == GTK_RESPONSE_OK);
                         gtk_widget_destroy(GTK_WIDGET(dialog));
                       }),
                       cb);
      gtk_widget_show_all(d);
    });
  }

 private:
  App& app_;
};

}  // namespace

std::shared_ptr<DialogService> make_gtk_dialog_service(App& app) { return std::make_shared<GtkDialogService>(app); }

}  // namespace quillavent_shell
