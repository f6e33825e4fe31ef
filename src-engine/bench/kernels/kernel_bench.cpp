// The pixel kernels timed beside a plain memory copy of the same bytes (the
// bandwidth floor). Built natively and with Emscripten from this one source, so
// that both run the same code; prints one JSON line per kernel.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include "geom/matrix2d.hpp"
#include "pixels/composite.hpp"
#include "pixels/view_sample.hpp"
#include "transform/transform_pixels.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Best of several batches of at least 0.1 s, in nanoseconds per call. The
// kernel is reached through a pointer the optimiser cannot see through, so it
// stays a function of its own (wasm engines tier up functions, not loops).
double ns_per_call(void (*kernel)(void*), void* state) {
  void (*volatile run)(void*) = kernel;
  for (int i = 0; i < 20; ++i) run(state);
  double best = 1e300;
  for (int batch = 0; batch < 5; ++batch) {
    long calls = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      for (int i = 0; i < 10; ++i) run(state);
      calls += 10;
      elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    } while (elapsed < 1e8);
    best = std::min(best, elapsed / calls);
  }
  return best;
}

struct Copy {
  std::vector<std::uint8_t> from, to;
};

void copy_bytes(void* p) {
  auto* c = static_cast<Copy*>(p);
  std::memcpy(c->to.data(), c->from.data(), c->from.size());
}

struct Composite {
  std::vector<std::uint8_t> stamp, layer;
  qv::Rect rect;
};

void composite(void* p) {
  auto* c = static_cast<Composite*>(p);
  qv::pixels::composite_normal_dithered(c->stamp, c->rect, c->layer, c->rect, c->rect, 0.8, 7);
}

void composite_shown(void* p) {
  auto* c = static_cast<Composite*>(p);
  qv::pixels::composite_normal_dithered(c->stamp, c->rect, c->layer, c->rect, c->rect, 1, 7);
}

struct Transform {
  std::vector<qv::transform::Raster> levels;
  qv::Matrix2D matrix;
  std::size_t out_pixels = 0;
};

void transform(void* p) {
  auto* t = static_cast<Transform*>(p);
  t->out_pixels = static_cast<std::size_t>(qv::transform::transform_pixels(t->levels, t->matrix)->rect.area());
}

// A piece of a 6000 × 4000 picture shown at 1123 × 749: what the view redraws
// when a 2000 × 1250 change of it (a large stroke) is undone.
struct View {
  std::vector<std::uint8_t> source, view;
  qv::Rect source_rect, view_rect, placement;
};

void draw_view(void* p) {
  auto* v = static_cast<View*>(p);
  qv::pixels::draw_view(v->source, v->source_rect, 6000, 4000, v->view, v->view_rect, v->placement, v->view_rect, 8);
}

void report(const char* kernel, std::size_t bytes, double ns, double copy_ns) {
  std::printf("{\"kernel\": \"%s\", \"bytes\": %zu, \"ns\": %.0f, \"copyNs\": %.0f}\n", kernel, bytes, ns, copy_ns);
}

}  // namespace

int main() {
  // A soft round dab over a half-covered layer.
  constexpr int kStamp = 256;
  Composite c{std::vector<std::uint8_t>(kStamp * kStamp * 4), std::vector<std::uint8_t>(kStamp * kStamp * 4),
              {0, 0, kStamp, kStamp}};
  for (int y = 0; y < kStamp; ++y) {
    for (int x = 0; x < kStamp; ++x) {
      const double r = std::hypot(x - 127.5, y - 127.5) / 128;
      std::uint8_t* s = &c.stamp[(y * kStamp + x) * 4];
      std::uint8_t* d = &c.layer[(y * kStamp + x) * 4];
      s[0] = 200, s[1] = 40, s[2] = 90, s[3] = static_cast<std::uint8_t>(255 * std::clamp(1.2 - r, 0.0, 1.0));
      d[0] = static_cast<std::uint8_t>(x), d[1] = static_cast<std::uint8_t>(y), d[2] = 128, d[3] = x < 128 ? 255 : 100;
    }
  }
  Copy stamp_copy{c.stamp, c.layer};
  report("compositeNormalDithered 256x256", c.stamp.size(), ns_per_call(composite, &c),
         ns_per_call(copy_bytes, &stamp_copy));
  // A stroke shown on a photograph: full opacity over opaque pixels, where
  // no dithering can show.
  Composite shown = c;
  for (std::size_t i = 3; i < shown.layer.size(); i += 4) shown.layer[i] = 255;
  report("the same, opacity 1 over opaque pixels", shown.stamp.size(), ns_per_call(composite_shown, &shown),
         ns_per_call(copy_bytes, &stamp_copy));

  // A 1024 × 1024 raster turned by 30° and shrunk to 90 % about its centre.
  constexpr int kRaster = 1024;
  Transform t;
  t.levels.push_back({std::vector<std::uint8_t>(std::size_t(kRaster) * kRaster * 4), {0, 0, kRaster, kRaster}});
  for (std::size_t i = 0; i < t.levels[0].rgba.size(); i += 4) {
    t.levels[0].rgba[i] = static_cast<std::uint8_t>(i * 7), t.levels[0].rgba[i + 1] = static_cast<std::uint8_t>(i >> 11);
    t.levels[0].rgba[i + 2] = 77, t.levels[0].rgba[i + 3] = (i / 4) % 97 == 0 ? 0 : 255;
  }
  t.matrix = qv::Matrix2D{}.translate(-512, -512).rotate(std::numbers::pi / 6).scale(0.9, 0.9).translate(512, 512);
  Copy raster_copy{t.levels[0].rgba, t.levels[0].rgba};
  const double transform_ns = ns_per_call(transform, &t);
  report("transformPixels 1024x1024", t.levels[0].rgba.size(), transform_ns, ns_per_call(copy_bytes, &raster_copy));
  std::fprintf(stderr, "transform result: %zu pixels\n", t.out_pixels);

  View v;
  v.placement = {0, 0, 1123, 749};
  v.view_rect = qv::pixels::view_area_of(6000, 4000, v.placement, {2000, 1300, 2000, 1250});
  v.source_rect = qv::pixels::view_source_of(6000, 4000, v.placement, v.view_rect);
  v.source.resize(std::size_t(v.source_rect.area()) * 4);
  v.view.resize(std::size_t(v.view_rect.area()) * 4);
  for (std::size_t i = 0; i < v.source.size(); ++i) v.source[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(i * 2654435761u >> 24);
  Copy piece_copy{v.source, v.source};
  report("drawView of a 2 MP piece, opaque", v.source.size(), ns_per_call(draw_view, &v), ns_per_call(copy_bytes, &piece_copy));
  for (std::size_t i = 3; i < v.source.size(); i += 4) v.source[i] = static_cast<std::uint8_t>(i * 40503u >> 8);
  report("the same, any alpha", v.source.size(), ns_per_call(draw_view, &v), ns_per_call(copy_bytes, &piece_copy));
  return 0;
}
