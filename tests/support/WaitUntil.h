#pragma once
// Polls `done` every `stepMs` until it holds or `timeoutMs` has passed; the result of the
// last look. Tests wait on events this way, never on speed: the time-out only bounds a
// test that fails.
#include <chrono>
#include <thread>

template <class F>
bool WaitUntil(F done, int timeoutMs = 10000, int stepMs = 10) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  return true;
}
