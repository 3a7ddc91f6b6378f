// Cost of one HVFlog::Write of a short formatted line, beside spdlog's asynchronous logger
// writing the same lines (spdlog is a benchmark-only reference).
//
//   HVFlog/memory     ring only, no file (as with "-no_logs" or before the file opens)
//   HVFlog/file       with a file open: WriteLogThread writes batches in the background
//   spdlog/null       async_logger, null sink (the caller's share: format + enqueue)
//   spdlog/file       async_logger, basic file sink
//
// Both loggers never block the caller: spdlog runs with overrun_oldest, as HVFlog's ring
// overwrites its oldest lines. Read the median of each pair at 1 and 2 threads; the
// reference for HVFlog is <= 50 ns per line single-threaded and below spdlog.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "framework/core/HVFlog.h"

#if __has_include(<spdlog/async.h>)
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>
#define BENCH_HAVE_SPDLOG 1
#endif

namespace {

const char* kJob = "1700000000-3";

std::string BenchFolder() {
  static std::string folder = [] {
    std::string f = (std::filesystem::temp_directory_path() / ("brevant-bench-log-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    std::filesystem::remove_all(BenchFolder(), ec);
  }
} g_cleanup;

HVFlog& MemoryLog() {
  // With its writer thread, as in the program: the process is multi-threaded, so locks
  // cost what they cost there.
  static HVFlog* log = new HVFlog(true);
  return *log;
}

HVFlog& FileLog() {
  static HVFlog* log = [] {
    auto* l = new HVFlog(true);
    l->SetFolder(BenchFolder());
    l->Open(false);
    return l;
  }();
  return *log;
}

void RunHVFlog(benchmark::State& state, HVFlog& log) {
  int ch = log.AddChannel("Bench");
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(log.Write(ch, "job %s line %d of %d", kJob, i, 5000));
    if (++i == 5000) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_HVFlog_Memory(benchmark::State& state) { RunHVFlog(state, MemoryLog()); }
void BM_HVFlog_File(benchmark::State& state) { RunHVFlog(state, FileLog()); }

#ifdef BENCH_HAVE_SPDLOG
std::shared_ptr<spdlog::async_logger> MakeAsync(const char* name, spdlog::sink_ptr sink) {
  static auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
  auto logger = std::make_shared<spdlog::async_logger>(name, std::move(sink), pool,
                                                       spdlog::async_overflow_policy::overrun_oldest);
  logger->set_pattern("%d/%m/%y %H:%M:%S.%e %n: %v");
  return logger;
}

spdlog::async_logger& SpdNull() {
  static auto logger = MakeAsync("Bench", std::make_shared<spdlog::sinks::null_sink_mt>());
  return *logger;
}

spdlog::async_logger& SpdFile() {
  static auto logger =
      MakeAsync("Bench", std::make_shared<spdlog::sinks::basic_file_sink_mt>(BenchFolder() + "/spdlog.log", true));
  return *logger;
}

void RunSpdlog(benchmark::State& state, spdlog::async_logger& log) {
  int i = 0;
  for (auto _ : state) {
    log.info("job {} line {} of {}", kJob, i, 5000);
    if (++i == 5000) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_spdlog_Null(benchmark::State& state) { RunSpdlog(state, SpdNull()); }
void BM_spdlog_File(benchmark::State& state) { RunSpdlog(state, SpdFile()); }
#endif

}  // namespace

#define BENCH_LOGGER(fn) BENCHMARK(fn)->Threads(1)->Threads(2)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)

BENCH_LOGGER(BM_HVFlog_Memory);
#ifdef BENCH_HAVE_SPDLOG
BENCH_LOGGER(BM_spdlog_Null);
#endif
BENCH_LOGGER(BM_HVFlog_File);
#ifdef BENCH_HAVE_SPDLOG
BENCH_LOGGER(BM_spdlog_File);
#endif

BENCHMARK_MAIN();
