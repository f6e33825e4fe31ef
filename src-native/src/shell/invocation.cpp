#include "shell/invocation.hpp"

namespace quillavent_shell {

const Json& Invocation::args() const {
  static const Json kEmpty = Json::object();
  if (const Json* j = std::get_if<Json>(&payload_)) return *j;
  return kEmpty;
}

const Bytes& Invocation::body() const {
  static const Bytes kEmpty;
  if (const Bytes* b = std::get_if<Bytes>(&payload_)) return *b;
  return kEmpty;
}

std::string Invocation::json_text() const {
  if (!json_text_.empty()) return json_text_;
  return args().dump();
}

Bytes Invocation::take_body() {
  if (Bytes* b = std::get_if<Bytes>(&payload_)) return std::move(*b);
  return {};
}

void Invocation::resolve(Json value) const {
  if (state_ && state_->claim()) state_->reply->json(std::move(value));
}

void Invocation::resolve_bytes(Bytes value) const {
  if (state_ && state_->claim()) state_->reply->bytes(std::move(value));
}

void Invocation::reject(std::string text) const {
  if (state_ && state_->claim()) state_->reply->error(std::move(text));
}

}  // namespace quillavent_shell
