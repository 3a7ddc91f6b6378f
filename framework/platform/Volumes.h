#pragma once
// Drive letters. Paths of the form "X:\folder\file" name volume X; on Linux each letter
// is an entry of the volume-map folder (by default "volumes" in the program folder):
// a directory, or a link to the mount point of a data disk, named by the lower-case
// letter ("volumes/d"). Everything that names a drive resolves through here.
#include <cstdint>
#include <string>

namespace platform {

// Sets the folder whose entries "c" .. "z" are the volumes. Relative folders are taken
// relative to the working directory at the time of the call.
void SetVolumeRoot(const std::string& folder);
const std::string& VolumeRoot();

// Folder of volume `letter` (either case) - whether or not it exists.
std::string VolumePath(char letter);
// True when the volume's folder exists (a link to a mount point that is gone does not).
bool VolumeExists(char letter);

// Turns "X:\a\b" or "X:/a/b" into "<root>/x/a/b"; a path without a drive letter only has
// its backslashes turned into slashes. "\\.\X:" (the raw volume) gives the volume folder.
std::string NativePath(const std::string& path);

// Flushes the file system of volume `letter` to its device (syncfs).
bool FlushVolume(char letter);
// Free and total bytes of the file system of volume `letter`.
bool VolumeSpace(char letter, uint64_t& freeBytes, uint64_t& totalBytes);
// Identifier of the file system a volume lives on (device number); 0 when missing.
uint64_t VolumeDevice(char letter);

}  // namespace platform
