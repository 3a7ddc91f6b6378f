#pragma once
// Starting the disk writes of a file early, without waiting for them: the pages written so
// far go to the device while the program goes on writing, so that a later flush finds
// little left. Nothing here makes data durable; a flush (SyncPath, FlushVolume) still does.
#include <string>

namespace platform {

// Starts writing the dirty pages of the file `path` to its device and returns without
// waiting for them. False when the file cannot be opened or the request fails.
bool StartWriteback(const std::string& path);

}  // namespace platform
