// Serving page files from the asset table (lookup, Brotli decoding in 4,096-byte
// steps, content-type choice: the whole per-request path) beside reading the
// same bytes uncompressed from a file, in the same iteration. The table is built
// with the project's own builder from the real web root plus a generated 1 MiB
// script. The file peer reads from the page cache (a warm disk), which is what a
// second start of any program sees. "serve/disk" above 1 means serving took
// longer than the read.
#include <benchmark/benchmark.h>
#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "asset_table_builder.hpp"
#include "bench_support.hpp"
#include "context/asset_table.hpp"
#include "shell/asset_serving.hpp"

namespace {
namespace fs = std::filesystem;
using quillavent_bench::seconds_of;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kScriptSize = 1 << 20;
constexpr const char* kScriptKey = "/bench/generated-1mib.js";

// Deterministic text that reads like a hand-written front-end module: doc
// comments, functions, classes, tables of strings and numbers, drawn from a
// modest vocabulary so that it compresses about as well as real source does.
class ScriptWriter {
 public:
  std::string write(std::size_t size) {
    out_.reserve(size + 512);
    out_ += "// Generated for the benchmarks: a front-end module of realistic shape.\n";
    out_ += "import { getEngine } from '../core/wasm-engine.js';\n\n";
    while (out_.size() < size) {
      switch (next() % 4) {
        case 0: function(); break;
        case 1: klass(); break;
        case 2: table(); break;
        default: constant(); break;
      }
    }
    out_.resize(size);
    out_.back() = '\n';
    return std::move(out_);
  }

 private:
  static constexpr std::array kWords{
      "layer",   "brush",   "stroke",  "pixel",   "canvas", "preset",  "opacity", "blend",  "mask",    "channel",
      "palette", "swatch",  "gradient", "pattern", "tool",  "history", "undo",    "redo",   "document", "selection",
      "path",    "anchor",  "handle",  "transform", "scale", "rotate", "offset",  "bounds", "width",   "height",
      "color",   "value",   "record",  "entry",   "list",   "index",   "count",   "range",  "filter",  "effect",
      "panel",   "dialog",  "menu",    "item",    "action", "event",   "state",   "store",  "cache",   "buffer",
      "tile",    "sample",  "spacing", "jitter",  "flow",   "hardness", "angle",  "size",   "source",  "target"};
  static constexpr std::array kVerbs{"get", "set", "apply", "update", "create", "remove", "find", "read",
                                     "write", "build", "parse", "merge", "clamp", "resolve", "render", "compute"};

  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::string word() { return kWords[next() % kWords.size()]; }
  std::string capital(std::string w) {
    w[0] = static_cast<char>(w[0] - 'a' + 'A');
    return w;
  }
  std::string name() { return std::string(kVerbs[next() % kVerbs.size()]) + capital(word()) + capital(word()); }
  std::string number() {
    if (next() % 3 == 0) return std::to_string(next() % 4096);
    return std::to_string(next() % 100) + "." + std::to_string(next() % 1000);
  }
  void comment() {
    out_ += "/**\n *";
    const std::size_t words = 6 + next() % 14;
    for (std::size_t i = 0; i < words; ++i) out_ += " " + word();
    out_ += ".\n */\n";
  }
  void statement(const std::string& indent, const std::string& a, const std::string& b) {
    const std::string local = word() + capital(word());
    switch (next() % 5) {
      case 0: out_ += indent + "const " + local + " = " + a + "." + word() + " * " + number() + ";\n"; break;
      case 1: out_ += indent + "if (" + a + "." + word() + " > " + number() + ") return " + b + ";\n"; break;
      case 2: out_ += indent + b + "." + word() + " = Math.min(" + a + "." + word() + ", " + number() + ");\n"; break;
      case 3: out_ += indent + "for (const " + word() + " of " + a + "." + word() + "s) " + name() + "(" + b + ");\n"; break;
      default: out_ += indent + "const " + local + " = getEngine()." + name() + "(" + a + ", '" + word() + "');\n"; break;
    }
  }
  void function() {
    comment();
    const std::string a = word(), b = word() + "Options";
    out_ += "export function " + name() + "(" + a + ", " + b + " = {}) {\n";
    const std::size_t lines = 2 + next() % 8;
    for (std::size_t i = 0; i < lines; ++i) statement("  ", a, b);
    out_ += "  return " + a + ";\n}\n\n";
  }
  void klass() {
    comment();
    out_ += "export class " + capital(word()) + capital(word()) + " {\n";
    out_ += "  constructor(" + word() + ") {\n    this." + word() + " = " + number() + ";\n  }\n";
    const std::size_t methods = 1 + next() % 4;
    for (std::size_t m = 0; m < methods; ++m) {
      const std::string a = word();
      out_ += "\n  " + name() + "(" + a + ") {\n";
      const std::size_t lines = 1 + next() % 5;
      for (std::size_t i = 0; i < lines; ++i) statement("    ", a, "this");
      out_ += "  }\n";
    }
    out_ += "}\n\n";
  }
  void table() {
    out_ += "export const " + capital(word()) + capital(word()) + "Table = Object.freeze([\n";
    const std::size_t rows = 3 + next() % 12;
    for (std::size_t i = 0; i < rows; ++i)
      out_ += "  { id: '" + word() + "-" + word() + "', " + word() + ": " + number() + ", " + word() + ": '" +
              capital(word()) + " " + word() + "' },\n";
    out_ += "]);\n\n";
  }
  void constant() {
    out_ += "const " + word() + capital(word()) + "Limit = " + number() + ";\n";
    out_ += "const " + word() + capital(word()) + "Text = \"" + capital(word()) + " " + word() + " " + word() + "\";\n\n";
  }

  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
  std::string out_;
};

// The table and the same files on disk, made once for every benchmark here.
struct Fixture {
  quillavent_bench::TempDir dir;
  Bytes blob;
  std::optional<quillavent_context::AssetTable> table;
  std::size_t files = 0;
  std::size_t packed_bytes = 0;

