#include "framework/net/HVFsocket.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/platform/LargeBuffer.h"

using platform::kNoSocket;
using platform::SocketHandle;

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

bool HVFsocket::SetCongestionControl(const char* name) {
  return socket_ != kNoSocket && platform::SetCongestionControl(socket_, name);
}
