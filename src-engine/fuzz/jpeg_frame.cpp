#include "fuzz_support.hpp"
#include "pdf/jpeg_frame.hpp"
#include "pdf/page_writer.hpp"

// The frame header read from a JPEG must either fail with qv::Error or give a
// size the page writer then accepts for those same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  pdf::JpegFrame frame;
  try {
    frame = pdf::read_jpeg_frame(fuzz::input(data, size));
  } catch (const Error&) {
    return 0;
  }
  fuzz::check(frame.width > 0);
  fuzz::check(frame.components == 1 || frame.components == 3 || frame.components == 4);
  const std::uint32_t height = frame.height ? frame.height : 1;
  const double box[] = {0, 0, 100, 100};
  const Bytes pdf = pdf::write_image_page(box, Matrix2D{100, 0, 0, 100, 0, 0}, fuzz::input(data, size), frame.width, height);
  fuzz::check(pdf.size() > size);
  return 0;
}
