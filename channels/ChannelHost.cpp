/*
 * Supplies ChannelHost's two members with bodies: the shared "Network" log channel and the default
 * free-space query for volume C.
 */
#include "channels/ChannelHost.h"

#include "framework/core/HVFlog.h"
#include "framework/platform/Volumes.h"

int ChannelHost::LogChannel() {
  // The static local adds the channel once, on the first call; every later call returns that same
  // number.
  static const int channel = theLog().AddChannel("Network");
  return channel;
}

bool ChannelHost::SystemVolumeFree(uint64_t& bytes) {
  // VolumeSpace also reports the total size, which is not needed here and is dropped.
  uint64_t total = 0;
  return platform::VolumeSpace('c', bytes, total);
}
