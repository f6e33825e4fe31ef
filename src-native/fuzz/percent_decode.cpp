// Header values through the path decoding of file writes and print jobs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/file_commands.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string header(reinterpret_cast<const char*>(data), size);
  (void)quillavent_lib::percent_decode(header);
  return 0;
}
