#include <emscripten/bind.h>

#include "bindings/export.hpp"
#include "pixels/blur.hpp"
#include "pixels/buffer_ops.hpp"
#include "pixels/color_math.hpp"
#include "pixels/composite.hpp"
#include "pixels/convolve.hpp"
#include "pixels/dither.hpp"
#include "pixels/view_sample.hpp"
#include "transform/transform_pixels.hpp"

namespace qv::bindings {
namespace {

Json rgb_to_hsv(double r, double g, double b) {
  const Hsv c = qv::rgb_to_hsv(r, g, b);
  return {{"h", c.h}, {"s", c.s}, {"v", c.v}};
}

// The page's colour triple names red, green and blue h, l and O.
Json hsv_to_rgb(double h, double s, double v) {
  const Rgb c = qv::hsv_to_rgb(h, s, v);
  return {{"h", c.r}, {"l", c.g}, {"O", c.b}};
}

// The image pixels the view draw reads, which the page copied straight into
// the scratch (scratchView).
void draw_view_from_scratch(Rect source_rect, std::int32_t image_width, std::int32_t image_height,
                            std::span<std::uint8_t> destination, Rect destination_rect, Rect placement, Rect clip,
                            std::int32_t cell) {
  const std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(0, source_rect.area())) * 4;
  pixels::draw_view(page_scratch(n), source_rect, image_width, image_height, destination, destination_rect, placement,
                    clip, cell);
}

}  // namespace
}  // namespace qv::bindings

EMSCRIPTEN_BINDINGS(quillavent_pixels) {
  using namespace qv::bindings;
  namespace px = qv::pixels;
  def<&px::fill_buffer>("fillBuffer");
  def<&px::copy_buffer>("copyBuffer");
  def<&px::extract_channel_byte>("extractChannelByte");
  def<&px::extract_channel>("extractChannel");
  def<&px::is_buffer_uniform>("isBufferUniform");
  def<&px::copy_pixels>("copyPixels");
  def<&px::sample_nearest>("sampleNearest");
  def<&px::view_area_of>("viewAreaOf");
  def<&px::view_source_of>("viewSourceOf");
  def<&px::draw_view>("drawView");
  def<&draw_view_from_scratch>("drawViewFromScratch");
  def<&px::copy_channel>("copyChannel");
  def<&px::trace_channel_boundary>("traceChannelBoundary");
  def<&px::mip_pyramid_box_levels>("buildMipPyramidBox");
  def<&px::composite_normal_dithered>("compositeNormalDithered");
  def<&px::composite_normal_dithered_clipped>("compositeNormalDitheredClipped");
  def<&px::pin_dither_seed>("pinDitherSeed");
  def<&px::box_blur_rgba_in_place>("boxBlurRgbaInPlace");
  def<&px::normalize_kernel>("normalizeKernel");
  def<&px::convolve_rgba>("convolveRGBA");
  def<&px::convolve_channel_3x3>("convolveChannel3x3");
  def<&rgb_to_hsv>("rgbToHsv");
  def<&hsv_to_rgb>("hsvToRgb");
  def<&qv::transform::transform_pixels_json>("transformPixels");
}
