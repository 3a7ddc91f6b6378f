#pragma once
// Network namespaces for tests that add adapters and addresses: the body runs on a thread
// of its own inside a fresh namespace (only a loopback adapter, down, without addresses),
// so nothing it does reaches this machine's own network. Commands the body starts (the
// "ip" tool) inherit the namespace; it disappears with everything in it when the thread
// ends. Helpers read adapters with getifaddrs, independently of the code under test.
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace netns {

// True when the "ip" tool is on the search path.
inline bool HaveIpTool() {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t colon = all.find(':', start);
    if (colon == std::string::npos) colon = all.size();
    std::error_code ec;
    if (std::filesystem::exists(all.substr(start, colon - start) + "/ip", ec)) return true;
    start = colon + 1;
  }
  return false;
}

// Runs `body` in a fresh network namespace. False, with `why` saying so, when none can be
// made here (no privilege, no kernel support) or the "ip" tool is missing.
inline bool Run(const std::function<void()>& body, std::string& why) {
  if (!HaveIpTool()) {
    why = "the ip tool is not installed";
    return false;
  }
  bool ran = false;
  std::thread t([&] {
    // The namespace is the thread's own: the rest of the test program stays where it is.
    if (::unshare(CLONE_NEWNET) != 0) {
      why = std::string("no network namespace here: ") + std::strerror(errno);
      return;
    }
    ran = true;
    body();
  });
  t.join();
  return ran;
}

// What getifaddrs shows of one adapter: whether its link is up and its IPv4 addresses
// as "a.b.c.d/prefix", sorted.
struct Seen {
  bool exists = false;
  bool up = false;
  std::vector<std::string> addresses;
};

inline Seen Inspect(const std::string& name) {
  Seen seen;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return seen;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_name || name != i->ifa_name) continue;
    seen.exists = true;
    if (i->ifa_flags & IFF_UP) seen.up = true;
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    int prefix = 0;
    if (i->ifa_netmask)
      prefix = __builtin_popcount(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
    seen.addresses.push_back(std::string(text) + "/" + std::to_string(prefix));
  }
  freeifaddrs(list);
  std::sort(seen.addresses.begin(), seen.addresses.end());
  return seen;
}

}  // namespace netns
