#include "framework/net/HVFsocket.h"

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <thread>

#include "framework/core/HVFlog.h"
#include "framework/platform/LargeBuffer.h"
#include "framework/platform/Time.h"

using platform::kNoSocket;
using platform::SocketHandle;

// ---------------------------------------------------------------------------------------
// HVFpeer

std::string HVFpeer::Ip() const { return platform::FormatIPv4(address.ip); }

int HVFpeer::Port() const { return (address.port[0] << 8) | address.port[1]; }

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

platform::Endpoint ToEndpoint(const HVFpeer& p) {
  platform::Endpoint e;
  std::memcpy(e.ip, p.address.ip, 4);
  e.port = static_cast<uint16_t>(p.Port());
  return e;
}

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
// Shared state of a listener or UDP endpoint and the thread that serves it. The service
// thread owns the descriptor once it runs: it closes it when it ends, so the descriptor
// number cannot be reused under a thread that still waits on it. The owner only shuts it
// down (which wakes accept and recvfrom) and waits for the thread.
struct HVFsocket::ServiceState {
  std::mutex m;                        // guards every field below
  std::condition_variable cv;
  SocketHandle fd = kNoSocket;
  bool fdOpen = false;
  SocketHandle serving = kNoSocket;    // connection served on the accept thread itself
  bool closing = false;
  bool ended = false;
  std::thread::id thread;              // the service thread, once it runs

  void CloseFd() {
    std::lock_guard<std::mutex> lk(m);
    if (fdOpen) platform::CloseSocket(fd);
    fdOpen = false;
  }
  void End() {
    std::lock_guard<std::mutex> lk(m);
    ended = true;
    cv.notify_all();
  }
};

// Buffered sending: the caller fills one buffer while the sender thread has the other on
// the wire (the Linux stand-in for one overlapped send in flight). A filled buffer is
// queued and the sender takes it up the moment the transfer before it ends, so the socket
// never waits for the caller's thread to be scheduled.
struct HVFsocket::SendState {
  struct FreeBuffer {
    void operator()(uint8_t* p) const { platform::FreeLargeBuffer(p, 0); }
  };
  using Buffer = std::unique_ptr<uint8_t, FreeBuffer>;

  int size = 0;
  Buffer data[2];
  uint32_t length[2] = {0, 0};         // a buffer's length changes only while it is the caller's
  int filling = 0;                     // buffer being filled by the caller

  std::mutex m;                        // guards the transfer fields below
  std::condition_variable cv;
  int queue[2] = {-1, -1};             // buffers waiting for the wire, oldest first
  int queued = 0;
  int inFlight = -1;                   // buffer on the wire, -1 none
  bool failed = false;                 // a transfer failed: nothing more is sent
  bool stop = false;
  SocketHandle socket = kNoSocket;
  platform::Thread sender;

  bool BusyLocked(int index) const {
    return inFlight == index || (queued > 0 && queue[0] == index) || (queued > 1 && queue[1] == index);
  }

  void SenderLoop() {
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
      cv.wait(lk, [this] { return stop || queued > 0; });
      if (stop) return;
      inFlight = queue[0];
      queue[0] = queue[1];
      queue[1] = -1;
      --queued;
      SocketHandle s = socket;
      const uint8_t* p = data[inFlight].get();
      uint32_t left = length[inFlight];
      lk.unlock();
      bool ok = true;
      // A partial transfer is re-issued for the rest until nothing remains.
      while (left > 0) {
        long r = platform::SendSome(s, p, left);
        if (r <= 0) {
          ok = false;
          break;
        }
        p += r;
        left -= static_cast<uint32_t>(r);
      }
      lk.lock();
      inFlight = -1;
      if (!ok) {
        failed = true;  // the stream is broken: what is queued behind it is dropped
        queued = 0;
        queue[0] = queue[1] = -1;
      }
      cv.notify_all();
    }
  }

  // Queues the buffer being filled (when it holds anything) and hands the caller the other
  // one as soon as that is off the wire. False when a transfer failed.
  bool Switch(SocketHandle s) {
    std::unique_lock<std::mutex> lk(m);
    if (failed) return false;
    socket = s;
    if (length[filling] > 0) {
      queue[queued++] = filling;
      cv.notify_all();
    }
    int next = filling ^ 1;
    cv.wait(lk, [&] { return failed || !BusyLocked(next); });
    if (failed) return false;
    filling = next;
    length[next] = 0;
    return true;
  }

  // Waits until nothing is queued or on the wire; false when a transfer failed.
  bool Wait() {
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [this] { return failed || (inFlight < 0 && queued == 0); });
    return !failed;
  }

  // After a close: empty buffers, and a new connection may send again.
  void Reset() {
    std::lock_guard<std::mutex> lk(m);
    failed = false;
    length[0] = length[1] = 0;
    filling = 0;
  }

  ~SendState() {
    {
      std::lock_guard<std::mutex> lk(m);
      stop = true;
      cv.notify_all();
    }
    sender.Join();
  }
};

