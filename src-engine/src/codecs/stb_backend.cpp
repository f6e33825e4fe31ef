#include "codecs/stb_backend.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "core/error.hpp"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif

// The library copies zero bytes from a null pointer when a PNG has an empty
// image data chunk; harmless, and the only check the sanitizers are not to
// make inside it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("nonnull-attribute"))), apply_to = function)
#endif

// Zeroed memory, so that no buffer of the library's can show what an earlier
// image left in memory.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(p, size) std::realloc(p, size)
#define STBI_FREE(p) std::free(p)
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#if defined(__clang__)
#pragma clang attribute pop
#endif
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace qv::codecs::stb {
namespace {

// Apple's optimised PNGs store premultiplied BGR; read them as ordinary PNGs.
const bool kLibrarySetUp = [] {
  stbi_set_unpremultiply_on_load(1);
  stbi_convert_iphone_png_to_rgb(1);
  return true;
}();

int length_of(std::span<const std::uint8_t> data, const char* format) {
  if (data.size() > static_cast<std::size_t>(INT_MAX)) throw Error(std::string(format) + ": the file is too large");
  return static_cast<int>(data.size());
}

[[noreturn]] void fail(const char* format, const Info& info) {
  const char* reason = stbi_failure_reason();
  // Reported the way every failed pixel allocation is.
  if (reason && std::strcmp(reason, "outofmem") == 0) out_of_memory(std::size_t{info.width} * info.height * 4);
  throw Error(std::string(format) + ": " + (reason ? reason : "the image could not be decoded"));
}

void append(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

}  // namespace

std::optional<Info> info(std::span<const std::uint8_t> data) {
  if (data.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  int w = 0, h = 0, n = 0;
  const int len = static_cast<int>(data.size());
  if (!stbi_info_from_memory(data.data(), len, &w, &h, &n) || w <= 0 || h <= 0) return std::nullopt;
  return Info{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
              stbi_is_16_bit_from_memory(data.data(), len) != 0};
}

RasterImage decode_rgba(std::span<const std::uint8_t> data, const char* format, const Info& info) {
  (void)kLibrarySetUp;
  const int len = length_of(data, format);
  int w = 0, h = 0, n = 0;
  if (!info.sixteen_bit) {
    stbi_uc* pixels = stbi_load_from_memory(data.data(), len, &w, &h, &n, 4);
    if (!pixels) fail(format, info);
    return {std::uint32_t(w), std::uint32_t(h), 0, PixelBuffer::adopt(pixels, std::size_t(w) * std::size_t(h) * 4)};
  }
  std::unique_ptr<stbi_us, void (*)(void*)> wide(stbi_load_16_from_memory(data.data(), len, &w, &h, &n, 4),
                                                 stbi_image_free);
  if (!wide) fail(format, info);
  const std::size_t count = std::size_t(w) * std::size_t(h) * 4;
  PixelBuffer out = PixelBuffer::allocate(count);
  const stbi_us* src = wide.get();
  std::uint8_t* dst = out.data();
  // Nearest 8-bit value: v × 255 / 65535, rounded.
  for (std::size_t i = 0; i < count; ++i) dst[i] = static_cast<std::uint8_t>((src[i] * 255u + 32767u) / 65535u);
  return {std::uint32_t(w), std::uint32_t(h), 0, std::move(out)};
}

Bytes write_png(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, int components) {
  Bytes out;
  const int stride = static_cast<int>(width) * components;
  if (!stbi_write_png_to_func(append, &out, static_cast<int>(width), static_cast<int>(height), components, pixels, stride))
    throw Error("PNG: the image could not be encoded");
  return out;
}

Bytes write_jpeg(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height, int quality) {
  Bytes out;
  if (!stbi_write_jpg_to_func(append, &out, static_cast<int>(width), static_cast<int>(height), 3, rgb, quality))
    throw Error("JPEG: the image could not be encoded");
  return out;
}

}  // namespace qv::codecs::stb
