#include <algorithm>

#include "fuzz_support.hpp"
#include "psd/path_record_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  const Json records = psd::read_path_points(fuzz::input(data, size), 0, size, 1, 1);
  // Every record keeps all of its bytes.
  const Bytes written = psd::path_records_bytes(records, 1, 1);
  fuzz::check(written.size() == size / 26 * 26);
  fuzz::check(std::equal(written.begin(), written.end(), data));
  return 0;
}