// ---------------------------------------------------------------------------------------
// Construction

HVFsocket::HVFsocket() = default;

HVFsocket::HVFsocket(const HVFsocket& other)
    : HVFclonable(),
      connected_(other.connected_.load(std::memory_order_acquire)),
      logChannel_(other.logChannel_),
      logging_(other.logging_) {
  std::memcpy(name_, other.name_, sizeof(name_));
}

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

void HVFsocket::CopyName(const char* name) {
  std::memset(name_, 0, sizeof(name_));
  std::strncpy(name_, name ? name : "", kNameSize - 1);
}

void HVFsocket::TakeChannel(const char* name, bool log) {
  if (!log) return;
  logging_ = true;
  logChannel_ = theLog().AddChannel(name ? name : "");
}

void HVFsocket::Attach(SocketHandle s) {
  socket_ = s;
  readPos_ = readAvail_ = 0;
  if (receiveTimeoutMs_ > 0) platform::SetRecvTimeoutMs(s, receiveTimeoutMs_);
  if (sendTimeoutMs_ > 0) platform::SetSendTimeoutMs(s, sendTimeoutMs_);
}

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

// ---------------------------------------------------------------------------------------
// Server

bool HVFsocket::Listen(const char* name, int port, bool threadPerConnection, bool log,
                       const char* bindAddress) {
  CopyName(name);
  threadPerConnection_ = threadPerConnection;
  TakeChannel(name, log);
  if (service_ || socket_ != kNoSocket) CloseQuietly();

  std::string address = bindAddress ? bindAddress : DefaultBindAddress();
  platform::Endpoint at;
  at.port = static_cast<uint16_t>(port);
  SocketHandle s = platform::CreateTcpSocket();
  if (s == kNoSocket || !platform::ParseIPv4(address.c_str(), at.ip) || !platform::BindSocket(s, at)) {
    platform::CloseSocket(s);
    Log("bind() failed");
    return false;
  }
  if (!platform::ListenSocket(s, kListenBacklog)) {
    platform::CloseSocket(s);
    Log("listen() failed");
    return false;
  }
  socket_ = s;
  auto state = std::make_shared<ServiceState>();
  state->fd = s;
  state->fdOpen = true;
  service_ = state;
  bool logging = logging_;
  int channel = logChannel_;
  bool perConnection = threadPerConnection_;
  if (!serviceThread_.Start(name_, platform::Priority::Normal, [this, state, logging, channel, perConnection] {
        AcceptLoop(this, state, logging, channel, perConnection);
      })) {
    service_.reset();
    platform::CloseSocket(s);
    socket_ = kNoSocket;
    Log("listen() failed");
    return false;
  }
  return true;
}

void HVFsocket::AcceptLoop(HVFsocket* server, std::shared_ptr<ServiceState> state, bool logging,
                           int channel, bool perConnection) {
  {
    std::lock_guard<std::mutex> lk(state->m);
    state->thread = std::this_thread::get_id();
  }
  if (logging) theLog().Write(channel, "waiting connection...");
  for (;;) {
    platform::Endpoint peer;
    SocketHandle c = platform::AcceptSocket(state->fd, peer);
    if (c == kNoSocket) {
      int err = platform::LastSocketError();
      bool closing;
      {
        std::lock_guard<std::mutex> lk(state->m);
        closing = state->closing;
      }
      if (!closing && platform::IsTransientAcceptError(err)) {
        // A connection that vanished before it was taken, or a short lack of descriptors,
        // must not end the service for every later client.
        if (platform::IsResourceAcceptError(err)) platform::SleepMs(100);
        continue;
      }
      if (logging) theLog().Write(channel, "accept() failed");
      break;
    }
    if (logging) {
      theLog().Write(channel, "connection accepted  from %d.%d.%d.%d", peer.ip[0], peer.ip[1], peer.ip[2],
                     peer.ip[3]);
    }
    HVFsocket* copy = nullptr;
    {
      // The owner sets `closing` under this lock before it may go away, so the server
      // object is only touched while it is known to exist.
      std::lock_guard<std::mutex> lk(state->m);
      if (state->closing) {
        platform::CloseSocket(c);
        break;
      }
      copy = server->Clone();
      copy->Attach(c);
      if (!perConnection) state->serving = c;
    }
    if (perConnection) {
      if (!platform::StartDetached(copy->name_, platform::Priority::Normal, [copy] { ServeConnection(copy); })) {
        copy->CloseQuietly();
        delete copy;
      }
      continue;
    }
    copy->Run();
    {
      // Cleared before the socket is closed, so the owner never shuts down a reused number.
      std::lock_guard<std::mutex> lk(state->m);
      state->serving = kNoSocket;
    }
    copy->CloseQuietly();
    delete copy;
  }
  state->CloseFd();
  state->End();
}

