#include "channels/StatusReporter.h"

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "channels/ChannelHost.h"
#include "channels/PrinterStatusChannel.h"
#include "framework/core/HVFlog.h"

StatusReporter::~StatusReporter() = default;

void StatusReporter::Run() {
  try {
    for (;;) {
      uint8_t request = 0;
      if (Receive(&request, 1, true) != 1) break;
      if (!Serve(request)) break;
    }
  } catch (const std::exception&) {
    theLog().Write(ChannelHost::LogChannel(), "StatusPort thread failure!");
  }
  theLog().Write(ChannelHost::LogChannel(), "StatusPort connection closed");
}

bool StatusReporter::Serve(uint8_t request) {
  const int fieldSize = PrinterStatusChannel::LengthFieldSize(request);
  std::unique_ptr<uint8_t[]> reply;
  int length = 0;
  if (request == PrinterStatusChannel::XR_EXTENDED_COMMANDS) {
    length = static_cast<int>(std::strlen(kExtendedCommands));
    reply.reset(new uint8_t[length]);
    std::memcpy(reply.get(), kExtendedCommands, static_cast<size_t>(length));
  } else {
    ChannelHost* host = host_;
    if (host) reply = host->StatusChannel().Request(request, length);
    if (!reply) length = 0;  // no reply from the printer: an empty one to the RIP
    if (request == PrinterStatusChannel::XR_STATUS && length > 0) reply[0] = kReadyState;
    // Request 3 (long replies) is relayed without a line, as the printer's raw answer.
    if (request != PrinterStatusChannel::XR_LONG)
      theLog().Write(ChannelHost::LogChannel(), "StatusPort: xrq=%d, reply_len=%d", request, length);
  }
  // The length and the body leave in one send: two small sends in a row would wait for
  // the RIP's delayed acknowledgement of the first.
  std::vector<uint8_t> out(static_cast<size_t>(fieldSize + length));
  for (int i = 0; i < fieldSize; ++i) out[i] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
  if (length > 0) std::memcpy(out.data() + fieldSize, reply.get(), static_cast<size_t>(length));
  return Send(out.data(), static_cast<int>(out.size())) == static_cast<int>(out.size());
}
