#include "framework/net/HVFsocket.h"

#include <algorithm>

#include "framework/platform/Time.h"

using platform::kNoSocket;
using platform::SocketHandle;

// ---------------------------------------------------------------------------------------
// Client

bool HVFsocket::Connect(const char* name, const char* ip, int port, int timeoutSeconds, bool log) {
  TakeChannel(name, log);
  CopyName(name);
  if (socket_ != kNoSocket && !service_) CloseQuietly();  // a new connection replaces the old

  platform::Endpoint to;
  to.port = static_cast<uint16_t>(port);
  if (!ip || !*ip || !platform::ParseIPv4(ip, to.ip)) {
    // No attempt can succeed: retrying for ever would only hang the caller.
    Log("connect %s:%d failed error code %d", ip ? ip : "", port, platform::SocketErrorInvalid());
    return false;
  }

  int64_t start = platform::NowSeconds();
  int attempts = 0;
  int lastError = 0;
  for (;;) {
    int64_t elapsed = platform::NowSeconds() - start;
    if (timeoutSeconds != 0 && attempts > 0 && elapsed >= timeoutSeconds) {
      Log("connect %s:%d failed error code %d", ip, port, lastError);
      return false;
    }
    if (timeoutSeconds == 0 || elapsed == 0) {
      Log("connecting to %s:%d", ip, port);
    } else {
      Log("connecting to %s:%d (elapsed time %d/%d)", ip, port, static_cast<int>(elapsed), timeoutSeconds);
    }
    uint64_t began = platform::TickCount64();
    // One attempt waits for the peer at most kAttemptLimitMs, and not much beyond the
    // time-out (a peer that never answers would otherwise hold the caller for minutes).
    uint32_t limit = kAttemptLimitMs;
    if (timeoutSeconds != 0) {
      int64_t left = (start + timeoutSeconds - platform::NowSeconds()) * 1000;
      limit = static_cast<uint32_t>(std::clamp<int64_t>(left, kAttemptPaceMs, kAttemptLimitMs));
    }
    SocketHandle s = platform::CreateTcpSocket();
    if (s == kNoSocket) {
      lastError = platform::LastSocketError();
    } else {
      int err = platform::ConnectWithin(s, to, limit);
      if (err == 0) {
        Attach(s);
        Log("connected to %s:%d", ip, port);
        connected_.store(true, std::memory_order_release);
        return true;
      }
      lastError = err;
      platform::CloseSocket(s);
    }
    ++attempts;
    // A refused connection fails at once on Linux; pacing keeps the attempts about a
    // second apart, as a blocking connect that waits for the peer would.
    uint64_t spent = platform::TickCount64() - began;
    if (spent < kAttemptPaceMs) platform::SleepMs(static_cast<uint32_t>(kAttemptPaceMs - spent));
  }
}
