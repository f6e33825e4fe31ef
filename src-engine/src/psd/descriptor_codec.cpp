#include "psd/descriptor_codec.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "bytes/text.hpp"
#include "core/error.hpp"

namespace qv::psd {
namespace {

// Deep enough for every descriptor seen in files, shallow enough that a hostile
// file cannot exhaust the stack.
constexpr int kMaxDepth = 200;
constexpr std::uint32_t kMaxKeyLength = 1000;

// Words of four characters or fewer that files store with their length.
constexpr std::array<std::string_view, 1> kLongWords{"flow"};

std::string trim(std::string s) {
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

[[noreturn]] void fail(const std::string& what) {
  throw Error(std::string(kDescriptorContext) + ": " + what);
}

std::string read_key(ByteReader& r) {
  const std::uint32_t length = r.u32();
  if (length > kMaxKeyLength) r.fail("OSKey length out of range");
  return trim(r.latin1(length == 0 ? 4 : length));
}

void write_key(ByteWriter& w, const std::string& key) {
  const std::string bytes = text::utf8_to_latin1(key);
  bool long_word = bytes.size() > 4;
  for (auto word : kLongWords) long_word = long_word || word == key;
  if (long_word) {
    w.u32(static_cast<std::uint32_t>(bytes.size()));
    w.latin1(key);
  } else {
    w.u32(0);
    w.fourcc(key);
  }
}

void set_name(Json& target, std::string name) {
  if (!name.empty()) target["__name"] = std::move(name);
}

Json read_descriptor_at(ByteReader& r, int depth);
Json read_value(ByteReader& r, const std::string& type, int depth);

Json read_raw(ByteReader& r) {
  const std::uint32_t length = r.u32();
  Json out = Json::array();
  for (std::uint8_t b : r.bytes(length)) out.push_back(b);
  return out;
}

Json read_reference(ByteReader& r) {
  const std::uint32_t count = r.u32();
  Json items = Json::array();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string form = r.fourcc();
    Json v;
    if (form == "Idnt" || form == "indx") {
      v = r.u32();
    } else {
      v = Json::object();
      set_name(v, r.unicode_string());
      v["classID"] = read_key(r);
      if (form == "prop") {
        v["keyID"] = read_key(r);
      } else if (form == "Enmr") {
        v["typeID"] = read_key(r);
        v["enum"] = read_key(r);
      } else if (form == "rele") {
        v["offset"] = r.i32();
      } else if (form == "name") {
        v["name"] = r.unicode_string();
      } else if (form != "Clss") {
        r.fail("unknown reference form " + form);
      }
    }
    items.push_back({{"t", form}, {"v", std::move(v)}});
  }
  return items;
}

Json read_value(ByteReader& r, const std::string& type, int depth) {
  if (depth > kMaxDepth) r.fail("nesting too deep");
  if (type == "Objc" || type == "GlbO") return read_descriptor_at(r, depth + 1);
  if (type == "VlLs") {
    const std::uint32_t count = r.u32();
    Json list = Json::array();
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string item_type = r.fourcc();
      Json v = read_value(r, item_type, depth + 1);
      list.push_back({{"t", std::move(item_type)}, {"v", std::move(v)}});
    }
    return list;
  }
  if (type == "TEXT") return r.unicode_string();
  if (type == "long") return r.i32();
  if (type == "comp") return r.i64();
  if (type == "doub") return r.f64();
  if (type == "bool") return r.u8() != 0;
  if (type == "UntF") {
    std::string unit = r.fourcc();
    return {{"type", std::move(unit)}, {"val", r.f64()}};
  }
  if (type == "UnFl") {
    std::string unit = r.fourcc();
    const std::uint32_t count = r.u32();
    r.need(std::size_t{count} * 8);
    Json values = Json::array();
    for (std::uint32_t i = 0; i < count; ++i) values.push_back(r.f64());
    return {{"type", std::move(unit)}, {"values", std::move(values)}};
  }
  if (type == "enum") {
    std::string type_id = read_key(r);
    Json v = Json::object();
    v[type_id] = read_key(r);
    return v;
  }
  if (type == "type" || type == "GlbC") {
    Json v = Json::object();
    set_name(v, r.unicode_string());
    v["classID"] = read_key(r);
    return v;
  }
  if (type == "obj ") return read_reference(r);
  if (type == "tdta" || type == "alis" || type == "Pth ") return read_raw(r);
  r.fail("unknown type " + type);
}

Json read_descriptor_at(ByteReader& r, int depth) {
  if (depth > kMaxDepth) r.fail("nesting too deep");
  Json target = Json::object();
  set_name(target, r.unicode_string());
  target["classID"] = read_key(r);
  const std::uint32_t count = r.u32();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string key = read_key(r);
    std::string type = r.fourcc();
    Json v = read_value(r, type, depth);
    target[key] = {{"t", std::move(type)}, {"v", std::move(v)}};
  }
  return target;
}

