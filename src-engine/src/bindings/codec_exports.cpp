// The raster codecs and format detection for the page's format registry.
#include <emscripten/bind.h>

#include "bindings/export.hpp"
#include "codecs/format_detect.hpp"
#include "codecs/jpeg_codec.hpp"
#include "codecs/png_codec.hpp"

namespace qv::bindings {
namespace {

// {width, height, dpi, buffer}: the pixels are copied out of the heap once,
// straight from the decoder's own block.
val image_to_js(const codecs::RasterImage& image) {
  val out = val::object();
  out.set("width", image.width);
  out.set("height", image.height);
  out.set("dpi", image.dpi);
  out.set("buffer", bytes_to_js(image.rgba.bytes()));
  return out;
}

// {width, height, maxPixels} from the header, or null: what the page checks
// before it asks for a decode that would not fit.
val read_raster_header(std::span<const std::uint8_t> bytes) {
  const std::optional<codecs::RasterHeader> header = codecs::read_raster_header(bytes);
  if (!header) return val::null();
  val out = val::object();
  out.set("width", header->width);
  out.set("height", header->height);
  out.set("maxPixels", static_cast<double>(codecs::kMaxPixels));
  return out;
}

val decode_png(std::span<const std::uint8_t> bytes) { return image_to_js(codecs::decode_png(bytes)); }
val decode_jpeg(std::span<const std::uint8_t> bytes) { return image_to_js(codecs::decode_jpeg(bytes)); }

// {width, height, dpi, buffer} of the band's rows, with `top`, where they go,
// and `pictureHeight`.
val decode_jpeg_band(std::span<const std::uint8_t> bytes, std::uint32_t index, std::uint32_t count) {
  const codecs::RasterBand band = codecs::decode_jpeg_band(bytes, index, count);
  val out = image_to_js(band.image);
  out.set("top", band.top);
  out.set("pictureHeight", band.height);
  return out;
}

}  // namespace
}  // namespace qv::bindings

EMSCRIPTEN_BINDINGS(quillavent_codecs) {
  using namespace qv::bindings;
  def<&qv::codecs::detect_format_of_head>("detectFormat");
  def<&qv::codecs::detect_raster_format>("detectRasterFormat");
  def<&read_raster_header>("readRasterHeader");
  def<&decode_png>("decodePng");
  def<&qv::codecs::encode_png>("encodePng");
  def<&decode_jpeg>("decodeJpeg");
  def<&qv::codecs::jpeg_band_count>("jpegBandCount");
  def<&decode_jpeg_band>("decodeJpegBand");
  def<&qv::codecs::encode_jpeg>("encodeJpeg");
}
