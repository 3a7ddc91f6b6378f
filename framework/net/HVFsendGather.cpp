#include "framework/net/HVFsendGather.h"

#include <cstring>

#include "framework/net/HVFsocket.h"

// Small pieces are copied into the arena, and a copy placed right after the previous piece in the
// arena extends that piece. For example, two 8-byte heads in a row become one 16-byte piece.
// Before taking a piece, Add flushes when the piece list is full or the arena lacks room.
bool HVFsendGather::Add(const void* data, size_t size) {
  if (failed_) return false;
  if (size == 0) return true;
  if (count_ == kPieces && !Flush()) return false;
  if (size <= kCopyUpTo) {
    if (used_ + size > kArenaBytes && !Flush()) return false;
    uint8_t* to = arena_ + used_;
    std::memcpy(to, data, size);
    used_ += size;
    platform::SendPiece* last = count_ > 0 ? &pieces_[count_ - 1] : nullptr;
    if (last && static_cast<const uint8_t*>(last->data) + last->size == to)
      last->size += size;  // right after the last piece in the arena
    else
      pieces_[count_++] = {to, size};
  } else {
    pieces_[count_++] = {data, size};
  }
  pendingBytes_ += size;
  return true;
}

// The counters are reset even when the send fails, so the unsent bytes are dropped, while failed_
// stays set.
bool HVFsendGather::Flush() {
  if (failed_) return false;
  if (count_ > 0 && !socket_.SendPieces(pieces_, count_)) failed_ = true;
  count_ = used_ = pendingBytes_ = 0;
  return !failed_;
}
