// The host's side of the command channel's figures: what the host spends on a
// command's work when no page and no channel are involved.
// tests/bench/channel.bench.mjs runs these beside the same work done from the
// page and prints the ratios.
//
// BM_HostDispatch_get_app_version: one call routed and answered as the channel
// would route it, with the caller check, but no request and no response.
// BM_HostReadFile: a plain open/read/close of a file into a buffer of its size.
// The file is $QV_BENCH_READ_FILE when set (so that the page reads the same
// bytes), else a fresh 64 MiB file of random bytes.
// BM_HostWriteFile: the host's own write of $QV_BENCH_WRITE_SIZE bytes (64 MiB
// when unset), replacing a file of that size as save_file does, in
// $QV_BENCH_WRITE_DIR (else a temporary folder).
// $QV_BENCH_ITERATIONS sets how many times each file benchmark runs (10).
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <random>

#include "bench_support.hpp"
#include "context/app_context.hpp"
#include "lib/dispatcher.hpp"
#include "lib/file_commands.hpp"
#include "lib/run.hpp"
#include "shell/channel.hpp"
#include "shell/files.hpp"

// host_bench embeds no web root; the headless application here needs none.
namespace quillavent_context {
std::span<const std::uint8_t> embedded_asset_blob() { return {}; }
}  // namespace quillavent_context

namespace {
using quillavent_shell::Bytes;
using quillavent_shell::Json;

constexpr std::size_t kReadSize = 64u << 20;

// Keeps the last answer, as a response would carry it.
class KeepingReply final : public quillavent_shell::Reply {
 public:
  void json(Json v) override { last_json = std::move(v); }
  void bytes(Bytes v) override { last_bytes = std::move(v); }
  void error(std::string t) override { last_error = std::move(t); }
  Json last_json;
  Bytes last_bytes;
  std::string last_error;
};

void BM_HostDispatch_get_app_version(benchmark::State& state) {
  quillavent_shell::Builder builder;
  quillavent_lib::configure(builder);
  builder.headless();
  auto app = builder.build(quillavent_context::build_context(quillavent_context::AssetTable{}));
  const quillavent_shell::CallerInfo caller{"quillavent://localhost", "quillavent://localhost/", "main"};
  auto reply = std::make_shared<KeepingReply>();
  for (auto _ : state) {
    quillavent_shell::Invocation call("get_app_version", Json::object(), {}, reply);
    quillavent_shell::route_call(*app, caller, call);
    benchmark::DoNotOptimize(reply->last_json);
  }
  if (!reply->last_json.is_string())
    state.SkipWithError(("unexpected answer: " + reply->last_error).c_str());
  state.counters["answer_chars"] = static_cast<double>(reply->last_json.dump().size());
}
BENCHMARK(BM_HostDispatch_get_app_version)->Unit(benchmark::kNanosecond);

int iterations() {
  const char* env = std::getenv("QV_BENCH_ITERATIONS");
  return env && std::atoi(env) > 0 ? std::atoi(env) : 10;
}

Bytes random_bytes(std::size_t size) {
  std::vector<std::uint32_t> words(size / 4 + 1);
  std::mt19937 rng(7);
  for (auto& w : words) w = rng();
  const auto* p = reinterpret_cast<const std::uint8_t*>(words.data());
  return Bytes(p, p + size);
}

void BM_HostReadFile(benchmark::State& state) {
  std::optional<quillavent_bench::TempDir> own;
  std::string path;
  if (const char* env = std::getenv("QV_BENCH_READ_FILE"); env && *env) {
    path = env;
  } else {
    own.emplace();
    path = (own->path() / "64mib.bin").string();
    const Bytes bytes = random_bytes(kReadSize);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = quillavent_bench::plain_read(path);
    size = bytes.size;
    benchmark::DoNotOptimize(bytes.data.get());
  }
  if (size == 0) state.SkipWithError(("cannot read " + path).c_str());
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_HostReadFile)->Iterations(iterations())->Unit(benchmark::kMillisecond);

void BM_HostWriteFile(benchmark::State& state) {
  const char* size_env = std::getenv("QV_BENCH_WRITE_SIZE");
  const std::size_t size = size_env && *size_env ? std::strtoull(size_env, nullptr, 10) : kReadSize;
  std::optional<quillavent_bench::TempDir> own;
  std::filesystem::path dir;
  if (const char* env = std::getenv("QV_BENCH_WRITE_DIR"); env && *env) {
    dir = env;
  } else {
    own.emplace();
    dir = own->path();
  }
  const Bytes bytes = random_bytes(size);
  const std::string path = (dir / "host-write.bin").string();
  // A save replaces a file that is there, so every timed write does too.
  quillavent_shell::replace_file_contents(path, bytes.data(), bytes.size());
  for (auto _ : state) {
    if (const auto err = quillavent_shell::replace_file_contents(path, bytes.data(), bytes.size()))
      state.SkipWithError(err->text.c_str());
  }
  std::filesystem::remove(path);
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_HostWriteFile)->Iterations(iterations())->Unit(benchmark::kMillisecond);

}  // namespace
