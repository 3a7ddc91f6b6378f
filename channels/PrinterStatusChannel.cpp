#include "channels/PrinterStatusChannel.h"

#include <cstring>
#include <string>

#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"

const char* const PrinterStatusChannel::kRequestNames[kRequests + 1] = {
    nullptr, "XR_STATUS", "XR_INKCONFIG", nullptr, "XR_PRINTERINFO", "XR_PRINTMODE_LIST",
    "XR_EXTENDED_COMMANDS", "XR_BREVANT_INFO", nullptr};

namespace {

int NetworkChannel() { return theLog().AddChannel("Network"); }

}  // namespace

PrinterStatusChannel::PrinterStatusChannel(const PrinterStatusChannel& other)
    : HVFsocket(other), offline_(other.IsOffline()) {}

bool PrinterStatusChannel::ConnectLocked(const char* name, const char* ip, int port, int timeoutSeconds, bool log) {
  // The old connection is dropped first, so that requests meanwhile get no reply at once.
  // The connect itself, which may wait for the printer without a time limit, runs on a
  // connection of its own outside the lock; it joins the channel when it is made.
  {
    std::lock_guard<std::mutex> lk(mutex_);
    HVFsocket none;
    TakeConnection(none);
  }
  HVFsocket fresh;
  bool connected = fresh.Connect(name, ip, port, timeoutSeconds, log);
  std::lock_guard<std::mutex> lk(mutex_);
  TakeConnection(fresh);
  return connected;
}

std::unique_ptr<uint8_t[]> PrinterStatusChannel::ReadReplyFile(int request, int& length) {
  length = 0;
  if (request < 0 || request >= kRequests || !kRequestNames[request]) return nullptr;
  std::string body;
  if (!platform::ReadFile(kRequestNames[request], body)) return nullptr;
  const uint64_t limit = LengthFieldSize(request) == 2 ? 0xFFFFu : kMaxLongReply;
  if (body.size() > limit) {
    theLog().Write(NetworkChannel(), "Reply file %s too large (%zu bytes)", kRequestNames[request], body.size());
    return nullptr;
  }
  std::unique_ptr<uint8_t[]> reply(new uint8_t[body.size()]);
  std::memcpy(reply.get(), body.data(), body.size());
  length = static_cast<int>(body.size());
  return reply;
}

std::unique_ptr<uint8_t[]> PrinterStatusChannel::Request(int request, int& length) {
  length = 0;
  if (IsOffline()) return ReadReplyFile(request, length);
  std::lock_guard<std::mutex> lk(mutex_);
  return RequestOnline(request, length);
}

std::unique_ptr<uint8_t[]> PrinterStatusChannel::RequestOnline(int request, int& length) {
  if (!IsConnected()) return nullptr;
  const uint8_t number = static_cast<uint8_t>(request);
  const int fieldSize = LengthFieldSize(request);
  uint8_t field[4] = {};
  bool ok = Send(&number, 1) == 1 && Receive(field, fieldSize, true) == fieldSize;
  uint32_t size = 0;
  if (ok) {
    for (int i = 0; i < fieldSize; ++i) size |= uint32_t{field[i]} << (8 * i);
    if (size > kMaxLongReply) {
      theLog().Write(NetworkChannel(), "PrinterStatus: reply to request %d too long (%u bytes)", request, size);
      ok = false;
    }
  }
  std::unique_ptr<uint8_t[]> reply;
  if (ok) {
    reply.reset(new uint8_t[size]);
    ok = size == 0 || Receive(reply.get(), static_cast<int>(size), true) == static_cast<int>(size);
  }
  if (!ok) {
    // Whatever part of a reply is still on its way would be read as the next reply:
    // the connection is given up until the printer link connects it again.
    theLog().Write(NetworkChannel(), "PrinterStatus: request %d failed", request);
    Close();
    return nullptr;
  }
  length = static_cast<int>(size);
  return reply;
}
