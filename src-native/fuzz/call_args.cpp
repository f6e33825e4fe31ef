// Hostile payloads through the channel's argument binding: the commands'
// readers and every shell-service operation's check. Beyond "no crash", once a
// check passes, the typed reads the operations make must hold: a value the
// check let through that a handler then fails to read is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the payload's form: named JSON arguments or a raw body.
  const bool raw = data[0] & 1;
  ++data;
  --size;
  Invocation::Payload payload;
  if (raw) {
    payload = Bytes(data, data + size);
  } else {
    Json parsed = Json::parse(data, data + size, nullptr, false);
    payload = parsed.is_discarded() ? Json(nullptr) : std::move(parsed);
  }
  const auto reply = std::make_shared<NoReply>();

  Invocation command("fuzz_command", payload, {}, reply);
  for (std::string_view key : kCommandKeys) {
    try { (void)required_string(command, key); } catch (const ArgError&) {}
    try { (void)optional_string(command, key); } catch (const ArgError&) {}
    try { (void)optional_bool(command, key); } catch (const ArgError&) {}
    try { (void)required_value(command, key); } catch (const ArgError&) {}
  }

  for (const ServiceOperation& op : service_operations()) {
    Invocation call("plugin:" + std::string(op.service) + "|" + std::string(op.operation), payload, {}, reply);
    try {
      check_args(call, *op.specs);
    } catch (const ArgError&) {
      continue;
    }
    for (const ArgSpec& spec : *op.specs)
      if (const Json* v = member(call.args(), spec.key)) read_as_handlers_do(*v, spec.kind);
  }

  Invocation image("plugin:image|new", payload, {}, reply);
  try {
    const RgbaImage picture = read_rgba_image(image);
    if (picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) std::abort();
  } catch (const ArgError&) {
  }
  return 0;
}