void HVFsocket::ServeConnection(HVFsocket* copy) {
  copy->Run();
  copy->CloseQuietly();
  delete copy;
}

void HVFsocket::StopService() {
  std::shared_ptr<ServiceState> state = std::move(service_);
  if (!state) return;
  bool ended;
  {
    std::unique_lock<std::mutex> lk(state->m);
    state->closing = true;
    if (state->fdOpen) platform::ShutdownSocket(state->fd);
    // A connection served on the accept thread is ended too, so that the thread (and
    // with it the port) is free again at once.
    if (state->serving != kNoSocket) platform::ShutdownSocket(state->serving);
    // Closed from a connection served on the service thread itself: that thread ends
    // after its handler returns, it cannot be waited for here.
    bool self = state->thread == std::this_thread::get_id();
    ended = !self && state->cv.wait_for(lk, std::chrono::milliseconds(kStopWaitMs), [&] { return state->ended; });
  }
  if (ended) {
    serviceThread_.Join();
  } else {
    // A handler that does not react to its closed socket keeps running on its own; it no
    // longer touches this object and closes its descriptor when it ends.
    serviceThread_.Detach();
  }
  socket_ = kNoSocket;  // closed by the service thread
}

// ---------------------------------------------------------------------------------------
// UDP

bool HVFsocket::OpenUDP(const char* name, int port, bool log, const char* bindAddress) {
  TakeChannel(name, log);
  if (service_ || socket_ != kNoSocket) CloseQuietly();
  SocketHandle s = platform::CreateUdpSocket();
  if (s == kNoSocket) return false;
  socket_ = s;  // stays with the object even when binding fails
  // Every interface unless an address is given: a datagram socket bound to one unicast
  // address no longer receives broadcasts, which discovery relies on.
  std::string address = bindAddress ? bindAddress : "";
  platform::Endpoint at;
  at.port = static_cast<uint16_t>(port);
  if (!platform::ParseIPv4(address.c_str(), at.ip) || !platform::BindSocket(s, at)) {
    Log("bind() failed");
    return false;
  }
  platform::SetBroadcast(s, true);

  auto state = std::make_shared<ServiceState>();
  state->fd = s;
  state->fdOpen = true;
  service_ = state;
  HVFsocket* copy = Clone();
  copy->Attach(s);
  copy->served_ = state;
  if (!serviceThread_.Start(name ? name : "", platform::Priority::Normal, [copy, state] {
        {
          std::lock_guard<std::mutex> lk(state->m);
          state->thread = std::this_thread::get_id();
        }
        copy->Run();
        copy->socket_ = kNoSocket;  // the descriptor is the service's: closed below
        state->CloseFd();
        delete copy;
        state->End();
      })) {
    copy->socket_ = kNoSocket;
    delete copy;
    service_.reset();
    return false;  // the socket stays with the object
  }
  return true;
}

bool HVFsocket::EndpointClosing() const {
  if (!served_) return false;
  std::lock_guard<std::mutex> lk(served_->m);
  return served_->closing;
}

int HVFsocket::ReceiveFrom(HVFpeer& peer, void* buffer, int size) {
  platform::Endpoint from;
  long r = platform::RecvFromSome(socket_, buffer, size > 0 ? static_cast<size_t>(size) : 0, from);
  if (r >= 0) {
    peer.Set(platform::FormatIPv4(from.ip).c_str(), from.port);
    Log("UDP from %s:%d", peer.Ip().c_str(), peer.Port());
  }
  return static_cast<int>(r);
}

