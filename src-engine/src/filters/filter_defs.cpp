#include "filters/filter_defs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/error.hpp"
#include "pixels/blur.hpp"
#include "pixels/buffer_check.hpp"
#include "pixels/buffer_ops.hpp"
#include "pixels/convolve.hpp"

namespace qv::filters {
namespace {

using Applicator = void (*)(std::span<const std::uint8_t> source, Rect source_rect, const Json& descriptor,
                            std::uint32_t foreground, std::uint32_t background,
                            std::span<std::uint8_t> destination, Rect destination_rect);

struct FilterDef {
  const char* id;
  Json (*create)();
  Applicator apply;
};

Json typed(const char* t, Json v) { return {{"t", t}, {"v", std::move(v)}}; }
Json unit(const char* type, double val) { return typed("UntF", {{"type", type}, {"val", val}}); }

// A number from a descriptor value ({t, v} with v a number or a unit value).
double number_of(const Json& descriptor, const char* key, double fallback) {
  if (!descriptor.is_object() || !descriptor.contains(key)) return fallback;
  const Json& node = descriptor[key];
  const Json& v = node.is_object() && node.contains("v") ? node["v"] : node;
  if (v.is_number()) return v.get<double>();
  if (v.is_object() && v.contains("val") && v["val"].is_number()) return v["val"].get<double>();
  return fallback;
}

Json create_unsharp_mask() {
  return {{"classID", "UnsM"}, {"Amnt", unit("#Prc", 142)}, {"Rds", unit("#Pxl", 4.5)}, {"Thsh", typed("long", 0)}};
}

void apply_unsharp_mask(std::span<const std::uint8_t> source, Rect source_rect, const Json& descriptor,
                        std::uint32_t, std::uint32_t, std::span<std::uint8_t> destination, Rect destination_rect) {
  const double amount = number_of(descriptor, "Amnt", 142) / 100;
  const double radius = number_of(descriptor, "Rds", 4.5);
  const double threshold = number_of(descriptor, "Thsh", 0);
  pixels::copy_pixels(source, source_rect, destination, destination_rect);
  const std::size_t n = static_cast<std::size_t>(destination_rect.area()) * 4;
  const std::vector<std::uint8_t> original(destination.begin(), destination.begin() + static_cast<std::ptrdiff_t>(n));
  apply_premultiplied_blur(
      radius, [](std::span<std::uint8_t> rgba, Rect rect, double sigma) { pixels::gaussian_blur_rgba_in_place(rgba, rect, sigma); },
      destination, destination_rect);
  for (std::size_t i = 0; i < n; i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      const double diff = double(original[i + c]) - destination[i + c];
      const double magnitude = std::fabs(diff) - threshold;
      const double sharpened = magnitude > 0 ? original[i + c] + amount * std::copysign(magnitude, diff) : original[i + c];
      destination[i + c] = static_cast<std::uint8_t>(std::clamp(std::trunc(sharpened), 0.0, 255.0));
    }
    destination[i + 3] = original[i + 3];
  }
}

constexpr std::array<FilterDef, 1> kFilters{{{"UnsM", create_unsharp_mask, apply_unsharp_mask}}};

const FilterDef* find(const std::string& id) {
  for (const FilterDef& f : kFilters)
    if (id == f.id) return &f;
  return nullptr;
}

}  // namespace

void apply_premultiplied_blur(double factor, const BlurFunction& blur, std::span<std::uint8_t> rgba, Rect rect) {
  pixels::require_buffer(rgba.size(), rect, 4, "applyPremultipliedBlur");
  const auto pixels = rgba.first(static_cast<std::size_t>(rect.area()) * 4);
  pixels::premultiply_rgba(pixels);
  if (factor >= 1) {
    blur(pixels, rect, factor);
  } else {
    // Too small for the blur's boxes: a 3 × 3 Gaussian of that sigma.
    std::vector<double> kernel(9);
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x)
        kernel[(y + 1) * 3 + x + 1] = factor > 0 ? std::exp(-(x * x + y * y) / (2 * factor * factor)) : (x == 0 && y == 0);
    const std::vector<std::uint8_t> copy(pixels.begin(), pixels.end());
    pixels::convolve_rgba(copy, pixels, rect.width, rect.height, pixels::normalize_kernel(kernel), 0xFF000000u);
  }
  pixels::unpremultiply_rgba(pixels);
}

std::optional<Json> create_filter_descriptor(const std::string& id) {
  const FilterDef* f = find(id);
  if (!f || !f->create) return std::nullopt;
  return f->create();
}

void apply_filter_to_pixels(const std::string& id, std::span<const std::uint8_t> source, Rect source_rect,
                            const Json& descriptor, std::uint32_t foreground, std::uint32_t background,
                            std::span<std::uint8_t> destination, Rect destination_rect) {
  const FilterDef* f = find(id);
  if (!f || !f->apply) throw Error("filter: unknown filter " + id);
  f->apply(source, source_rect, descriptor, foreground, background, destination, destination_rect);
}

}  // namespace qv::filters
