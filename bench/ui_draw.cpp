// Drawing costs of the touch UI on a 1920 x 1080 screen, each beside a plain full-screen
// 32-bit copy measured in the same run (the cheapest thing a full-screen step can do).
// One figure per line: median milliseconds over the runs, the goal, and the ratio to the copy.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "framework/ui/HVFbitmap.h"
#include "framework/ui/HVFdc.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// Wall time, or with cpu the calling thread's processor time (steadier on a busy machine).
double MedianMs(int runs, const std::function<void()>& body, bool cpu = false) {
  std::vector<double> t;
  body();  // warm up
  auto now = [cpu] {
    timespec ts;
    clock_gettime(cpu ? CLOCK_THREAD_CPUTIME_ID : CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
  };
  for (int i = 0; i < runs; ++i) {
    double a = now();
    body();
    t.push_back(now() - a);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void Line(const char* what, double ms, double goal, double copy) {
  std::printf("%-46s %8.3f ms   goal < %6.2f ms   %6.1f x copy\n", what, ms, goal, ms / copy);
}

}  // namespace

int main() {
  HVFbitmap* screen = HVFbitmap::Create(kW, kH);
  HVFbitmap* other = HVFbitmap::Create(kW, kH);
  std::mt19937 rng(1);
  uint32_t* p = screen->Pixels();
  for (int i = 0; i < kW * kH; ++i) p[i] = 0xFF000000u | (rng() & 0xFFFFFF);
  screen->Changed();

  double copy = MedianMs(30, [&] {
    std::memcpy(other->Pixels(), screen->Pixels(), static_cast<size_t>(kW) * kH * 4);
  });
  std::printf("%-46s %8.3f ms   (reference)\n", "full-screen 32-bit memcpy", copy);

  for (int sigma : {10, 5}) {
    char what[80];
    std::snprintf(what, sizeof what, "full-screen blur sigma %d, 3 channel threads", sigma);
    Line(what, MedianMs(15, [&] { HVFdc::BlurColors(screen, 0, 0, 0, 0, sigma, true); }), 15, copy);
    std::snprintf(what, sizeof what, "full-screen blur sigma %d, one thread", sigma);
    Line(what, MedianMs(9, [&] { HVFdc::BlurColors(screen, 0, 0, 0, 0, sigma, false); }), 15, copy);
    std::snprintf(what, sizeof what, "full-screen blur sigma %d, one thread, cpu time", sigma);
    Line(what, MedianMs(9, [&] { HVFdc::BlurColors(screen, 0, 0, 0, 0, sigma, false); }, true), 15, copy);
  }

  // Shadow of a message box (drawn once per dialog).
  HVFdc dc(other);
  Line("rect shadow 800 x 400, radius 10", MedianMs(15, [&] { dc.DrawRectShadow(560, 340, 800, 400, 10, 1, 255); }),
       15, copy);
  delete screen;
  delete other;
  return 0;
}
