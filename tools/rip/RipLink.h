#pragma once
// One TCP conversation of the tool with a receiver, with the tool's error texts: every
// failure comes back as false with a sentence naming the peer and what went wrong
// (refused, time-out, closed, short reply).
#include <cstdint>
#include <string>

#include "framework/net/HVFsocket.h"

class RipLink {
 public:
  // Connects within `connectTimeoutS`; replies and sends then fail after `timeoutS`.
  bool Connect(const char* name, const std::string& host, int port, int connectTimeoutS, int timeoutS,
               std::string& error);
  // Exactly `length` bytes of `what` (for the error text).
  bool ReceiveExact(void* buffer, int length, const char* what, std::string& error);
  // Waits up to `ms` for the peer to close the connection: true when it did (nothing is
  // expected from it meanwhile; bytes that do arrive are dropped).
  bool ClosedWithin(int ms);
  bool SendAll(const void* data, size_t length, const char* what, std::string& error);
  // Flushes buffered sending and closes.
  void Close();

  HVFsocket& socket() { return socket_; }
  const std::string& Where() const { return where_; }

 private:
  HVFsocket socket_;
  std::string where_;
  int timeoutS_ = 10;
};
