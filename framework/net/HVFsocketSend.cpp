#include "framework/net/HVFsocket.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "framework/net/HVFsocketState.h"
#include "framework/platform/LargeBuffer.h"

using platform::kNoSocket;
using platform::SocketHandle;

namespace {

// Pieces at least this long are copied into a send buffer with streaming stores: the buffer
// is read again only by the kernel, megabytes later, so its lines need not be fetched into
// the cache first (a plain copy reads every destination line before writing it). The
// sender thread is handed the buffer after a store fence (SendState::Switch).
constexpr int kStreamCopyFrom = 4096;

void CopyIntoSendBuffer(uint8_t* dst, const uint8_t* src, size_t n) {
#if defined(__SSE2__)
  if (n >= static_cast<size_t>(kStreamCopyFrom)) {
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15;
    std::memcpy(dst, src, head);
    dst += head;
    src += head;
    n -= head;
    for (; n >= 64; n -= 64, dst += 64, src += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48));
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 32), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 48), d);
    }
  }
#endif
  std::memcpy(dst, src, n);
}

}  // namespace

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
  CopyIntoSendBuffer(st.data[st.filling].get() + st.length[st.filling], bytes, static_cast<size_t>(length));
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

bool HVFsocket::SendPieces(const platform::SendPiece* pieces, size_t count) {
  if (socket_ == kNoSocket) return false;
  if (!send_) return platform::SendPieces(socket_, pieces, count);
  for (size_t i = 0; i < count; ++i) {
    const auto* data = static_cast<const uint8_t*>(pieces[i].data);
    for (size_t left = pieces[i].size; left > 0;) {
      const int piece = left > static_cast<size_t>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(left);
      if (Send(data, piece) != piece) return false;
      data += piece;
      left -= static_cast<size_t>(piece);
    }
  }
  return true;
}

void HVFsocket::EnableBufferedSend(int size, platform::Priority priority) {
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
  if (!st->sender.Start("HVFsocketSend", priority, [raw] { raw->SenderLoop(); })) return;
  send_ = std::move(st);
}

bool HVFsocket::FlushBuffered(bool closing) {
  if (!send_) return true;
  SendState& st = *send_;
  bool ok = socket_ != kNoSocket && st.Switch(socket_) && st.Wait();
  if (closing) st.Reset();
  return ok;
}
