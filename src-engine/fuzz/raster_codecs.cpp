// The PNG and JPEG decoders on hostile bytes: each may fail only with
// qv::Error; a decoded image has exactly width × height RGBA pixels, and a PNG
// written from it decodes to the same pixels; decoding again gives the same
// pixels, so no uncleared memory reaches an image. The size the header reader
// gives is the decoded image's (turned, for a JPEG, by its Exif orientation);
// every PNG that decodes has one, a JPEG may not (stray bytes between its
// segments, which the decoder skips, end the header reader's walk).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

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
  const std::optional<codecs::RasterHeader> header = codecs::read_raster_header(bytes);
  const auto header_is = [&](const codecs::RasterImage& image, bool turned) {
    fuzz::check(header.has_value() || turned);
    if (!header) return;
    const bool same = header->width == image.width && header->height == image.height;
    fuzz::check(same || (turned && header->width == image.height && header->height == image.width));
  };
  try {
    const codecs::RasterImage image = codecs::decode_png(bytes);
    check_shape(image);
    header_is(image, false);
    const Bytes again = codecs::encode_png(image.rgba.bytes(), image.width, image.height);
    const codecs::RasterImage back = codecs::decode_png(again);
    fuzz::check(back.width == image.width && back.height == image.height);
    fuzz::check(std::equal(back.rgba.bytes().begin(), back.rgba.bytes().end(), image.rgba.bytes().begin()));
  } catch (const Error&) {
  }
  try {
    const codecs::RasterImage image = codecs::decode_jpeg(bytes);
    check_shape(image);
    header_is(image, true);
    // The same pixels again after memory the decoder may reuse was scribbled
    // on: nothing of an earlier allocation shows through.
    scribble_free_memory(image.rgba.size() * 2);
    const codecs::RasterImage again = codecs::decode_jpeg(bytes);
    fuzz::check(std::equal(again.rgba.bytes().begin(), again.rgba.bytes().end(), image.rgba.bytes().begin()));
    // Cut in bands, the same rows; a later scan of fewer components may still
    // refuse the cut, and only so.
    const std::uint32_t count = codecs::jpeg_band_count(bytes, 3);
    std::size_t at = 0;
    try {
      for (std::uint32_t i = 0; count > 1 && i < count; ++i) {
        const codecs::RasterBand band = codecs::decode_jpeg_band(bytes, i, count);
        fuzz::check(band.top * std::size_t{image.width} * 4 == at && band.image.width == image.width);
        fuzz::check(band.height == image.height && at + band.image.rgba.size() <= image.rgba.size());
        fuzz::check(std::equal(band.image.rgba.bytes().begin(), band.image.rgba.bytes().end(),
                               image.rgba.bytes().begin() + std::ptrdiff_t(at)));
        at += band.image.rgba.size();
      }
      fuzz::check(count == 1 || at == image.rgba.size());
    } catch (const Error& e) {
      fuzz::check(std::string_view(e.what()) == "JPEG: the file cannot be decoded in bands");
    }
  } catch (const Error&) {
  }
  return 0;
}
