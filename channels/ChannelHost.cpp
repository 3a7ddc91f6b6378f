#include "channels/ChannelHost.h"

#include <atomic>

#include "framework/core/HVFlog.h"
#include "framework/platform/Volumes.h"

namespace {
std::atomic<ChannelHost*> g_host{nullptr};
}  // namespace

ChannelHost* ChannelHost::Get() { return g_host.load(std::memory_order_acquire); }

void ChannelHost::Install(ChannelHost* host) { g_host.store(host, std::memory_order_release); }

int ChannelHost::LogChannel() {
  static const int channel = theLog().AddChannel("Network");
  return channel;
}

bool ChannelHost::SystemVolumeFree(uint64_t& bytes) {
  uint64_t total = 0;
  return platform::VolumeSpace('c', bytes, total);
}
