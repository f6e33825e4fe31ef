#include "pixels/buffer_ops.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/error.hpp"
#include "core/geom_json.hpp"
#include "pixels/alloc.hpp"
#include "pixels/buffer_check.hpp"

namespace qv::pixels {
namespace {

template <std::size_t kBpp>
void copy_area(std::span<const std::uint8_t> src, Rect sr, std::span<std::uint8_t> dst, Rect dr,
               std::optional<Rect> clip, const char* what) {
  require_buffer(src.size(), sr, kBpp, what);
  require_buffer(dst.size(), dr, kBpp, what);
  Rect area = sr.intersect(dr);
  if (clip) area = area.intersect(*clip);
  if (area.is_empty()) return;
  const std::size_t row = std::size_t(area.width) * kBpp;
  for (std::int32_t y = area.y; y < area.bottom(); ++y) {
    const std::size_t s = (std::size_t(y - sr.y) * sr.width + (area.x - sr.x)) * kBpp;
    const std::size_t d = (std::size_t(y - dr.y) * dr.width + (area.x - dr.x)) * kBpp;
    std::memmove(dst.data() + d, src.data() + s, row);
  }
}

}  // namespace

void fill_buffer(std::span<std::uint8_t> rgba, std::uint32_t value, std::uint32_t mask) {
  const std::size_t n = rgba.size() / 4;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t w;
    std::memcpy(&w, rgba.data() + 4 * i, 4);
    w = (w & mask) | value;
    std::memcpy(rgba.data() + 4 * i, &w, 4);
  }
}

void copy_buffer(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
  const std::size_t n = std::min(source.size(), destination.size()) / 4 * 4;
  std::memmove(destination.data(), source.data(), n);
}

void extract_channel_byte(std::span<const std::uint8_t> rgba, std::span<std::uint8_t> channel, int index) {
  if (index < 0 || index > 3) throw Error("extractChannelByte: byte index out of range");
  const std::size_t n = std::min(rgba.size() / 4, channel.size());
  for (std::size_t i = 0; i < n; ++i) channel[i] = rgba[4 * i + index];
}

void extract_channel(std::span<const std::uint8_t> channel, std::span<std::uint8_t> rgba, int index) {
  if (index < 0 || index > 3) throw Error("extractChannel: byte index out of range");
  const std::size_t n = std::min(rgba.size() / 4, channel.size());
  for (std::size_t i = 0; i < n; ++i) rgba[4 * i + index] = channel[i];
}

bool is_buffer_uniform(std::span<const std::uint8_t> buffer, std::uint8_t value) {
  return std::all_of(buffer.begin(), buffer.end(), [value](std::uint8_t b) { return b == value; });
}

void copy_pixels(std::span<const std::uint8_t> source, Rect source_rect, std::span<std::uint8_t> destination,
                 Rect destination_rect, std::optional<Rect> clip) {
  copy_area<4>(source, source_rect, destination, destination_rect, clip, "copyPixels");
}

void copy_channel(std::span<const std::uint8_t> source, Rect source_rect, std::span<std::uint8_t> destination,
                  Rect destination_rect, std::optional<Rect> clip) {
  copy_area<1>(source, source_rect, destination, destination_rect, clip, "copyChannel");
}

void trace_channel_boundary(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, Rect bounds) {
  require_buffer(src.size(), bounds, 1, "traceChannelBoundary");
  require_buffer(dst.size(), bounds, 1, "traceChannelBoundary");
  const std::int64_t w = bounds.width, h = bounds.height;
  for (std::int64_t y = 0; y < h; ++y) {
    const std::uint8_t* row = src.data() + y * w;
    for (std::int64_t x = 0; x < w; ++x) {
      if (row[x] < 128) continue;
      const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1 || row[x - 1] < 128 ||
                        row[x + 1] < 128 || row[x - w] < 128 || row[x + w] < 128;
      if (edge) dst[y * w + x] = 255;
    }
  }
}

void build_mip_pyramid_box(std::vector<ChannelLevel>& chain) {
  if (chain.empty()) return;
  require_buffer(chain.back().channel.size(), chain.back().rect, 1, "buildMipPyramidBox");
  while (chain.back().rect.width >= 2 && chain.back().rect.height >= 2) {
    const ChannelLevel& last = chain.back();
    const std::int32_t w = last.rect.width / 2, h = last.rect.height / 2;
    // Floored halves keep a level's rect in the coordinates of a level of half the size.
    const Rect rect{last.rect.x >> 1, last.rect.y >> 1, w, h};
    Bytes level = alloc_exact(std::size_t(w) * h);
    const std::size_t stride = static_cast<std::size_t>(last.rect.width);
    for (std::int32_t y = 0; y < h; ++y) {
      const std::uint8_t* a = last.channel.data() + 2 * y * stride;
      const std::uint8_t* b = a + stride;
      for (std::int32_t x = 0; x < w; ++x)
        level[std::size_t(y) * w + x] =
            static_cast<std::uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
    }
    chain.push_back({std::move(level), rect});
  }
}

Json mip_pyramid_box_levels(const Json& chain) {
  if (!chain.is_array() || chain.size() < 2) throw Error("buildMipPyramidBox: expected [channel, rect, ...]");
  std::vector<ChannelLevel> levels{{binary_of(chain[chain.size() - 2], "buildMipPyramidBox"),
                                    rect_from_json(chain[chain.size() - 1])}};
  build_mip_pyramid_box(levels);
  Json added = Json::array();
  for (std::size_t i = 1; i < levels.size(); ++i) {
    added.push_back(binary_json(std::move(levels[i].channel)));
    added.push_back(to_json(levels[i].rect));
  }
  return added;
}

Bytes sample_nearest(std::span<const std::uint8_t> rgba, int width, int height, int out_width, int out_height) {
  if (width < 1 || height < 1 || out_width < 1 || out_height < 1)
    throw Error("sampleNearest: sizes must be at least 1");
  require_buffer(rgba.size(), Rect{0, 0, width, height}, 4, "sampleNearest");
  std::vector<std::uint32_t> columns(static_cast<std::size_t>(out_width));
  for (int x = 0; x < out_width; ++x)
    columns[x] = static_cast<std::uint32_t>(
        std::min<std::int64_t>(width - 1, static_cast<std::int64_t>(x) * width / out_width));
  Bytes out = alloc_buffer(static_cast<std::size_t>(out_width) * static_cast<std::size_t>(out_height) * 4);
  std::uint8_t* o = out.data();
  for (int y = 0; y < out_height; ++y) {
    const std::int64_t row = std::min<std::int64_t>(height - 1, static_cast<std::int64_t>(y) * height / out_height);
    const std::uint8_t* src = rgba.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 4;
    for (int x = 0; x < out_width; ++x, o += 4) std::memcpy(o, src + static_cast<std::size_t>(columns[x]) * 4, 4);
  }
  return out;
}

}  // namespace qv::pixels
