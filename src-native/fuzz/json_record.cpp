// Hostile text through the strict record reader (plugin manifests come from disk).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/json_record.hpp"

using quillavent_lib::FieldType;

static const quillavent_lib::RecordSpec kItem{
    "struct Item",
    {{"label", FieldType::Text, true},
     {"path", FieldType::U32List, false, quillavent_shell::Json::array()},
     {"submenu", FieldType::RecordList, false, quillavent_shell::Json::array(), &kItem},
     {"checked", FieldType::OptionalBool, false},
     {"any", FieldType::Any, false}},
    2};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)quillavent_lib::read_record(text, kItem);
  (void)quillavent_lib::read_record_member(text, "spec", kItem);
  return 0;
}
