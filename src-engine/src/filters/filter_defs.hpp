#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/json.hpp"
#include "geom/rect.hpp"

namespace qv::filters {

// A blur applied in place: (rgba, rect, radius).
using BlurFunction = std::function<void(std::span<std::uint8_t>, Rect, double)>;

// Premultiplies colour by alpha (rounded; opaque pixels untouched), blurs in
// place with `blur` at radius = factor (below 1, a normalised 3 × 3 Gaussian of
// sigma = factor instead), and unpremultiplies (rounded; alpha 0 and 255 untouched).
void apply_premultiplied_blur(double factor, const BlurFunction& blur, std::span<std::uint8_t> rgba, Rect rect);

// A new default parameter descriptor for the filter id or adjustment key
// ({classID, key: {t, v}...}), or none when it has no parameters or is not known.
std::optional<Json> create_filter_descriptor(const std::string& id);

// Whether apply_filter_to_pixels has pixels for the filter id.
bool has_filter_kernel(const std::string& id);

// Applies the filter to the source pixels into the destination (both RGBA over
// their rects). Fails "filter: unknown filter <id>" for a filter without pixels.
void apply_filter_to_pixels(const std::string& id, std::span<const std::uint8_t> source, Rect source_rect,
                            const Json& descriptor, std::uint32_t foreground, std::uint32_t background,
                            std::span<std::uint8_t> destination, Rect destination_rect);

}  // namespace qv::filters
