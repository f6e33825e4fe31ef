#include "shell/dialogs.hpp"

#include <future>

namespace quillavent_shell {
namespace {

template <class T, class Start>
T wait_for(Start start) {
  auto promise = std::make_shared<std::promise<T>>();
  auto answered = promise->get_future();
  // The callback holds the only reference: a service that drops it unanswered
  // breaks the promise, and the wait ends with an error instead of hanging.
  start([promise = std::move(promise)](T value) { promise->set_value(std::move(value)); });
  return answered.get();
}

}  // namespace

std::optional<std::vector<std::string>> DialogService::open_blocking(OpenDialogOptions options) {
  using T = std::optional<std::vector<std::string>>;
  return wait_for<T>([&](std::function<void(T)> done) { open(std::move(options), std::move(done)); });
}

std::optional<std::string> DialogService::save_blocking(SaveDialogOptions options) {
  using T = std::optional<std::string>;
  return wait_for<T>([&](std::function<void(T)> done) { save(std::move(options), std::move(done)); });
}

bool DialogService::message_blocking(MessageDialogOptions options) {
  return wait_for<bool>([&](std::function<void(bool)> done) { message(std::move(options), std::move(done)); });
}

}  // namespace quillavent_shell
