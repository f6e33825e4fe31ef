#include <gio/gio.h>

#include <cctype>

#include "shell/services.hpp"

namespace quillavent_shell {

bool opener_accepts(std::string_view target) {
  for (std::string_view scheme : {"mailto:", "tel:", "http://", "https://"}) {
    if (!target.starts_with(scheme)) continue;
    const std::string_view rest = target.substr(scheme.size());
    if (rest.size() < 2) return false;
    const unsigned char first = static_cast<unsigned char>(rest.front());
    return std::isalnum(first) || first == '_';
  }
  return false;
}

namespace {

class OpenerService final : public Service {
 public:
  std::string_view name() const override { return "opener"; }
  void handle(App&, std::string_view operation, Invocation& call) override {
    if (operation != "open_url") {
      call.reject("unknown opener operation " + std::string(operation));
      return;
    }
    const Json& args = call.args();
    const std::string url = args.contains("url") && args["url"].is_string() ? args["url"].get<std::string>() : "";
    if (!opener_accepts(url)) {
      call.reject("the URL opener only opens mailto:, tel:, http:// and https:// targets, not " + url);
      return;
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      std::string text = std::string("failed to open ") + url + ": " + (error ? error->message : "unknown error");
      g_clear_error(&error);
      call.reject(text);
      return;
    }
    call.resolve(nullptr);
  }
};

}  // namespace

std::unique_ptr<Service> make_opener_service() { return std::make_unique<OpenerService>(); }

}  // namespace quillavent_shell
