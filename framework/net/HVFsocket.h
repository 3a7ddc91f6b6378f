#pragma once
// The framework's socket: a TCP client that retries until a time-out, a TCP server whose
// accept thread hands each connection to a fresh copy of the server object (Clone) that
// runs Run on a thread of its own or on the accept thread, and a UDP endpoint with a
// handler thread. Every protocol endpoint derives from it and overrides Clone and Run.
//
// Results: bool for opening; byte counts for transfers, 0 on a receive time-out, -1 on
// close or error. Failures are logged once, on the socket's own channel when the socket
// was opened with logging. Nothing throws. One object is used by one thread at a time.
//
// Sections (sources): peer addresses, lifetime, logging, closing   HVFsocket.cpp
//                     TCP client (Connect)                         HVFsocketClient.cpp
//                     TCP server (Listen, accept thread)           HVFsocketServer.cpp
//                     UDP endpoint                                 HVFsocketUdp.cpp
//                     receiving and read-ahead                     HVFsocketReceive.cpp
//                     sending and buffered sending                 HVFsocketSend.cpp
//                     listener and send state (private)            HVFsocketState.h
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/net/HVFclonable.h"
#include "framework/platform/Sockets.h"
#include "framework/platform/Thread.h"

// The sender of a datagram, as ReceiveFrom fills it and SendTo takes it: an IPv4 socket
// address (16 bytes) and its length.
struct HVFpeer {
  struct Address {
    uint16_t family;   // 2 (IPv4)
    uint8_t port[2];   // network byte order
    uint8_t ip[4];     // network byte order
    uint8_t zero[8];
  } address = {2, {0, 0}, {0, 0, 0, 0}, {}};
  int length = 16;

  // "a.b.c.d" and the port in host order.
  std::string Ip() const;
  int Port() const;
  // A peer at `ip` (dotted text) and `port`; false when the text is no IPv4 address.
  bool Set(const char* ip, int port);
};
static_assert(sizeof(HVFpeer::Address) == 16, "an IPv4 socket address is 16 bytes");

class HVFsocket : public HVFclonable {
 public:
  static constexpr int kNameSize = 32;           // 31 characters and a terminator
  static constexpr int kListenBacklog = 5;
  static constexpr uint32_t kAttemptPaceMs = 1000;   // connect attempts start at most once a second
  static constexpr uint32_t kAttemptLimitMs = 3000;  // one attempt waits this long for the peer
  static constexpr uint32_t kStopWaitMs = 3000;      // Close waits this long for a service thread
  static constexpr int kLargeReadAhead = 256 * 1024;  // read-aheads from this size take large pages

  HVFsocket();
  // Copies the name, the connected flag and the log channel; the copy has no socket, no
  // read-ahead and no send buffers.
  HVFsocket(const HVFsocket& other);
  HVFsocket& operator=(const HVFsocket&) = delete;
  ~HVFsocket() override;

  // A new object of the same class (derived classes return their own).
  HVFsocket* Clone() const override;
  // The connection handler, on its own thread (or the accept thread when connections are
  // served one after another). It must neither close nor keep the socket.
  virtual void Run();

  // TCP client: retries until connected or `timeoutSeconds` have passed (0 = for ever).
  bool Connect(const char* name, const char* ip, int port, int timeoutSeconds, bool log);
  // TCP server on `bindAddress` (nullptr: the default bind address, normally every
  // interface) and `port` (0: a port chosen by the system, see LocalPort); starts the
  // accept thread.
  bool Listen(const char* name, int port, bool threadPerConnection, bool log,
              const char* bindAddress = nullptr);
  // UDP endpoint with broadcast allowed, on every interface unless `bindAddress` is given
  // (the default bind address does not apply: a datagram socket bound to one unicast
  // address receives no broadcasts); a copy of this object runs Run on the handler thread.
  bool OpenUDP(const char* name, int port, bool log, const char* bindAddress = nullptr);

  // One datagram of at most `size` bytes; fills `peer`. Result as recvfrom.
  int ReceiveFrom(HVFpeer& peer, void* buffer, int size);
  int SendTo(const HVFpeer& peer, const void* data, int length);

  // Bytes taken or -1. `length` 0 sends the NUL-terminated text without its terminator.
  // In buffered mode `data` nullptr pushes out the buffer being filled.
  int Send(const void* data, int length);
  // The first `length` (1..4) bytes of `value`, little-endian.
  int SendInt(int32_t value, int length);
  // Every piece in order: in plain mode with one system call for up to 1024 pieces, sent
  // from where they lie; in buffered mode as Send would take them one by one. False on a
  // failure, after part may have been sent.
  bool SendPieces(const platform::SendPiece* pieces, size_t count);
  // >= 1 bytes, 0 on a receive time-out (bytes already copied are consumed), -1 when the
  // peer closed or on an error. With read-ahead every request is completed in full.
  int Receive(void* buffer, int length, bool waitAll);

  // Drops the read-ahead buffer and its contents; 0 switches read-ahead off.
  void SetReceiveBuffer(int size);

