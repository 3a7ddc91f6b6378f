#include "framework/platform/FastClock.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define BREVANT_HAVE_TSC 1
#endif

namespace platform {

#ifdef BREVANT_HAVE_TSC
namespace {

constexpr int64_t kAnchorPeriodNs = 100'000'000;  // anchors are renewed this often
constexpr int64_t kFirstRateNs = 20'000'000;      // the first rate is measured over this

int64_t RealtimeNs(uint64_t& tsc) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tsc = __rdtsc();
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The counter is only trusted when the kernel uses it as its own clock source: it then
// runs at a constant rate and is synchronised across processors.
bool KernelUsesTsc() {
  std::FILE* f = std::fopen("/sys/devices/system/clocksource/clocksource0/current_clocksource", "r");
  if (!f) return false;
  char name[32] = {};
  bool tsc = std::fgets(name, sizeof name, f) && std::strncmp(name, "tsc", 3) == 0 && (name[3] == '\n' || !name[3]);
  std::fclose(f);
  return tsc;
}

// Anchor published under a sequence lock: odd `seq` while it is being replaced.
struct Anchor {
  std::atomic<uint32_t> seq{0};
  std::atomic<uint64_t> tsc{0};
  std::atomic<int64_t> ns{0};
  std::atomic<uint64_t> nsPerTick32{0};  // nanoseconds per tick, 32.32 fixed point; 0 = unknown
  std::atomic<uint64_t> ticksPerPeriod{0};
};

Anchor g_anchor;
std::atomic<bool> g_renewing{false};
std::atomic<int> g_state{-1};  // -1 undecided, 0 plain clock, 1 counter
std::atomic<bool> g_enabled{true};

WallTime FromNs(int64_t ns) {
  int64_t s = ns / 1'000'000'000;
  int64_t rem = ns % 1'000'000'000;
  if (rem < 0) {
    rem += 1'000'000'000;
    --s;
  }
  return {s, static_cast<uint16_t>(rem / 1'000'000)};
}

// Takes a new anchor pair and, from the previous one, the counter's rate. One thread
// renews; the others read the clock themselves meanwhile.
WallTime Renew() {
  uint64_t tsc;
  int64_t ns = RealtimeNs(tsc);
  if (g_renewing.exchange(true, std::memory_order_acquire)) return FromNs(ns);
  uint64_t oldTsc = g_anchor.tsc.load(std::memory_order_relaxed);
  int64_t oldNs = g_anchor.ns.load(std::memory_order_relaxed);
  uint64_t rate = g_anchor.nsPerTick32.load(std::memory_order_relaxed);
  int64_t dns = ns - oldNs;
  uint64_t dtsc = tsc - oldTsc;
  bool first = oldTsc == 0;
  if (!first && dns > 0 && tsc > oldTsc) {
    if (dns >= kFirstRateNs || rate != 0) {
      // A step of the system clock would spoil the rate: only a plausible one is taken.
      uint64_t measured = static_cast<uint64_t>((static_cast<unsigned __int128>(dns) << 32) / dtsc);
      if (rate == 0 || (measured > rate - rate / 1000 && measured < rate + rate / 1000)) rate = measured;
    } else {
      // Too early to measure: keep the first anchor.
      g_renewing.store(false, std::memory_order_release);
      return FromNs(ns);
    }
  }
  uint32_t s = g_anchor.seq.load(std::memory_order_relaxed);
  g_anchor.seq.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  g_anchor.tsc.store(tsc, std::memory_order_relaxed);
  g_anchor.ns.store(ns, std::memory_order_relaxed);
  g_anchor.nsPerTick32.store(rate, std::memory_order_relaxed);
  g_anchor.ticksPerPeriod.store(rate ? (static_cast<uint64_t>(kAnchorPeriodNs) << 32) / rate : 0,
                                std::memory_order_relaxed);
  g_anchor.seq.store(s + 2, std::memory_order_release);
  g_renewing.store(false, std::memory_order_release);
  return FromNs(ns);
}

}  // namespace

WallTime NowFast() {
  int state = g_state.load(std::memory_order_relaxed);
  if (state < 0) {
    state = KernelUsesTsc() ? 1 : 0;
    g_state.store(state, std::memory_order_relaxed);
  }
  if (state == 0 || !g_enabled.load(std::memory_order_relaxed)) return Now();
  uint64_t now = __rdtsc();
  uint32_t s1 = g_anchor.seq.load(std::memory_order_acquire);
  uint64_t tsc = g_anchor.tsc.load(std::memory_order_relaxed);
  int64_t ns = g_anchor.ns.load(std::memory_order_relaxed);
  uint64_t rate = g_anchor.nsPerTick32.load(std::memory_order_relaxed);
  uint64_t period = g_anchor.ticksPerPeriod.load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  uint32_t s2 = g_anchor.seq.load(std::memory_order_relaxed);
  uint64_t dt = now - tsc;
  // Renewal due, no rate yet, an anchor being replaced, or a counter behind the anchor
  // (another processor read it a moment earlier): the system clock answers.
  if ((s1 & 1) || s1 != s2 || rate == 0 || now < tsc || dt >= period) return Renew();
  return FromNs(ns + static_cast<int64_t>((static_cast<unsigned __int128>(dt) * rate) >> 32));
}

void SetFastClockEnabled(bool enabled) { g_enabled.store(enabled, std::memory_order_relaxed); }

bool FastClockActive() {
  return g_enabled.load(std::memory_order_relaxed) && g_state.load(std::memory_order_relaxed) == 1 &&
         g_anchor.nsPerTick32.load(std::memory_order_relaxed) != 0;
}

#else

WallTime NowFast() { return Now(); }
void SetFastClockEnabled(bool) {}
bool FastClockActive() { return false; }

#endif

}  // namespace platform
