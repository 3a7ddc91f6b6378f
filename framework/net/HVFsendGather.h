#pragma once
// A stream's pieces gathered into few system calls (HVFsocket::SendPieces). Pieces up to
// kCopyUpTo bytes (packet heads) are copied into the gather's own arena; longer ones are
// sent from where they lie, so they must stay unchanged until the next Flush has returned.
// Add flushes by itself when the arena or the piece list is full. After a failed send
// nothing more is taken. One thread at a time.
#include <cstddef>
#include <cstdint>

#include "framework/platform/Sockets.h"

class HVFsocket;

class HVFsendGather {
 public:
  static constexpr size_t kCopyUpTo = 256;

  // The socket must outlive the gather.
  explicit HVFsendGather(HVFsocket& socket) : socket_(socket) {}
  HVFsendGather(const HVFsendGather&) = delete;
  HVFsendGather& operator=(const HVFsendGather&) = delete;

  // Takes `size` bytes; false once a send has failed.
  bool Add(const void* data, size_t size);
  // Sends every piece taken so far; afterwards the long pieces may change again.
  bool Flush();
  // Bytes taken and not yet sent.
  size_t PendingBytes() const { return pendingBytes_; }
  bool Failed() const { return failed_; }

 private:
  static constexpr size_t kPieces = platform::kMaxSendPieces;
  static constexpr size_t kArenaBytes = kPieces * 16;

  HVFsocket& socket_;
  platform::SendPiece pieces_[kPieces];
  uint8_t arena_[kArenaBytes];
  size_t count_ = 0;
  size_t used_ = 0;  // of the arena
  size_t pendingBytes_ = 0;
  bool failed_ = false;
};
