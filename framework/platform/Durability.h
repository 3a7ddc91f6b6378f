#pragma once
// Making written files durable: each call flushes data and metadata to the device, so a
// power cut right after it returns cannot lose what was synced. Results are 0 or the
// error number (errno) of the first step that failed.
#include <functional>
#include <string>

namespace platform {

// Flushes the file or folder `path` to its device (a link is followed).
int SyncNamed(const std::string& path);
// Flushes `path` and then the folder that holds its name.
int SyncWithParent(const std::string& path);
// Flushes every regular file and folder below `folder` (links are not followed, other
// kinds of entries are skipped), then `folder` itself and its parent. `onError` (may be
// empty) is called once for every path that could not be synced, with its error number.
// Returns 0 when everything was synced, else the last error number.
int SyncTree(const std::string& folder, const std::function<void(const std::string&, int)>& onError);

}  // namespace platform
