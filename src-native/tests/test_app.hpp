#pragma once
// A headless application for driving the dispatcher and the services without a
// display: answers are collected instead of going to a page.
#include <condition_variable>
#include <mutex>
#include <optional>

#include "context/app_context.hpp"
#include "lib/dispatcher.hpp"
#include "lib/run.hpp"
#include "shell/app.hpp"
#include "shell/files.hpp"

struct Answer {
  std::optional<quillavent_shell::Json> json;
  std::optional<quillavent_shell::Bytes> bytes;
  std::string error;
  bool done = false;
};

class CollectingReply final : public quillavent_shell::Reply {
 public:
  explicit CollectingReply(std::shared_ptr<Answer> a) : answer_(std::move(a)) {}
  void json(quillavent_shell::Json v) override { finish([&] { answer_->json = std::move(v); }); }
  void bytes(quillavent_shell::Bytes v) override { finish([&] { answer_->bytes = std::move(v); }); }
  void error(std::string t) override { finish([&] { answer_->error = std::move(t); }); }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& cv() {
    static std::condition_variable c;
    return c;
  }

 private:
  template <class F>
  void finish(F f) {
    std::lock_guard lock(mutex());
    f();
    answer_->done = true;
    cv().notify_all();
  }
  std::shared_ptr<Answer> answer_;
};

class TestApp {
 public:
  explicit TestApp(std::shared_ptr<quillavent_shell::DialogService> dialogs = nullptr) {
    quillavent_shell::Builder b;
    quillavent_lib::configure(b);
    b.headless();
    if (dialogs) b.dialog_service(std::move(dialogs));
    app = b.build(quillavent_context::build_context(quillavent_context::AssetTable{}));
  }

  // Dispatches one invocation and waits (for task commands) for its answer.
  Answer invoke(const std::string& command, quillavent_shell::Invocation::Payload payload,
                quillavent_shell::Headers headers = {}) {
    auto answer = std::make_shared<Answer>();
    quillavent_shell::Invocation call(command, std::move(payload), std::move(headers),
                                      std::make_shared<CollectingReply>(answer));
    if (!quillavent_lib::dispatch_command(*app, call)) return Answer{std::nullopt, std::nullopt, "unhandled", true};
    std::unique_lock lock(CollectingReply::mutex());
    CollectingReply::cv().wait(lock, [&] { return answer->done; });
    return *answer;
  }

  bool dispatch(const std::string& command, quillavent_shell::Invocation::Payload payload) {
    quillavent_shell::Invocation call(command, std::move(payload), {},
                                      std::make_shared<CollectingReply>(std::make_shared<Answer>()));
    return quillavent_lib::dispatch_command(*app, call);
  }

  std::unique_ptr<quillavent_shell::App> app;
};
