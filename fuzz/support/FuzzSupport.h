#pragma once
// Helpers the fuzz targets share: a scratch folder for the process, files written from an
// input, a RIP-side loopback client and a peer that plays a printer or web server.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace fuzz {

// A fresh folder below the system's temporary folder, made on first use and removed with
// everything in it when the process ends normally.
const std::string& ScratchFolder();
// Writes `size` bytes to `path` (replacing it); false when it cannot.
bool WriteBytes(const std::string& path, const uint8_t* data, size_t size);

// Connects to 127.0.0.1:`port`, sends the bytes, closes its sending side and reads what
// comes back until the server closes the connection (or `timeoutMs` passes without a
// byte). The reply bytes, at most `keep` of them.
std::string Exchange(int port, const uint8_t* data, size_t size, int timeoutMs, size_t keep = 1 << 16);

// A TCP peer on 127.0.0.1 (port chosen by the system) that answers every connection, one
// after another, with the bytes of the latest Serve: it reads the peer's first request head
// when `afterHead` (up to an empty line), sends the bytes, closes its sending side and
// drains whatever comes until the other side closes.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(bool afterHead);
  ~ScriptedPeer();
  int port() const { return port_; }
  void Serve(const uint8_t* data, size_t size);

 private:
  void Loop();
  int listener_ = -1;
  int port_ = 0;
  bool afterHead_;
  std::mutex mutex_;
  std::string script_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace fuzz
