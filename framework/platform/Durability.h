#pragma once
// Making written files durable: each call flushes data and metadata to the device, so a
// power cut right after it returns cannot lose what was synced. Results are 0 or the
// error number (errno) of the first step that failed.
#include <functional>
#include <string>
#include <vector>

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
// Flushes the file systems that hold the folders `folders` (a link is followed): each file
// system once, however many of the folders lie on it, and different file systems at the
// same time (a short-lived thread for each beyond the first; the caller flushes one).
// errors[i] receives 0 or the error number for folders[i]: it could not be opened, or the
// flush of its file system failed. Returns the number of file systems flushed.
int SyncFileSystems(const std::vector<std::string>& folders, std::vector<int>& errors);

}  // namespace platform
