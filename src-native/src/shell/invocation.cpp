#include "shell/invocation.hpp"

#include "shell/files.hpp"

namespace quillavent_shell {

void Reply::file(UniqueFd fd) {
  auto r = read_to_end(fd.get());
  fd = UniqueFd();
  if (auto* err = std::get_if<FileError>(&r))
    error(err->text);
  else
    bytes(std::move(std::get<Bytes>(r)));
}

void Reply::json_text(SealedBuffer text) {
  auto [fd, err] = text.seal();
  if (err != 0) {
    error(os_error_text(err));
    return;
  }
  auto [mapped, problem] = MappedBytes::map(std::move(fd));
  if (!mapped) {
    error(problem);
    return;
  }
  const ByteView v = mapped->view();
  json(Json::parse(v.begin(), v.end()));
}

const Json& Invocation::args() const {
  static const Json kEmpty = Json::object();
  if (const Json* j = std::get_if<Json>(&payload_)) return *j;
  return kEmpty;
}

ByteView Invocation::body() const {
  if (const Bytes* b = std::get_if<Bytes>(&payload_)) return *b;
  if (const auto* m = std::get_if<std::shared_ptr<const MappedBytes>>(&payload_)) return (*m)->view();
  return {};
}

std::string Invocation::json_text() const {
  if (!json_text_.empty()) return json_text_;
  return args().dump();
}

void Invocation::resolve(Json value) const {
  if (state_ && state_->claim()) state_->reply->json(std::move(value));
}

void Invocation::resolve_bytes(Bytes value) const {
  if (state_ && state_->claim()) state_->reply->bytes(std::move(value));
}

void Invocation::resolve_file(UniqueFd fd) const {
  if (state_ && state_->claim()) state_->reply->file(std::move(fd));
}

void Invocation::resolve_json_text(SealedBuffer text) const {
  if (state_ && state_->claim()) state_->reply->json_text(std::move(text));
}

void Invocation::reject(std::string text) const {
  if (state_ && state_->claim()) state_->reply->error(std::move(text));
}

}  // namespace quillavent_shell