  // Read-ahead into buffers the caller lends, for bulk data the caller keeps a while after
  // taking it (ReceiveInPlace). From the next read-ahead on, and each time the lent buffer
  // in use is used up, `next` is asked for another (it may wait until one is free; null:
  // the socket's own buffer serves that read-ahead). An empty `next` goes back to the
  // socket's own buffer at once, moving the bytes read ahead and not taken there. False,
  // with nothing changed, without a read-ahead of the socket's own (SetReceiveBuffer).
  using LentBuffers = std::function<uint8_t*(int& size)>;
  bool LendReadBuffers(LentBuffers next);
  // Receives `length` bytes into the read-ahead, where they stay until the buffer is read
  // ahead into again from its start, and points `at` to them; the byte before them is in
  // the same buffer too. Results as Receive; -2, with nothing taken, when the bytes would
  // not lie together in one buffer (the caller then uses Receive).
  int ReceiveInPlace(int length, const uint8_t*& at);
  // Two send buffers of `size` bytes, one transfer in flight while the other fills. Once
  // per socket; later calls do nothing. A piece larger than a buffer is sent directly
  // after what is buffered. The transfers run on a thread of their own at `priority`.
  void EnableBufferedSend(int size, platform::Priority priority = platform::Priority::Normal);
  // SO_RCVTIMEO / SO_SNDTIMEO in milliseconds (0 = none); kept for later connections.
  void SetReceiveTimeout(int milliseconds);
  void SetSendTimeout(int milliseconds);
  // The congestion control of the connected socket, by the system's name for it ("cubic");
  // false when there is no connection or the system does not offer it.
  bool SetCongestionControl(const char* name);

  // Flushes buffered data, closes the socket (a listener or UDP endpoint also ends its
  // thread), clears the connected flag and writes "Disconnected".
  void Close();
  // Replaces this object's connection (closed without a log line) by the one `from` holds,
  // with its name and log channel; `from` is left without it. When `from` has none, this
  // object is left without one too. Lets a connection be made on a private object and
  // handed over in a moment to an object that other threads use under a lock. Listeners
  // and UDP endpoints (either side) are left as they are.
  void TakeConnection(HVFsocket& from);
  bool IsConnected() const { return connected_.load(std::memory_order_acquire); }

  const char* Name() const { return name_; }
  int LogChannel() const { return logChannel_; }
  bool IsOpen() const { return socket_ != platform::kNoSocket; }
  // Port the socket is bound to (a listener opened on port 0 reports the chosen one); 0 when none.
  int LocalPort() const;
  // The system's handle of the socket (kNoSocket when there is none), for code that hands
  // the socket to the system itself; data moved through it bypasses the read-ahead and the
  // send buffers.
  platform::SocketHandle NativeHandle() const { return socket_; }
  // Address of the connected peer as "a.b.c.d" ("" when none).
  std::string PeerAddress() const;
  // Error of the calling thread's last failed socket call.
  static int LastError();

  // Address that listeners bind to when none is given ("" = every interface).
  static void SetDefaultBindAddress(const char* ip);
  static std::string DefaultBindAddress();

 protected:
  // Writes a line on the socket's channel when the socket logs.
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // In the handler (Run) of a UDP endpoint: true once the endpoint is being closed. A
  // ReceiveFrom that gives 0 was then woken by the close, not by an empty datagram.
  bool EndpointClosing() const;

 private:
  struct ServiceState;  // shared by a listener or UDP endpoint and its thread
  struct SendState;     // buffered sending

  void CopyName(const char* name);
  void TakeChannel(const char* name, bool log);
  void Attach(platform::SocketHandle s);      // gives the object a connected socket
  void LogAlways(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int ReceiveFailure(long result);            // 0 / -1 for a failed recv
  int SendPlain(const uint8_t* data, int length);
  bool FlushBuffered(bool closing);
  void CloseQuietly();                        // flush and close, no log line
  void StopService();
  static void AcceptLoop(HVFsocket* server, std::shared_ptr<ServiceState> state, bool logging,
                         int channel, bool perConnection);
  static void ServeConnection(HVFsocket* copy);

  platform::SocketHandle socket_ = platform::kNoSocket;
  std::atomic<bool> connected_{false};
  int logChannel_ = 0;
  bool logging_ = false;            // opened with logging (the channel may still be 0)
  char name_[kNameSize] = {};
  bool threadPerConnection_ = false;

  // Read-ahead: bytes readPos_..readPos_+readAvail_ of read_ are unread. read_ is
  // readBuffer_ (ownSize_ bytes) or a lent buffer; readSize_ is its size.
  // Reads ahead (nothing unread), taking another buffer if due; the recv result.
  long Refill();
  uint8_t* read_ = nullptr;
  int ownSize_ = 0;
  LentBuffers lent_;
  bool lentInUse_ = false;
  int readPos_ = 0;
  int readAvail_ = 0;
  int readSize_ = 0;
  struct ReadBufferDeleter {
    ReadBufferDeleter() : large(false) {}
    explicit ReadBufferDeleter(bool fromLarge) : large(fromLarge) {}
    void operator()(uint8_t* p) const;
    bool large;  // from platform::AllocateLargeBuffer
  };
  std::unique_ptr<uint8_t, ReadBufferDeleter> readBuffer_;

  std::unique_ptr<SendState> send_;
  int receiveTimeoutMs_ = 0;
  int sendTimeoutMs_ = 0;

  std::shared_ptr<ServiceState> service_;
  std::shared_ptr<ServiceState> served_;  // the handler copy of a UDP endpoint: its endpoint's state
  platform::Thread serviceThread_;
};
