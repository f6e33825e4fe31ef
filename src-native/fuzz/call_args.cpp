// Hostile payloads through the channel's argument reading and binding: the
// size and depth bounds, the commands' readers and every shell-service
// operation's check. Beyond "no crash", arguments that pass the reader nest no
// deeper than its bound, and once a check passes, the typed reads the
// operations make must hold: a value the check let through that a handler then
// fails to read is a finding.
//
// Input: one byte of form, then the body. Bit 0 of the form byte makes the
// body raw bytes; bits 1 to 5 give e, and a body "head NUL tail" stands for
// head written 2^e times, then tail, so that a short input reaches the nesting
// and the sizes a hostile page sends ("[" NUL "0" with e = 17 nests 131072 deep).
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/call_args.hpp"

using namespace quillavent_shell;

namespace {

class NoReply final : public Reply {
 public:
  void json(Json) override {}
  void bytes(Bytes) override {}
  void error(std::string) override {}
};

// The member a spec names, "outer.inner" included; null when absent.
const Json* member(const Json& args, std::string_view key) {
  const Json* at = &args;
  while (true) {
    if (!at->is_object()) return nullptr;
    const auto dot = key.find('.');
    auto it = at->find(std::string(key.substr(0, dot)));
    if (it == at->end()) return nullptr;
    if (dot == std::string_view::npos) return &*it;
    at = &*it;
    key.remove_prefix(dot + 1);
  }
}

// Reads the value as the operations do, aborting on a read the check should have prevented.
void read_as_handlers_do(const Json& v, ArgKind kind) {
  if (v.is_null() && kind != ArgKind::Any) return;
  try {
    switch (kind) {
      case ArgKind::Text: (void)v.get<std::string>(); break;
      case ArgKind::Bool: (void)v.get<bool>(); break;
      case ArgKind::Number: (void)static_cast<int>(v.get<double>()); break;
      case ArgKind::Integer:
      case ArgKind::Handle:
      case ArgKind::Extent: (void)v.get<int>(); break;
      case ArgKind::Bytes:
        for (const Json& b : v)
          if (b.get<int>() < 0 || b.get<int>() > 255) std::abort();
        break;
      case ArgKind::Texts:
        for (const Json& t : v) (void)t.get<std::string>();
        break;
      case ArgKind::Handles:
        for (const Json& h : v)
          if (h.get<int>() < 0) std::abort();
        break;
      case ArgKind::Filters:
        for (const Json& f : v) {
          (void)member_or<std::string>(f, "name", "");
          if (const Json* e = member(f, "extensions"); e && !e->is_null())
            for (const Json& x : *e) (void)x.get<std::string>();
        }
        break;
      case ArgKind::Object:
        if (!v.is_object()) std::abort();
        break;
      case ArgKind::Any: break;
    }
  } catch (const Json::exception&) {
    std::abort();
  }
}

constexpr std::string_view kCommandKeys[] = {"path",  "imagesOnly", "defaultName", "defaultDirectory", "directoryKey",
                                             "title", "message",    "payload",     "spec",             "name",
                                             "base64"};

// The deepest nesting of arrays and objects in the value, found without recursion.
std::size_t depth_of(const Json& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    const auto [v, depth] = stack.back();
    stack.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const Json& child : *v) stack.push_back({&child, depth + 1});
  }
  return deepest;
}

// The body the input stands for, at most a little past the largest limit a
// JSON body meets here.
std::string expand(const std::uint8_t* data, std::size_t size, unsigned exponent) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto nul = text.find('\0');
  if (nul == std::string_view::npos || nul == 0) return std::string(text);
  const std::string_view head = text.substr(0, nul), tail = text.substr(nul + 1);
  const std::size_t copies = std::min(std::size_t{1} << exponent, (body_limit("fuzz_command") + 1) / head.size() + 1);
  std::string body(head);
  body.reserve(copies * head.size() + tail.size());
  while (body.size() < copies * head.size())
    body.append(body, 0, std::min(body.size(), copies * head.size() - body.size()));
  body += tail;
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool raw = data[0] & 1;
  const std::string body = expand(data + 1, size - 1, (data[0] >> 1) & 31);
  Invocation::Payload payload;
  if (raw) {
    payload = Bytes(body.begin(), body.end());
  } else {
    auto args = read_args("fuzz_command", body);
    if (std::holds_alternative<std::string>(args)) return 0;
    if (depth_of(std::get<Json>(args)) > kMaxArgsDepth) std::abort();
    payload = std::move(std::get<Json>(args));
  }
  const auto reply = std::make_shared<NoReply>();

  // One call serves every reader, so a large payload is never copied: they
  // differ only in the name their errors give.
  Invocation call("fuzz_command", std::move(payload), {}, reply);
  for (std::string_view key : kCommandKeys) {
    try { (void)required_string(call, key); } catch (const ArgError&) {}
    try { (void)optional_string(call, key); } catch (const ArgError&) {}
    try { (void)optional_bool(call, key); } catch (const ArgError&) {}
    try { (void)required_value(call, key); } catch (const ArgError&) {}
  }

  for (const ServiceOperation& op : service_operations()) {
    try {
      check_args(call, *op.specs);
    } catch (const ArgError&) {
      continue;
    }
    for (const ArgSpec& spec : *op.specs)
      if (const Json* v = member(call.args(), spec.key)) read_as_handlers_do(*v, spec.kind);
  }

  try {
    const RgbaImage picture = read_rgba_image(call);
    if (picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) std::abort();
  } catch (const ArgError&) {
  }
  return 0;
}
