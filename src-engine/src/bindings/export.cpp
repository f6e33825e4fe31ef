#include "bindings/export.hpp"

namespace qv::bindings {

std::vector<std::string>& export_names() {
  static std::vector<std::string> names;
  return names;
}

val error_value(const char* message) {
  return val::global("Error").new_(val(std::string(message)));
}

}  // namespace qv::bindings
