#include "presets/action_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "bytes/reader.hpp"
#include "bytes/text.hpp"
#include "core/error.hpp"
#include "presets/preset_io.hpp"
#include "psd/descriptor_codec.hpp"

namespace qv::presets {
namespace {

constexpr const char* kContext = "atn";
constexpr std::uint32_t kVersion = 16;
constexpr std::int32_t kHasDescriptor = -1;
constexpr std::array<std::string_view, 7> kCodedEvents{"LqFy", "Avrg", "GEfc", "PbPl", "Fbrs", "Bokh", "LnCr"};

[[noreturn]] void fail(const std::string& what) { throw Error(std::string(kContext) + ": " + what); }

bool flag(ByteReader& r) { return r.u8() == 1; }

std::string read_prefixed(ByteReader& r) { return r.latin1(read_length(r, "text")); }

Json read_step(ByteReader& r) {
  Json step = Json::object();
  step["expanded"] = flag(r);
  step["enabled"] = flag(r);
  step["dialogOptionsEnabled"] = flag(r);
  step["dialogOptions"] = r.u8();
  const std::string encoding = r.fourcc();
  if (encoding == "TEXT") step["uf"] = read_prefixed(r);
  else if (encoding == "long") step["uf"] = r.fourcc();
  else throw Error("Unknown action step name encoding: " + encoding);
  step["eventClassName"] = read_prefixed(r);
  if (r.i32() == kHasDescriptor) step["actionDescriptor"] = read_descriptor_at(r);
  return step;
}

Json read_action(ByteReader& r) {
  Json action = Json::object();
  action["index"] = r.u16();
  action["shift"] = flag(r);
  action["commandKeyEnabled"] = flag(r);
  action["color"] = r.u16();
  action["name"] = r.unicode_string();
  action["expanded"] = flag(r);
  const std::uint32_t count = r.u32();
  Json steps = Json::array();
  for (std::uint32_t i = 0; i < count; ++i) steps.push_back(read_step(r));
  action["children"] = std::move(steps);
  return action;
}

// Fields as the Actions panel keeps them; a missing flag is false.
bool flag_of(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  fail(std::string(key) + " must be a boolean");
}

std::uint64_t whole_of(const Json& record, const char* key, std::uint64_t max) {
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return 0;
  const double v = it->is_number() ? it->get<double>() : std::numeric_limits<double>::quiet_NaN();
  if (!(v >= 0 && v <= static_cast<double>(max)) || v != std::trunc(v))
    fail(std::string(key) + " must be a whole number from 0 to " + std::to_string(max));
  return static_cast<std::uint64_t>(v);
}

std::string text_of(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return {};
  if (!it->is_string()) fail(std::string(key) + " must be a text");
  return it->get<std::string>();
}

const Json& children_of(const Json& record) {
  if (!record.is_object()) fail("expected an object");
  const Json& children = optional_list(record, "children", kContext);
  if (children.size() > std::numeric_limits<std::uint32_t>::max()) fail("too many children");
  return children;
}

void write_prefixed(ByteWriter& w, const std::string& text) {
  const std::string bytes = text::utf8_to_latin1(text);
  w.u32(static_cast<std::uint32_t>(bytes.size()));
  w.latin1(text);
}

void write_step(ByteWriter& w, const Json& step) {
  if (!step.is_object()) fail("a step must be an object");
  w.u8(flag_of(step, "expanded"));
  w.u8(flag_of(step, "enabled"));
  w.u8(flag_of(step, "dialogOptionsEnabled"));
  w.u8(static_cast<std::uint8_t>(whole_of(step, "dialogOptions", 255)));
  const std::string uf = text_of(step, "uf");
  if (std::find(kCodedEvents.begin(), kCodedEvents.end(), uf) != kCodedEvents.end()) {
    w.latin1("long");
    w.latin1(uf);
  } else {
    w.latin1("TEXT");
    write_prefixed(w, uf);
  }
  write_prefixed(w, text_of(step, "eventClassName"));
  const auto descriptor = step.find("actionDescriptor");
  if (descriptor != step.end() && descriptor->is_object()) {
    w.i32(kHasDescriptor);
    psd::write_descriptor(w, *descriptor);
  } else {
    w.i32(0);
  }
}

void write_action(ByteWriter& w, const Json& action) {
  const Json& steps = children_of(action);
  w.u16(static_cast<std::uint16_t>(whole_of(action, "index", 0xFFFF)));
  w.u8(flag_of(action, "shift"));
  w.u8(flag_of(action, "commandKeyEnabled"));
  w.u16(static_cast<std::uint16_t>(whole_of(action, "color", 0xFFFF)));
  w.unicode_string(text_of(action, "name"), true);
  w.u8(flag_of(action, "expanded"));
  w.u32(static_cast<std::uint32_t>(steps.size()));
  for (const Json& step : steps) write_step(w, step);
}

}  // namespace

Json parse_action_file(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes, kContext);
  r.skip(4);  // the version
  Json set = Json::object();
  set["name"] = r.unicode_string();
  set["expanded"] = flag(r);
  const std::uint32_t count = r.u32();
  Json actions = Json::array();
  for (std::uint32_t i = 0; i < count; ++i) actions.push_back(read_action(r));
  set["children"] = std::move(actions);
  return Json::array({std::move(set)});
}

Bytes serialize_action_file(const Json& set) {
  const Json& actions = children_of(set);
  return write_bytes([&](ByteWriter& w) {
    w.u32(kVersion);
    w.unicode_string(text_of(set, "name"), true);
    w.u8(flag_of(set, "expanded"));
    w.u32(static_cast<std::uint32_t>(actions.size()));
    for (const Json& action : actions) write_action(w, action);
  });
}

LengthPrefixedString read_length_prefixed_string(std::span<const std::uint8_t> bytes, std::size_t offset) {
  ByteReader r(bytes, kContext, 0);
  r.seek(offset);
  std::string str = read_prefixed(r);
  return {std::move(str), r.pos() - offset};
}

Bytes length_prefixed_string_bytes(const std::string& text) {
  return write_bytes([&](ByteWriter& w) { write_prefixed(w, text); });
}

}  // namespace qv::presets
