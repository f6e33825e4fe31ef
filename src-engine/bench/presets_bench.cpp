// Parse and serialize throughput of a large brush library and a large pattern
// library, each beside a plain copy of the same bytes (the bandwidth floor).
// With QV_PRESET_BENCH_SAVE set to a folder, the generated libraries are also
// written there, so that the wasm benchmark times the very same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>

#include "core/geom_json.hpp"
#include "core/json.hpp"
#include "presets/brush_file.hpp"
#include "presets/pattern_file.hpp"

namespace {

using qv::Bytes;
using qv::Json;

// Photograph-like pixels: smooth shapes with a little noise, so that PackBits
// finds few runs, as in real tips and textures.
struct Noise {
  std::uint32_t state = 12345;
  std::uint8_t next(int amplitude) {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>((state >> 24) % static_cast<std::uint32_t>(amplitude));
  }
};

std::uint8_t clamp_byte(double v) { return static_cast<std::uint8_t>(std::fmin(255, std::fmax(0, v))); }

Json unit(const char* type, double val) { return {{"t", "UntF"}, {"v", {{"type", type}, {"val", val}}}}; }
Json typed(const char* t, Json v) { return {{"t", t}, {"v", std::move(v)}}; }

Json pattern(int index, int side, Noise& noise) {
  Bytes rgba(std::size_t(side) * side * 4);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      std::uint8_t* p = &rgba[(std::size_t(y) * side + x) * 4];
      p[0] = clamp_byte(128 + 100 * std::sin((x + index * 13) / 37.0) + noise.next(24));
      p[1] = clamp_byte(128 + 100 * std::cos(y / 23.0) + noise.next(24));
      p[2] = clamp_byte((x ^ y) & 0xFF);
      p[3] = 255;
    }
  return {{"name", "Texture " + std::to_string(index)},
          {"id", "00000000-0000-4000-8000-" + std::to_string(100000000000 + index)},
          {"pixelData", Json::array({qv::binary_json(std::move(rgba)), qv::to_json(qv::Rect{0, 0, side, side})})}};
}

Json brush_library() {
  constexpr int kTips = 24, kSide = 512, kPatterns = 4;
  Noise noise;
  Json samples = Json::array(), list = Json::array(), patterns = Json::array();
  for (int i = 0; i < kTips; ++i) {
    Bytes channel(std::size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const double r = std::hypot(x - kSide / 2.0, y - kSide / 2.0) / (kSide / 2.0);
        channel[std::size_t(y) * kSide + x] = clamp_byte(255 * (1 - r) + noise.next(40) - 20);
      }
    const std::string id = "00000000-0000-4000-8000-" + std::to_string(200000000000 + i);
    samples.push_back({{"id", id}, {"boundsRect", qv::to_json(qv::Rect{0, 0, kSide, kSide})}, {"channel", qv::binary_json(std::move(channel))}});
    list.push_back(typed("Objc", {{"classID", "brushPreset"},
                                  {"Nm", typed("TEXT", "Tip " + std::to_string(i))},
                                  {"Brsh", typed("Objc", {{"classID", "sampledBrush"},
                                                          {"Dmtr", unit("#Pxl", kSide)},
                                                          {"Angl", unit("#Ang", 0)},
                                                          {"Rndn", unit("#Prc", 100)},
                                                          {"Spcn", unit("#Prc", 25)},
                                                          {"Intr", typed("bool", true)},
                                                          {"sampledData", typed("TEXT", id)}})},
                                  {"useTipDynamics", typed("bool", false)},
                                  {"useScatter", typed("bool", false)}}));
  }
  for (int i = 0; i < kPatterns; ++i) patterns.push_back(pattern(i, kSide, noise));
  return {{"samples", samples}, {"patterns", patterns}, {"list", list}};
}

Json pattern_library() {
  Noise noise;
  Json patterns = Json::array();
  for (int i = 0; i < 16; ++i) patterns.push_back(pattern(i, 512, noise));
  return patterns;
}

struct Library {
  Json record;
  Bytes bytes;
};

Library make(const char* file, Json record, Bytes (*serialize)(const Json&)) {
  Library lib{std::move(record), {}};
  lib.bytes = serialize(lib.record);
  if (const char* dir = std::getenv("QV_PRESET_BENCH_SAVE"))
    std::ofstream(std::string(dir) + "/" + file, std::ios::binary)
        .write(reinterpret_cast<const char*>(lib.bytes.data()), static_cast<std::streamsize>(lib.bytes.size()));
  return lib;
}

const Library& brushes() {
  static const Library lib = make("brushes.abr", brush_library(), qv::presets::serialize_brush_file);
  return lib;
}

const Library& patterns() {
  static const Library lib = make("patterns.pat", pattern_library(), qv::presets::serialize_pattern_file);
  return lib;
}

// Seconds per plain copy of the bytes, the peer every codec figure is set beside.
double copy_seconds(const Bytes& bytes) {
  Bytes to(bytes);  // touched before timing, so no page is faulted in below
  const auto start = std::chrono::steady_clock::now();
  constexpr int kCopies = 20;
  for (int i = 0; i < kCopies; ++i) {
    std::memcpy(to.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kCopies;
}

template <typename Run>
void measure(benchmark::State& state, const Bytes& bytes, Run run) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) run();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
  state.counters["x_copy"] = seconds / static_cast<double>(state.iterations()) / copy_seconds(bytes);
}

struct Codec {
  const char* name;
  const Library& (*library)();
  Json (*parse)(std::span<const std::uint8_t>);
  Bytes (*serialize)(const Json&);
};

const Codec kCodecs[] = {
    {"BrushLibrary", brushes, qv::presets::parse_brush_file, qv::presets::serialize_brush_file},
    {"PatternLibrary", patterns, qv::presets::parse_pattern_file, qv::presets::serialize_pattern_file},
};

// Copy, Parse and Serialize of each library, in that order.
const bool kRegistered = [] {
  for (const Codec& codec : kCodecs) {
    const std::string name = std::string("BM_") + codec.name;
    benchmark::RegisterBenchmark((name + "Copy").c_str(), [&codec](benchmark::State& state) {
      const Bytes& bytes = codec.library().bytes;
      Bytes to(bytes.size());
      measure(state, bytes, [&] {
        std::memcpy(to.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
      });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "Parse").c_str(), [&codec](benchmark::State& state) {
      const Bytes& bytes = codec.library().bytes;
      measure(state, bytes, [&] { benchmark::DoNotOptimize(codec.parse(bytes)); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "Serialize").c_str(), [&codec](benchmark::State& state) {
      const Library& lib = codec.library();
      measure(state, lib.bytes, [&] { benchmark::DoNotOptimize(codec.serialize(lib.record)); });
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
