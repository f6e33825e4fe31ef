#include <emscripten/bind.h>

#include <algorithm>

#include "bindings/export.hpp"
#include "filters/filter_defs.hpp"

namespace qv::bindings {
namespace {

// The page hands its own blur function: each pass runs it on a copy of the
// premultiplied pixels through the engine module's guarded call, so that a
// throwing blur fails the operation instead of unwinding through the engine.
void apply_premultiplied_blur(double factor, const val& blur, std::span<std::uint8_t> rgba, Rect rect) {
  if (blur.typeOf().as<std::string>() != "function")
    throw Error("applyPremultipliedBlur: the blur is not a function");
  const filters::BlurFunction run = [&blur](std::span<std::uint8_t> pixels, Rect r, double radius) {
    const val view = bytes_to_js(pixels);
    const val failure = val::module_property("qvCallSafe")(blur, view, json_to_js(to_json(r)), radius);
    if (!failure.isNull()) throw Error(failure["message"].as<std::string>());
    const Bytes back = bytes_from_js(view);
    std::copy_n(back.begin(), std::min(back.size(), pixels.size()), pixels.begin());
  };
  filters::apply_premultiplied_blur(factor, run, rgba, rect);
}

}  // namespace
}  // namespace qv::bindings

EMSCRIPTEN_BINDINGS(quillavent_filters) {
  using namespace qv::bindings;
  def<&qv::filters::create_filter_descriptor>("createFilterDescriptor");
  def<&qv::filters::apply_filter_to_pixels>("applyFilterToPixels");
  def<&qv::filters::has_filter_kernel>("hasFilterKernel");
  def<&apply_premultiplied_blur>("applyPremultipliedBlur");
}