// --- writing ---

const Json& member(const Json& obj, const char* key, const std::string& type) {
  if (!obj.is_object() || !obj.contains(key)) fail("bad value for type " + type);
  return obj.at(key);
}

std::string text_of(const Json& v, const std::string& type) {
  if (!v.is_string()) fail("bad value for type " + type);
  return v.get<std::string>();
}

double number_of(const Json& v, const std::string& type) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (!v.is_number()) fail("bad value for type " + type);
  return v.get<double>();
}

std::int64_t integer_of(const Json& v, const std::string& type) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  const double d = number_of(v, type);
  if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) fail("bad value for type " + type);
  return static_cast<std::int64_t>(std::trunc(d));
}

std::string name_of(const Json& v) {
  return v.is_object() && v.contains("__name") && v["__name"].is_string()
             ? v["__name"].get<std::string>()
             : std::string();
}

void write_descriptor_at(ByteWriter& w, const Json& d, int depth);

void write_raw(ByteWriter& w, const Json& v, const std::string& type) {
  if (v.is_binary()) {
    w.u32(static_cast<std::uint32_t>(v.get_binary().size()));
    w.bytes(v.get_binary());
    return;
  }
  if (!v.is_array()) fail("bad value for type " + type);
  w.u32(static_cast<std::uint32_t>(v.size()));
  for (const Json& b : v) w.u8(static_cast<std::uint8_t>(integer_of(b, type)));
}

void write_reference(ByteWriter& w, const Json& items) {
  if (!items.is_array()) fail("bad value for type obj ");
  w.u32(static_cast<std::uint32_t>(items.size()));
  for (const Json& item : items) {
    const std::string form = text_of(member(item, "t", "obj "), "obj ");
    const Json& v = member(item, "v", form);
    w.fourcc(form);
    if (form == "Idnt" || form == "indx") {
      w.u32(static_cast<std::uint32_t>(integer_of(v, form)));
      continue;
    }
    w.unicode_string(name_of(v), true);
    write_key(w, text_of(member(v, "classID", form), form));
    if (form == "prop") {
      write_key(w, text_of(member(v, "keyID", form), form));
    } else if (form == "Enmr") {
      write_key(w, text_of(member(v, "typeID", form), form));
      write_key(w, text_of(member(v, "enum", form), form));
    } else if (form == "rele") {
      w.i32(static_cast<std::int32_t>(integer_of(member(v, "offset", form), form)));
    } else if (form == "name") {
      w.unicode_string(text_of(member(v, "name", form), form), true);
    } else if (form != "Clss") {
      fail("unknown reference form " + form);
    }
  }
}

