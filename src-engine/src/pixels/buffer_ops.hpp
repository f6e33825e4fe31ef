#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/json.hpp"
#include "geom/rect.hpp"

namespace qv::pixels {

// RGBA buffers hold interleaved bytes R, G, B, A (straight alpha), rows of the
// rect's width; read as little-endian 32-bit words a pixel is
// A << 24 | B << 16 | G << 8 | R. 8-bit channels hold one byte per pixel.
// Buffers smaller than their rect fail "<operation>: buffer smaller than its rect".

// Every pixel word becomes (word AND mask) OR value.
void fill_buffer(std::span<std::uint8_t> rgba, std::uint32_t value, std::uint32_t mask);
// Copies the whole 32-bit words of the shorter buffer.
void copy_buffer(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);
// Byte `index` (3 = alpha) of every pixel into the channel, and back.
void extract_channel_byte(std::span<const std::uint8_t> rgba, std::span<std::uint8_t> channel, int index);
void extract_channel(std::span<const std::uint8_t> channel, std::span<std::uint8_t> rgba, int index);
bool is_buffer_uniform(std::span<const std::uint8_t> buffer, std::uint8_t value);

// Copies the overlap of the two rects (and the clip) pixel for pixel, each
// buffer addressed by its own rect.
void copy_pixels(std::span<const std::uint8_t> source, Rect source_rect,
                 std::span<std::uint8_t> destination, Rect destination_rect,
                 std::optional<Rect> clip = std::nullopt);
void copy_channel(std::span<const std::uint8_t> source, Rect source_rect,
                  std::span<std::uint8_t> destination, Rect destination_rect,
                  std::optional<Rect> clip = std::nullopt);

// Nearest-neighbour resampling of a width × height RGBA image to
// out_width × out_height: output pixel (x, y) takes source pixel
// (min(width - 1, floor(x * width / out_width)), the same for y).
Bytes sample_nearest(std::span<const std::uint8_t> rgba, int width, int height, int out_width, int out_height);

// Sets 255 in the destination at every source pixel of at least 128 that lies
// on the border of `bounds` or has a 4-neighbour below 128; both channels are
// laid out over `bounds`.
void trace_channel_boundary(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                            Rect bounds);

// A box mip chain of 8-bit levels: while the last level is at least 2 × 2, a
// level of half its size (floored) whose pixels are (sum of a 2 × 2 block + 2) >> 2.
struct ChannelLevel {
  Bytes channel;
  Rect rect;
};
void build_mip_pyramid_box(std::vector<ChannelLevel>& chain);
// The chain [channel, rect, ...] of the value model; answers the levels added.
Json mip_pyramid_box_levels(const Json& chain);

}  // namespace qv::pixels
