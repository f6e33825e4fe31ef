#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <variant>

#include "shell/shared_bytes.hpp"
#include "shell/types.hpp"

namespace quillavent_shell {

// Where an answer goes. Exactly one of the three calls reaches the page; an
// implementation may be called from any thread.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void json(Json value) = 0;
  virtual void bytes(Bytes value) = 0;
  virtual void error(std::string text) = 0;
  // Raw bytes: the content of a regular file open for reading, read to its
  // end. A transport that can hand the descriptor on reads nothing here; the
  // default reads it and answers bytes() or the read's error.
  virtual void file(UniqueFd fd);
  // A JSON answer already written out as text (too large for a JSON tree);
  // the default parses it and answers json().
  virtual void json_text(SealedBuffer text);
};

// One command invocation from the page: its name, its payload (named JSON
// arguments or a raw byte body), its request headers and the means to answer
// once. Movable, so a command can carry it into a task. A raw body is either
// bytes of its own or a view of bytes the page handed over.
class Invocation {
 public:
  using Payload = std::variant<Json, Bytes, std::shared_ptr<const MappedBytes>>;

  Invocation(std::string command, Payload payload, Headers headers, std::shared_ptr<Reply> reply,
             std::string json_text = {})
      : command_(std::move(command)),
        payload_(std::move(payload)),
        headers_(std::move(headers)),
        json_text_(std::move(json_text)),
        state_(std::make_shared<State>(std::move(reply))) {}

  const std::string& command() const { return command_; }
  bool has_raw_body() const { return !std::holds_alternative<Json>(payload_); }
  // The named arguments; a raw-body invocation has none (an empty object).
  const Json& args() const;
  // The raw body; empty for named arguments.
  ByteView body() const;
  const Headers& headers() const { return headers_; }
  // The named arguments as the page sent them, for readers stricter than the
  // parsed form allows (a key given twice). Written out again when not kept.
  std::string json_text() const;

  void resolve(Json value) const;
  void resolve_bytes(Bytes value) const;
  void resolve_file(UniqueFd fd) const;
  void resolve_json_text(SealedBuffer text) const;
  void reject(std::string text) const;
  bool answered() const { return !state_ || state_->done.load(); }

 private:
  struct State {
    explicit State(std::shared_ptr<Reply> r) : reply(std::move(r)) {}
    // A call dropped without an answer (a task that failed on its way) still
    // answers, so the page never waits for ever.
    ~State() {
      try {
        if (claim() && reply) reply->error("the command ended without an answer");
      } catch (...) {
      }
    }
    std::shared_ptr<Reply> reply;
    std::atomic<bool> done{false};
    bool claim() { return !done.exchange(true); }
  };
  std::string command_;
  Payload payload_;
  Headers headers_;
  std::string json_text_;
  std::shared_ptr<State> state_;
};

}  // namespace quillavent_shell
