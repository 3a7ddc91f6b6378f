#pragma once
// The state HVFsocket keeps beside a listener or UDP endpoint and for buffered sending.
// Private to the HVFsocket*.cpp files; nothing else includes it.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "framework/net/HVFsocket.h"
#include "framework/platform/LargeBuffer.h"
#include "framework/platform/Sockets.h"
#include "framework/platform/Thread.h"

using platform::kNoSocket;
using platform::SocketHandle;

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
#if defined(__SSE2__)
    _mm_sfence();  // the streaming stores of the copies into the buffer are done
#endif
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
