// The host's side of the command channel's figures: what the host spends on a
// command when no page and no channel are involved. tests/bench/channel.bench.mjs
// runs these beside the same commands sent from the page and prints the ratios.
//
// BM_HostDispatch_get_app_version: one call routed and answered as the channel
// would route it, with the caller check, but no request and no response.
// BM_HostRead64MiB: read_file_raw's own read of a 64 MiB file beside a plain
// open/read/close into a buffer of the file's size. The file is
// $QV_BENCH_READ_FILE when set (so that the page reads the same bytes), else a
// fresh file of random bytes.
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

// host_bench embeds no web root; the headless application here needs none.
namespace quillavent_context {
std::span<const std::uint8_t> embedded_asset_blob() { return {}; }
}  // namespace quillavent_context

namespace {
using quillavent_bench::seconds_of;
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

void BM_HostRead64MiB(benchmark::State& state) {
  std::optional<quillavent_bench::TempDir> own;
  std::string path;
  if (const char* env = std::getenv("QV_BENCH_READ_FILE"); env && *env) {
    path = env;
  } else {
    own.emplace();
    path = (own->path() / "64mib.bin").string();
    std::vector<std::uint32_t> words(kReadSize / 4);
    std::mt19937 rng(7);
    for (auto& w : words) w = rng();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(kReadSize));
  }
  double command = 0, plain = 0;
  std::size_t command_bytes = 0, plain_bytes = 0;
  for (auto _ : state) {
    const double t = seconds_of([&] {
      auto r = quillavent_lib::read_file_raw(path);
      if (auto* bytes = std::get_if<Bytes>(&r)) command_bytes = bytes->size();
      benchmark::DoNotOptimize(r);
    });
    state.SetIterationTime(t);
    command += t;
    plain += seconds_of([&] {
      auto bytes = quillavent_bench::plain_read(path);
      plain_bytes = bytes.size;
      benchmark::DoNotOptimize(bytes.data.get());
    });
  }
  if (command_bytes == 0 || command_bytes != plain_bytes) state.SkipWithError("the two reads disagree");
  const double n = static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(command_bytes);
  state.counters["read_file_raw_ms"] = 1e3 * command / n;
  state.counters["plain_read_ms"] = 1e3 * plain / n;
  state.counters["read_file_raw/plain"] = command / plain;
}
BENCHMARK(BM_HostRead64MiB)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
