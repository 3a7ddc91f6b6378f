/*
 * Wraps one socket, keeping the peer's host:port for error texts and the reply timeout for
 * restoring it. Connect checks the address and sets the send and receive timeouts before
 * connecting; ReceiveExact and SendAll loop until the whole length is moved; ClosedWithin shortens
 * the receive timeout only while it watches for a close.
 */
#include "tools/rip/RipLink.h"

#include <climits>
#include <cstring>

#include "framework/platform/Time.h"

bool RipLink::Connect(const char* name, const std::string& host, int port, int connectTimeoutS, int timeoutS,
                      std::string& error) {
  where_ = host + ":" + std::to_string(port);
  timeoutS_ = timeoutS;
  uint8_t ip[4];
  if (!platform::ParseIPv4(host.c_str(), ip)) {
    error = "\"" + host + "\" is not an IPv4 address";
    return false;
  }
  socket_.SetReceiveTimeout(timeoutS * 1000);
  socket_.SetSendTimeout(timeoutS * 1000);
  if (!socket_.Connect(name, host.c_str(), port, connectTimeoutS, false)) {
    int err = HVFsocket::LastError();
    error = "cannot connect to " + where_ + " within " + std::to_string(connectTimeoutS) + " s";
    if (err != 0) error += std::string(": ") + std::strerror(err);
    return false;
  }
  return true;
}

bool RipLink::ReceiveExact(void* buffer, int length, const char* what, std::string& error) {
  auto* out = static_cast<uint8_t*>(buffer);
  int got = 0;
  while (got < length) {
    // A result of 0 is reported as a time-out and a negative one as a close; the text also tells a
    // partial reply from no reply at all.
    int r = socket_.Receive(out + got, length - got, false);
    if (r > 0) {
      got += r;
      continue;
    }
    if (got > 0) {
      error = "short " + std::string(what) + " from " + where_ + ": " + std::to_string(got) + " of " +
              std::to_string(length) + " bytes, then " +
              (r == 0 ? "nothing for " + std::to_string(timeoutS_) + " s" : std::string("the connection closed"));
    } else if (r == 0) {
      error = "time-out: no " + std::string(what) + " from " + where_ + " within " + std::to_string(timeoutS_) + " s";
    } else {
      error = "connection closed by " + where_ + " before the " + what;
    }
    return false;
  }
  return true;
}

bool RipLink::ClosedWithin(int ms) {
  const uint64_t deadline = platform::TickCount64() + static_cast<uint64_t>(ms);
  uint8_t b[256];
  bool closed = false;
  // Each pass shrinks the receive timeout to the time left before the deadline, so the whole wait
  // never exceeds ms; bytes that arrive are dropped and the wait goes on.
  for (uint64_t now = platform::TickCount64(); now < deadline; now = platform::TickCount64()) {
    socket_.SetReceiveTimeout(static_cast<int>(deadline - now));
    int r = socket_.Receive(b, sizeof(b), false);
    // Only a negative result counts as a close; a 0 (time-out) ends the wait with false.
    if (r < 0) closed = true;
    if (r <= 0) break;
  }
  socket_.SetReceiveTimeout(timeoutS_ * 1000);
  return closed;
}

bool RipLink::SendAll(const void* data, size_t length, const char* what, std::string& error) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    // At most INT_MAX/2 bytes go in one call because the call takes an int length; a short send is
    // reported as a failure, not retried.
    int piece = length > static_cast<size_t>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(length);
    if (socket_.Send(p, piece) != piece) {
      int err = HVFsocket::LastError();
      error = "sending the " + std::string(what) + " to " + where_ + " failed";
      if (err != 0) error += std::string(": ") + std::strerror(err);
      return false;
    }
    p += piece;
    length -= static_cast<size_t>(piece);
  }
  return true;
}

void RipLink::Close() { socket_.Close(); }