void write_value(ByteWriter& w, const std::string& type, const Json& v, int depth) {
  if (depth > kMaxDepth) fail("nesting too deep");
  if (type == "Objc" || type == "GlbO") {
    write_descriptor_at(w, v, depth + 1);
  } else if (type == "VlLs") {
    if (!v.is_array()) fail("bad value for type VlLs");
    w.u32(static_cast<std::uint32_t>(v.size()));
    for (const Json& item : v) {
      const std::string item_type = text_of(member(item, "t", type), type);
      w.fourcc(item_type);
      write_value(w, item_type, member(item, "v", item_type), depth + 1);
    }
  } else if (type == "TEXT") {
    w.unicode_string(text_of(v, type), true);
  } else if (type == "long") {
    w.u32(static_cast<std::uint32_t>(integer_of(v, type)));
  } else if (type == "comp") {
    w.u64(static_cast<std::uint64_t>(integer_of(v, type)));
  } else if (type == "doub") {
    w.f64(number_of(v, type));
  } else if (type == "bool") {
    w.u8(number_of(v, type) != 0 ? 1 : 0);
  } else if (type == "UntF") {
    w.fourcc(text_of(member(v, "type", type), type));
    w.f64(number_of(member(v, "val", type), type));
  } else if (type == "UnFl") {
    w.fourcc(text_of(member(v, "type", type), type));
    const Json& values = member(v, "values", type);
    if (!values.is_array()) fail("bad value for type UnFl");
    w.u32(static_cast<std::uint32_t>(values.size()));
    for (const Json& x : values) w.f64(number_of(x, type));
  } else if (type == "enum") {
    if (!v.is_object() || v.size() != 1) fail("bad value for type enum");
    write_key(w, v.begin().key());
    write_key(w, text_of(v.begin().value(), type));
  } else if (type == "type" || type == "GlbC") {
    w.unicode_string(name_of(v), true);
    write_key(w, text_of(member(v, "classID", type), type));
  } else if (type == "obj ") {
    write_reference(w, v);
  } else if (type == "tdta" || type == "alis" || type == "Pth ") {
    write_raw(w, v, type);
  } else {
    fail("unknown type " + type);
  }
}

void write_descriptor_at(ByteWriter& w, const Json& d, int depth) {
  if (!d.is_object()) fail("a descriptor must be an object");
  w.unicode_string(name_of(d), true);
  write_key(w, d.contains("classID") && d["classID"].is_string() ? d["classID"].get<std::string>()
                                                                  : std::string());
  std::uint32_t count = 0;
  for (const auto& [key, value] : d.items()) count += key != "classID" && key != "__name";
  w.u32(count);
  for (const auto& [key, value] : d.items()) {
    if (key == "classID" || key == "__name") continue;
    if (!value.is_object() || !value.contains("t") || !value["t"].is_string() ||
        !value.contains("v"))
      fail("key " + key + " has no typed value");
    const std::string type = value["t"].get<std::string>();
    write_key(w, key);
    w.fourcc(type);
    write_value(w, type, value["v"], depth);
  }
}

}  // namespace

Json read_descriptor(ByteReader& reader) { return read_descriptor_at(reader, 0); }

Json read_descriptor_value(ByteReader& reader, const std::string& type) {
  return read_value(reader, type, 0);
}

void write_descriptor(ByteWriter& writer, const Json& descriptor) {
  write_descriptor_at(writer, descriptor, 0);
}

DescriptorRead parse_descriptor(std::span<const std::uint8_t> bytes, std::size_t offset) {
  ByteReader r(bytes, kDescriptorContext, offset);
  Json d = read_descriptor(r);
  return {std::move(d), r.pos() - offset};
}

std::size_t write_descriptor(RenderBuffer& buffer, const Json& descriptor, std::size_t offset) {
  ByteWriter w(buffer, offset);
  write_descriptor(w, descriptor);
  return w.pos() - offset;
}

Bytes descriptor_bytes(const Json& descriptor) {
  return write_bytes([&](ByteWriter& w) { write_descriptor(w, descriptor); });
}

}  // namespace qv::psd
