/*
 * Holds the socket's shared basics: IPv4 peer addresses, the process-wide default bind address,
 * copying for Clone, destruction, logging and closing. It also holds TakeConnection, which moves
 * an open connection from one object to another.
 */
#include "framework/net/HVFsocket.h"

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <thread>

#include "framework/core/HVFlog.h"
#include "framework/net/HVFsocketState.h"
#include "framework/platform/LargeBuffer.h"
#include "framework/platform/Time.h"

using platform::kNoSocket;
using platform::SocketHandle;

// ---------------------------------------------------------------------------------------
// HVFpeer

std::string HVFpeer::Ip() const { return platform::FormatIPv4(address.ip); }

// port holds the port in network byte order. For example, port {0x1F, 0x90} gives (0x1F << 8) |
// 0x90 = 8080.
int HVFpeer::Port() const { return (address.port[0] << 8) | address.port[1]; }

// Text that does not parse leaves the peer unchanged. Only the low 16 bits of port are stored, and
// length is set to the 16 bytes of Address.
bool HVFpeer::Set(const char* ip, int port) {
  uint8_t bytes[4];
  if (!platform::ParseIPv4(ip, bytes)) return false;
  address.family = 2;
  address.port[0] = static_cast<uint8_t>((port >> 8) & 0xFF);
  address.port[1] = static_cast<uint8_t>(port & 0xFF);
  std::memcpy(address.ip, bytes, 4);
  std::memset(address.zero, 0, sizeof(address.zero));
  length = 16;
  return true;
}

namespace {

// Function statics, created on first use. Listeners on any thread read the address, so every
// access takes this mutex.
std::mutex& BindMutex() {
  static std::mutex m;
  return m;
}

std::string& BindAddress() {
  static std::string a;  // guarded by BindMutex()
  return a;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction

HVFsocket::HVFsocket() = default;

// The socket handle, read-ahead, send state and service state keep their defaults, so a Clone
// starts without a connection of its own.
HVFsocket::HVFsocket(const HVFsocket& other)
    : HVFclonable(),
      connected_(other.connected_.load(std::memory_order_acquire)),
      logChannel_(other.logChannel_),
      logging_(other.logging_) {
  std::memcpy(name_, other.name_, sizeof(name_));
}

// send_ is reset before CloseSocket so that the sender thread has ended before the handle is
// closed. The final reset covers the StopService path.
HVFsocket::~HVFsocket() {
  if (service_) {
    StopService();
  } else if (socket_ != kNoSocket) {
    // Nothing is flushed here (Close does that); the shutdown ends a transfer still in
    // flight, so that the sender thread can be joined even when the peer reads nothing.
    if (send_) platform::ShutdownSocket(socket_);
    send_.reset();
    platform::CloseSocket(socket_);
  }
  socket_ = kNoSocket;
  send_.reset();  // ends the sender thread
}

HVFsocket* HVFsocket::Clone() const { return new HVFsocket(*this); }

void HVFsocket::Run() {}

void HVFsocket::SetDefaultBindAddress(const char* ip) {
  std::lock_guard<std::mutex> lk(BindMutex());
  BindAddress() = ip ? ip : "";
}

std::string HVFsocket::DefaultBindAddress() {
  std::lock_guard<std::mutex> lk(BindMutex());
  return BindAddress();
}

int HVFsocket::LastError() { return platform::LastSocketError(); }

// ---------------------------------------------------------------------------------------
// Logging

void HVFsocket::Log(const char* format, ...) {
  if (!logging_) return;
  va_list ap;
  va_start(ap, format);
  theLog().WriteV(logChannel_, format, ap);
  va_end(ap);
}

void HVFsocket::LogAlways(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  theLog().WriteV(logChannel_, format, ap);
  va_end(ap);
}

// The buffer is zeroed and at most 31 characters are copied, so the name is always terminated;
// longer names are cut.
void HVFsocket::CopyName(const char* name) {
  std::memset(name_, 0, sizeof(name_));
  std::strncpy(name_, name ? name : "", kNameSize - 1);
}

// Without log, logging_ and the channel keep their previous values.
void HVFsocket::TakeChannel(const char* name, bool log) {
  if (!log) return;
  logging_ = true;
  logChannel_ = theLog().AddChannel(name ? name : "");
}

// Any read-ahead left from an earlier connection is dropped. A timeout of 0 leaves the system's
// own setting.
void HVFsocket::Attach(SocketHandle s) {
  socket_ = s;
  readPos_ = readAvail_ = 0;
  if (receiveTimeoutMs_ > 0) platform::SetRecvTimeoutMs(s, receiveTimeoutMs_);
  if (sendTimeoutMs_ > 0) platform::SetSendTimeoutMs(s, sendTimeoutMs_);
}

// Returns 0 when there is no socket or the endpoint lookup fails.
int HVFsocket::LocalPort() const {
  platform::Endpoint e;
  SocketHandle s = socket_;
  if (s == kNoSocket || !platform::LocalEndpoint(s, e)) return 0;
  return e.port;
}

std::string HVFsocket::PeerAddress() const {
  platform::Endpoint e;
  if (!platform::PeerEndpoint(socket_, e)) return "";
  return platform::FormatIPv4(e.ip);
}

// ---------------------------------------------------------------------------------------
// Closing

void HVFsocket::CloseQuietly() {
  // Buffered data is flushed before the shutdown so it still goes out. The read state and the flag
  // are cleared even when no socket was open.
  if (service_) {
    StopService();
  } else if (socket_ != kNoSocket) {
    FlushBuffered(true);
    platform::ShutdownSocket(socket_);
    platform::CloseSocket(socket_);
  }
  socket_ = kNoSocket;
  readPos_ = readAvail_ = 0;
  connected_.store(false, std::memory_order_release);
}

void HVFsocket::Close() {
  CloseQuietly();
  LogAlways("Disconnected");
}

// Ignored for a self-transfer or when either side runs a service. This object's connection is
// closed first, and a `from` without a socket leaves both empty. The exchange clears from's flag
// in one step. Attach then applies this object's timeouts, not those of `from`.
void HVFsocket::TakeConnection(HVFsocket& from) {
  if (&from == this || service_ || from.service_) return;
  CloseQuietly();
  if (from.socket_ == kNoSocket) return;
  from.FlushBuffered(true);
  std::memcpy(name_, from.name_, sizeof(name_));
  logging_ = from.logging_;
  logChannel_ = from.logChannel_;
  SocketHandle s = from.socket_;
  bool connected = from.connected_.exchange(false, std::memory_order_acq_rel);
  from.socket_ = kNoSocket;
  from.readPos_ = from.readAvail_ = 0;
  Attach(s);
  connected_.store(connected, std::memory_order_release);
}
