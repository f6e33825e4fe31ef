#pragma once
// The command channel's path for large answers and bodies. The page's own
// web-process extension sends a call as a WebKit user message, a raw body as a
// sealed memory file, and gets its answer as the reply to that message, bytes
// as a file descriptor: a regular file the command opened, or a sealed memory
// file. The call is routed exactly as a call through the command scheme.
// No GTK here, so tests can drive it.
#include <functional>
#include <optional>
#include <string>

#include "shell/channel.hpp"
#include "shell/transfer_protocol.hpp"

namespace quillavent_shell {

struct TransferRequest {
  std::string command;
  std::string args_json;     // the named arguments, when there is no body
  std::string headers_json;  // a JSON object of request headers
  std::optional<UniqueFd> body;  // a sealed memory file holding the raw body
};

// The reply: "json" with its text (or with a descriptor holding the text),
// "bytes" with a descriptor, or "error" with the error text. The receiver
// reads a descriptor to its end.
struct TransferAnswer {
  std::string kind;
  std::string text;
  UniqueFd fd;
};

// Checks the caller and routes the call (route_call), then hands its answer,
// once, to `send` on whichever thread answered. A refused caller's body is
// never looked at.
void route_transfer(App& app, const CallerInfo& caller, TransferRequest request,
                    std::function<void(TransferAnswer)> send);

}  // namespace quillavent_shell