int HVFsocket::SendTo(const HVFpeer& peer, const void* data, int length) {
  if (!data || length < 0) return -1;
  return static_cast<int>(platform::SendToSome(socket_, data, static_cast<size_t>(length), ToEndpoint(peer)));
}

// ---------------------------------------------------------------------------------------
// Receiving

int HVFsocket::ReceiveFailure(long result) {
  if (result == 0) return -1;  // orderly close by the peer
  int err = platform::LastSocketError();
  if (err == platform::SocketErrorTimedOut()) return 0;
  if (err == platform::SocketErrorReset()) return -1;
  LogAlways("error code: %d", err);
  return -1;
}

int HVFsocket::Receive(void* buffer, int length, bool waitAll) {
  if (socket_ == kNoSocket || !buffer || length <= 0) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  int got = 0;
  if (readSize_ == 0) {
    while (got < length) {
      long r = platform::RecvSome(socket_, out + got, static_cast<size_t>(length - got));
      if (r <= 0) return ReceiveFailure(r);
      got += static_cast<int>(r);
      if (!waitAll) break;
    }
    return got;
  }
  // Read-ahead: small fields come out of the buffer; the request is always completed.
  for (;;) {
    int take = std::min(readAvail_, length - got);
    if (take > 0) {
      std::memcpy(out + got, read_ + readPos_, static_cast<size_t>(take));
      readPos_ += take;
      readAvail_ -= take;
      got += take;
    }
    if (got == length) return length;
    const int want = length - got;
    if (want >= readSize_) {
      // As much as a whole buffer is wanted: receive it in place, saving the copy.
      if (!lentInUse_) readPos_ = 0;
      long r = platform::RecvSome(socket_, out + got, static_cast<size_t>(want));
      if (r <= 0) return ReceiveFailure(r);
      got += static_cast<int>(r);
      if (got == length) return length;
      continue;
    }
    const long r = Refill();
    if (r <= 0) return ReceiveFailure(r);
  }
}

// Called with nothing left unread. A lent buffer keeps what was taken from it (the caller
// may still be using it): it is read ahead into after that until less than kLentTail
// bytes are left, then the next lent buffer is taken. The socket's own buffer starts over
// each time.
long HVFsocket::Refill() {
  constexpr int kLentTail = 16384;
  if (lent_ && (!lentInUse_ || readSize_ - readPos_ < kLentTail)) {
    int size = 0;
    uint8_t* next = lent_(size);
    if (next && size > kLentTail) {
      // The first byte stays free, so that bytes taken in place always have the byte
      // before them in the same buffer.
      read_ = next;
      readSize_ = size;
      readPos_ = 1;
      lentInUse_ = true;
    } else {
      read_ = readBuffer_.get();
      readSize_ = ownSize_;
      readPos_ = 0;
      lentInUse_ = false;
    }
  } else if (!lentInUse_) {
    readPos_ = 0;
  }
  const long r = platform::RecvSome(socket_, read_ + readPos_, static_cast<size_t>(readSize_ - readPos_));
  if (r > 0) readAvail_ = static_cast<int>(r);
  return r;
}

int HVFsocket::ReceiveInPlace(int length, const uint8_t*& at) {
  at = nullptr;
  if (socket_ == kNoSocket || length <= 0) return -1;
  if (!lentInUse_ || readPos_ < 1 || length > readSize_ - readPos_) return -2;
  while (readAvail_ < length) {
    const int end = readPos_ + readAvail_;
    long r = platform::RecvSome(socket_, read_ + end, static_cast<size_t>(readSize_ - end));
    if (r <= 0) return ReceiveFailure(r);
    readAvail_ += static_cast<int>(r);
  }
  at = read_ + readPos_;
  readPos_ += length;
  readAvail_ -= length;
  return length;
}

bool HVFsocket::LendReadBuffers(LentBuffers next) {
  if (!readBuffer_) return false;
  lent_ = std::move(next);  // taken up at the next read-ahead
  if (!lent_ && lentInUse_) {
    // The lent buffers go back: what is unread moves to the socket's own.
    if (readAvail_ > ownSize_) {
      readBuffer_ = std::unique_ptr<uint8_t, ReadBufferDeleter>(new uint8_t[static_cast<size_t>(readAvail_)],
                                                                ReadBufferDeleter(false));
      ownSize_ = readAvail_;
    }
    if (readAvail_ > 0) std::memmove(readBuffer_.get(), read_ + readPos_, static_cast<size_t>(readAvail_));
    read_ = readBuffer_.get();
    readSize_ = ownSize_;
    readPos_ = 0;
    lentInUse_ = false;
  }
  return true;
}

