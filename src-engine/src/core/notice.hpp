#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Messages the engine reports without failing: an alert the page shows to the
// user (a toast), or a diagnostic line for the console.
enum class NoticeKind { Alert, Log };

using NoticeSink = std::function<void(NoticeKind, std::string_view)>;

void notify(NoticeKind kind, std::string_view text);
inline void alert(std::string_view text) { notify(NoticeKind::Alert, text); }
inline void log_line(std::string_view text) { notify(NoticeKind::Log, text); }

// Installs a sink and returns the previous one; an empty sink restores the
// default, which writes to standard error.
NoticeSink set_notice_sink(NoticeSink sink);

struct Notice {
  NoticeKind kind;
  std::string text;
  bool operator==(const Notice&) const = default;
};

// Collects every notice while alive, then puts the previous sink back.
class NoticeCapture {
 public:
  NoticeCapture();
  ~NoticeCapture();
  NoticeCapture(const NoticeCapture&) = delete;
  NoticeCapture& operator=(const NoticeCapture&) = delete;
  const std::vector<Notice>& notices() const { return notices_; }

 private:
  std::vector<Notice> notices_;
  NoticeSink previous_;
};

}  // namespace qv