  Fixture() {
    auto files_in = quillavent_tools::collect_web_root(quillavent_bench::web_root());
    const std::string script = ScriptWriter().write(kScriptSize);
    files_in.push_back({kScriptKey, Bytes(script.begin(), script.end())});
    for (const auto& f : files_in) {
      const fs::path on_disk = dir.path() / f.key.substr(1);
      fs::create_directories(on_disk.parent_path());
      std::ofstream(on_disk, std::ios::binary)
          .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    }
    files = files_in.size();
    blob = quillavent_tools::build_asset_blob(files_in);
    table = quillavent_context::AssetTable::from_blob(blob);
    if (!table) throw std::runtime_error("the built asset table does not load");
  }

  static Fixture& get() {
    static Fixture f;
    return f;
  }
};

void BM_ServeAssetAgainstDiskRead(benchmark::State& state, std::string key) {
  Fixture& fx = Fixture::get();
  const auto index = fx.table->find(key);
  if (!index) {
    state.SkipWithError(("not in the web root: " + key).c_str());
    return;
  }
  const std::string uri = "quillavent://localhost" + key;
  const fs::path file = fx.dir.path() / key.substr(1);
  double serve = 0, decode = 0, disk = 0;
  std::size_t served = 0, read = 0;
  for (auto _ : state) {
    const double t = seconds_of([&] {
      auto r = quillavent_shell::serve_asset(*fx.table, uri);
      served = r.body.size();
      benchmark::DoNotOptimize(r);
    });
    state.SetIterationTime(t);
    serve += t;
    // Decoding alone, to show how much of the request is Brotli's.
    decode += seconds_of([&] { benchmark::DoNotOptimize(fx.table->get(key)); });
    disk += seconds_of([&] {
      auto bytes = quillavent_bench::plain_read(file);
      read = bytes.size;
      benchmark::DoNotOptimize(bytes.data.get());
    });
  }
  if (served != read) state.SkipWithError("served and read sizes differ");
  const double n = static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(read);
  state.counters["packed"] = static_cast<double>(fx.table->record(*index).compressed.size());
  state.counters["serve_us"] = 1e6 * serve / n;
  state.counters["decode_us"] = 1e6 * decode / n;
  state.counters["disk_us"] = 1e6 * disk / n;
  state.counters["serve/disk"] = serve / disk;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(read));
}
BENCHMARK_CAPTURE(BM_ServeAssetAgainstDiskRead, index_html, std::string("/index.html"))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ServeAssetAgainstDiskRead, script_1mib, std::string(kScriptKey))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
