#pragma once
// A small ext4 file system in an image file, mounted through a loop device, for tests of
// full and failing disks. Needs root, loop devices and mkfs.ext4; where the machine does
// not allow it Mount says why and the test skips.
//
// Pull() takes the disk away under the mounted file system: ext4 shuts down without
// flushing its journal (as when the disk is gone) and the loop device behind it shrinks to
// nothing, so that every read of a page not in memory fails as well (a mapped page then
// raises SIGBUS). Fail() makes the device fail while the file system stays up.
//
// The file system is unmounted (lazily when still in use) and the loop device released
// (mount's auto-clear) when the object goes, also after a failed test; the mounts are
// made in a mount namespace of the test's own, so that even a test that crashes leaves
// none behind. Only the thread that mounts and the threads it starts afterwards see them:
// tests mount from their main thread before they start anything. The image and the mount
// point live in a folder of the caller, which must outlive the object.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/Process.h"

#ifndef EXT4_IOC_SHUTDOWN
#define EXT4_IOC_SHUTDOWN _IOR('X', 125, uint32_t)
#endif
#ifndef EXT4_GOING_FLAGS_NOLOGFLUSH
#define EXT4_GOING_FLAGS_NOLOGFLUSH 0x2
#endif

class LoopVolume {
 public:
  LoopVolume() = default;
  ~LoopVolume() { Unmount(); }
  LoopVolume(const LoopVolume&) = delete;
  LoopVolume& operator=(const LoopVolume&) = delete;

  // Makes a file system of `megabytes` MiB as "<name>.img" in `folder` and mounts it on
  // "<folder>/<name>". False, with `why` saying so, where the machine does not allow it.
  bool Mount(const std::string& folder, const std::string& name, int megabytes, std::string& why) {
    if (::geteuid() != 0) {
      why = "loop mounts need root";
      return false;
    }
    // Once per process, before the first mount: mounts made from now on are the test's
    // own and go with it, also when it crashes.
    static const bool own = OwnMountNamespace();
    (void)own;
    image_ = folder + "/" + name + ".img";
    const std::string point = folder + "/" + name;
    if (!platform::MakeDirs(point)) {
      why = "cannot make the mount point " + point;
      return false;
    }
    if (Run({"truncate", "-s", std::to_string(megabytes) + "M", image_}) != 0 ||
        Run({"mkfs.ext4", "-q", "-F", "-m", "0", image_}) != 0) {
      why = "mkfs.ext4 cannot make a file system here";
      return false;
    }
    if (Run({"mount", "-t", "ext4", "-o", "loop", image_, point}) != 0) {
      why = "loop devices cannot be mounted here";
      return false;
    }
    std::error_code ec;
    point_ = std::filesystem::canonical(point, ec).string();
    if (ec) point_ = point;
    device_ = DeviceOf(point_);
    return true;
  }

  const std::string& point() const { return point_; }

  // Takes the disk away (see above). False, with `why`, when the machine does not allow it.
  bool Pull(std::string& why) {
    int dir = ::open(point_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    uint32_t flags = EXT4_GOING_FLAGS_NOLOGFLUSH;
    const bool shut = dir >= 0 && ::ioctl(dir, EXT4_IOC_SHUTDOWN, &flags) == 0;
    const int err = errno;
    if (dir >= 0) ::close(dir);
    if (!shut) {
      why = std::string("the file system cannot be shut down here: ") + std::strerror(err);
      return false;
    }
    int dev = device_.empty() ? -1 : ::open(device_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool shrunk = dev >= 0 && ::truncate(image_.c_str(), 0) == 0 && ::ioctl(dev, LOOP_SET_CAPACITY, 0) == 0;
    if (dev >= 0) ::close(dev);
    if (!shrunk) {
      why = "the loop device " + device_ + " cannot be shrunk here";
      return false;
    }
    return true;
  }

  // The disk fails under the mounted file system, which does not notice: its journal is
  // committed, then the device keeps only its first MiB. What is in memory still reads;
  // anything else fails (a mapped page then raises SIGBUS).
  bool Fail(std::string& why) {
    int dir = ::open(point_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && ::syncfs(dir) == 0;
    if (dir >= 0) ::close(dir);
    int dev = device_.empty() ? -1 : ::open(device_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool shrunk =
        dev >= 0 && ::truncate(image_.c_str(), 1 << 20) == 0 && ::ioctl(dev, LOOP_SET_CAPACITY, 0) == 0;
    if (dev >= 0) ::close(dev);
    if (!synced || !shrunk) {
      why = "the loop device " + device_ + " cannot be shrunk here";
      return false;
    }
    return true;
  }

  void Unmount() {
    if (point_.empty()) return;
    // A file still open or mapped keeps the file system busy: it goes once that is closed.
    if (Run({"umount", point_}) != 0) Run({"umount", "-l", point_});
    point_.clear();
  }

 private:
  static int Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"sh", "-c", "exec \"$0\" \"$@\" >/dev/null 2>&1"});
    return platform::SpawnArgs(args, true);
  }

  // Gives the calling thread, and the threads and programs it starts from now on, a
  // mount namespace of their own whose mounts stay out of the system's: when the process
  // ends, its file systems are unmounted and their loop devices released with it. Where
  // that is not allowed the mounts are made in the system's namespace (and only the
  // destructor cleans up).
  static bool OwnMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }

  // The device mounted on `point` ("/dev/loopN"), from the mount table.
  static std::string DeviceOf(const std::string& point) {
    std::string table;
    if (!platform::ReadFile("/proc/self/mounts", table)) return "";
    std::istringstream lines(table);
    std::string device, where, rest;
    while (lines >> device >> where && std::getline(lines, rest))
      if (where == point) return device;
    return "";
  }

  std::string image_, point_, device_;
};
