#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillavent_shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" matches every file
};

struct OpenDialogOptions {
  bool attach_to_main_window = false;  // otherwise shown without a parent window
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> directory;
  bool multiple = false;
  bool folders = false;
};

struct SaveDialogOptions {
  bool attach_to_main_window = false;
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> directory;
  std::optional<std::string> file_name;
};

enum class MessageButtons { Ok, OkCancel, YesNo, OkCustom, OkCancelCustom };
enum class MessageKind { Info, Warning, Error };

struct MessageDialogOptions {
  bool attach_to_main_window = false;
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::Info;
  MessageButtons buttons = MessageButtons::Ok;
  std::string ok_label;
  std::string cancel_label;
};

// Shows native dialogs. Each call may come from any thread; the dialog runs on
// the GUI thread and the answer arrives once through the callback (on the GUI
// thread). Nothing answers a cancelled dialog with a path.
class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual void open(OpenDialogOptions options, std::function<void(std::optional<std::vector<std::string>>)> answer) = 0;
  virtual void save(SaveDialogOptions options, std::function<void(std::optional<std::string>)> answer) = 0;
  // Answers true for OK or Yes.
  virtual void message(MessageDialogOptions options, std::function<void(bool)> answer) = 0;

  // For blocking jobs: show and wait for the answer. Never call on the GUI
  // thread. Throws std::future_error when the service drops the callback.
  std::optional<std::vector<std::string>> open_blocking(OpenDialogOptions options);
  std::optional<std::string> save_blocking(SaveDialogOptions options);
  bool message_blocking(MessageDialogOptions options);
};

}  // namespace quillavent_shell
