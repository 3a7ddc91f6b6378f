#pragma once
// The status channel to the printer's status port: numbered requests (one byte) answered
// with a little-endian length and that many bytes (16-bit length; request 3: 32-bit).
// In offline mode the replies come from files in the working directory named after the
// request ("XR_STATUS", "XR_PRINTMODE_LIST", ...), each holding a raw reply body.
//
// Threads: the application's channel is shared by the boot thread and every status-port
// connection. Each channel has one lock; Request holds it for the request and its reply,
// and callers that speak to the printer directly (the raw relay of request 3) hold it
// through Hold() so that no other request interleaves.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "framework/net/HVFsocket.h"

class PrinterStatusChannel : public HVFsocket {
 public:
  static constexpr int kRequests = 8;  // request numbers 0..7 have an entry
  // Reply file names by request number; nullptr where a request has no name.
  static const char* const kRequestNames[kRequests + 1];
  // Largest reply taken with a 32-bit length; longer ones are refused (the channel is
  // then closed, its stream being out of step).
  static constexpr uint32_t kMaxLongReply = 64u << 20;

  enum : int {
    XR_STATUS = 1, XR_INKCONFIG = 2, XR_LONG = 3, XR_PRINTERINFO = 4, XR_PRINTMODE_LIST = 5,
    XR_EXTENDED_COMMANDS = 6, XR_BREVANT_INFO = 7,
  };

  PrinterStatusChannel() = default;
  // Copies the offline flag; the copy has a lock of its own and no connection.
  PrinterStatusChannel(const PrinterStatusChannel& other);
  HVFsocket* Clone() const override { return new PrinterStatusChannel(*this); }

  // Reply bytes of request `request` (the caller owns them; an empty reply is a
  // zero-length array, never nullptr), or nullptr when no reply came: a failed send or
  // receive (the channel is then closed), or offline, no file of the request's name.
  // `length` receives the reply length (0 when none). Any thread; one request at a time.
  std::unique_ptr<uint8_t[]> Request(int request, int& length);

  // Replies come from files from now on (command-line switch "-no_printer").
  void SetOffline() { offline_.store(true, std::memory_order_release); }
  bool IsOffline() const { return offline_.load(std::memory_order_acquire); }

  // Connects (or reconnects) the channel. The old connection is closed at once and the
  // new one joins under the channel's lock once it is made, so that no request runs on a
  // half-replaced connection; while the connect waits (without a time limit, for a printer
  // that is away), requests of other threads get no reply at once. Same arguments as
  // HVFsocket::Connect.
  bool ConnectLocked(const char* name, const char* ip, int port, int timeoutSeconds, bool log);

  // The channel's lock, for callers that exchange raw bytes with the printer.
  std::unique_lock<std::mutex> Hold() { return std::unique_lock<std::mutex>(mutex_); }

  // The offline reply of `request`: the file's bytes, or nullptr (no name, no file, or a
  // file longer than the request's length field can carry).
  static std::unique_ptr<uint8_t[]> ReadReplyFile(int request, int& length);
  // Bytes of the length field of `request`'s reply: 4 for request 3, else 2.
  static int LengthFieldSize(int request) { return request == XR_LONG ? 4 : 2; }

 private:
  std::unique_ptr<uint8_t[]> RequestOnline(int request, int& length);  // lock held

  std::mutex mutex_;  // one request and its reply at a time; guards the connection
  std::atomic<bool> offline_{false};
};
