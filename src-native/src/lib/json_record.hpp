#pragma once
// A strict reader for the records that arrive as JSON text (job options, plugin
// manifests, the native menu layout): a key given twice is an error,
// every value must have its field's type, a record may also come as an array of
// its values in field order, and every error names what failed and where.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/types.hpp"

namespace quillavent_lib {

enum class FieldType {
  Text,           // a string
  Bool,           // true or false; null is refused
  U32,            // a whole number from 0 to 4294967295
  Any,            // any value
  OptionalText,   // a string or null (null reads as absent)
  OptionalBool,   // a boolean or null (null reads as absent)
  U32List,        // an array of U32
  RecordList,     // an array of `record`
};

struct RecordSpec;

struct FieldSpec {
  std::string_view name;
  FieldType type;
  bool required;              // in the object form
  quillavent_shell::Json fallback = nullptr;  // the value of an absent optional field
  const RecordSpec* record = nullptr;         // for RecordList
};

struct RecordSpec {
  std::string_view name;  // "struct NativeMenuItemSpec"
  std::vector<FieldSpec> fields;
  std::size_t min_array_values;  // the array form's shortest length
};

// Reads one record from text. The answer is an object with every field (absent
// optional fields as their fallback, or left out when the fallback is null), or
// the error description ("missing field `copies` at line 1 column 42").
std::variant<quillavent_shell::Json, std::string> read_record(std::string_view text, const RecordSpec& spec);

// The same for one member of an object given as text ("spec" of the command
// arguments): answers the member's record, or an error when it is absent.
std::variant<quillavent_shell::Json, std::string> read_record_member(std::string_view object_text,
                                                                     std::string_view member, const RecordSpec& spec);

}  // namespace quillavent_lib