void HVFsocket::ReadBufferDeleter::operator()(uint8_t* p) const {
  if (large) {
    platform::FreeLargeBuffer(p, 0);
  } else {
    delete[] p;
  }
}

void HVFsocket::SetReceiveBuffer(int size) {
  readBuffer_.reset();
  read_ = nullptr;
  lent_ = nullptr;
  lentInUse_ = false;
  readPos_ = readAvail_ = 0;
  readSize_ = ownSize_ = 0;
  if (size > 0) {
    // Read-aheads of bulk data take large pages: every byte received passes through them.
    const bool large = size >= kLargeReadAhead;
    uint8_t* buffer = large ? platform::AllocateLargeBuffer(static_cast<size_t>(size), false) : nullptr;
    readBuffer_ = std::unique_ptr<uint8_t, ReadBufferDeleter>(
        buffer ? buffer : new uint8_t[static_cast<size_t>(size)], ReadBufferDeleter(buffer != nullptr));
    read_ = readBuffer_.get();
    readSize_ = ownSize_ = size;
  }
}

void HVFsocket::SetReceiveTimeout(int milliseconds) {
  receiveTimeoutMs_ = std::max(0, milliseconds);
  if (socket_ != kNoSocket) platform::SetRecvTimeoutMs(socket_, receiveTimeoutMs_);
}

void HVFsocket::SetSendTimeout(int milliseconds) {
  sendTimeoutMs_ = std::max(0, milliseconds);
  if (socket_ != kNoSocket) platform::SetSendTimeoutMs(socket_, sendTimeoutMs_);
}

// ---------------------------------------------------------------------------------------
// Sending

int HVFsocket::SendPlain(const uint8_t* data, int length) {
  int sent = 0;
  while (sent < length) {
    long r = platform::SendSome(socket_, data + sent, static_cast<size_t>(length - sent));
    if (r <= 0) return -1;
    sent += static_cast<int>(r);
  }
  return length;
}

int HVFsocket::Send(const void* data, int length) {
  if (data && length == 0) length = static_cast<int>(std::strlen(static_cast<const char*>(data)));
  if (length < 0 || socket_ == kNoSocket) return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!send_) {
    if (!data) return 0;  // nothing is buffered in plain mode
    return SendPlain(bytes, length);
  }
  SendState& st = *send_;
  if (!data || st.length[st.filling] + static_cast<uint32_t>(length) > static_cast<uint32_t>(st.size)) {
    if (!st.Switch(socket_)) return -1;
    if (!data) return length;
  }
  if (length > st.size) {
    // Larger than a buffer: after what is already on its way, straight to the socket.
    if (!st.Wait()) return -1;
    return SendPlain(bytes, length);
  }
  std::memcpy(st.data[st.filling].get() + st.length[st.filling], bytes, static_cast<size_t>(length));
  st.length[st.filling] += static_cast<uint32_t>(length);
  return length;
}

int HVFsocket::SendInt(int32_t value, int length) {
  if (length < 1 || length > 4) return -1;
  uint8_t b[4];
  auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return Send(b, length);
}

void HVFsocket::EnableBufferedSend(int size) {
  if (send_ || size <= 0) return;
  auto st = std::make_unique<SendState>();
  st->size = size;
  // Large pages where offered, touched once here so that the first transfers of a print
  // do not pay for page faults.
  for (auto& d : st->data) {
    d = SendState::Buffer(platform::AllocateLargeBuffer(static_cast<size_t>(size)));
    if (!d) return;
  }
  SendState* raw = st.get();
  if (!st->sender.Start("HVFsocketSend", platform::Priority::Normal, [raw] { raw->SenderLoop(); })) return;
  send_ = std::move(st);
}

bool HVFsocket::FlushBuffered(bool closing) {
  if (!send_) return true;
  SendState& st = *send_;
  bool ok = socket_ != kNoSocket && st.Switch(socket_) && st.Wait();
  if (closing) st.Reset();
  return ok;
}

// ---------------------------------------------------------------------------------------
// Closing

void HVFsocket::CloseQuietly() {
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
