// The PNG and JPEG decoders on hostile bytes: each may fail only with
// qv::Error; a decoded image has exactly width × height RGBA pixels, and a PNG
// written from it decodes to the same pixels; decoding again gives the same
// pixels, so no uncleared memory reaches an image.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/format_detect.hpp"
#include "codecs/jpeg_codec.hpp"
#include "codecs/png_codec.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace qv;

void check_shape(const codecs::RasterImage& image) {
  fuzz::check(image.width > 0 && image.height > 0);
  fuzz::check(image.rgba.size() == std::size_t{image.width} * image.height * 4);
}

void scribble_free_memory(std::size_t size) {
  for (std::size_t n : {size, size / 3 + 64, std::size_t{4096}}) {
    void* p = std::malloc(n);
    if (!p) continue;
    std::memset(p, 0xA5, n);
    std::free(p);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silence_notices();
  const auto bytes = fuzz::input(data, size);
  codecs::detect_format(bytes);
  try {
    const codecs::RasterImage image = codecs::decode_png(bytes);
    check_shape(image);
    const Bytes again = codecs::encode_png(image.rgba.bytes(), image.width, image.height);
    const codecs::RasterImage back = codecs::decode_png(again);
    fuzz::check(back.width == image.width && back.height == image.height);
    fuzz::check(std::equal(back.rgba.bytes().begin(), back.rgba.bytes().end(), image.rgba.bytes().begin()));
  } catch (const Error&) {
  }
  try {
    const codecs::RasterImage image = codecs::decode_jpeg(bytes);
    check_shape(image);
    // The same pixels again after memory the decoder may reuse was scribbled
    // on: nothing of an earlier allocation shows through.
    scribble_free_memory(image.rgba.size() * 2);
    const codecs::RasterImage again = codecs::decode_jpeg(bytes);
    fuzz::check(std::equal(again.rgba.bytes().begin(), again.rgba.bytes().end(), image.rgba.bytes().begin()));
  } catch (const Error&) {
  }
  return 0;
}
