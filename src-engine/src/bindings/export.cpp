#include "bindings/export.hpp"

namespace qv::bindings {

std::vector<std::string>& export_names() {
  static std::vector<std::string> names;
  return names;
}

std::span<std::uint8_t> page_scratch(std::size_t byte_length) {
  static Bytes bytes;
  // A large buffer is let go once requests are far smaller again.
  if (bytes.size() > (std::size_t{64} << 20) && byte_length < bytes.size() / 4) Bytes().swap(bytes);
  if (bytes.size() < byte_length) bytes.resize(byte_length);
  return std::span(bytes).first(byte_length);
}

val error_value(const char* message) {
  return val::global("Error").new_(val(std::string(message)));
}

}  // namespace qv::bindings
