#include "core/notice.hpp"

#include <cstdio>

namespace qv {
namespace {

void write_to_stderr(NoticeKind kind, std::string_view text) {
  std::fprintf(stderr, "Quillavent: %s%.*s\n", kind == NoticeKind::Alert ? "alert: " : "",
               static_cast<int>(text.size()), text.data());
}

NoticeSink& current_sink() {
  static NoticeSink sink = write_to_stderr;
  return sink;
}

}  // namespace

void notify(NoticeKind kind, std::string_view text) { current_sink()(kind, text); }

NoticeSink set_notice_sink(NoticeSink sink) {
  NoticeSink previous = std::move(current_sink());
  current_sink() = sink ? std::move(sink) : NoticeSink(write_to_stderr);
  return previous;
}

NoticeCapture::NoticeCapture()
    : previous_(set_notice_sink([this](NoticeKind kind, std::string_view text) {
        notices_.push_back({kind, std::string(text)});
      })) {}

NoticeCapture::~NoticeCapture() { set_notice_sink(std::move(previous_)); }

}  // namespace qv
