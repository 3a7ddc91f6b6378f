#include "framework/platform/Process.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "framework/platform/Files.h"

extern char** environ;

namespace platform {

namespace {
std::vector<std::string> g_args;
std::string g_cmdline;
std::string g_argv0;
int g_lockFd = -1;  // descriptor holding the single-instance lock
}  // namespace

void SetCommandLine(int argc, char** argv) {
  g_args.clear();
  g_cmdline.clear();
  g_argv0 = argc > 0 ? argv[0] : "";
  for (int i = 1; i < argc; ++i) {
    g_args.emplace_back(argv[i]);
    if (i > 1) g_cmdline += ' ';
    g_cmdline += argv[i];
  }
}

const std::string& CommandLine() { return g_cmdline; }
const std::vector<std::string>& Arguments() { return g_args; }

bool HasSwitch(const char* text) { return g_cmdline.find(text) != std::string::npos; }

std::string SwitchValue(const char* prefix, size_t maxLen) {
  size_t p = g_cmdline.find(prefix);
  if (p == std::string::npos) return {};
  p += std::strlen(prefix);
  size_t e = p;
  while (e < g_cmdline.size() && g_cmdline[e] != ' ' && e - p < maxLen) ++e;
  return g_cmdline.substr(p, e - p);
}

std::string ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return g_argv0;
  buf[n] = 0;
  return buf;
}

std::string ProgramFolder() { return ParentDir(ProgramPath()); }

bool SetWorkingDirectory(const std::string& folder) { return chdir(folder.c_str()) == 0; }

std::string WorkingDirectory() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool AcquireInstanceLock(const std::string& name, bool& existed) {
  existed = false;
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = (dir && *dir) ? dir : "/tmp";
  std::string file = name;
  for (char& c : file)
    if (c == '/' || c == '\\') c = '_';
  std::string path = JoinPath(folder, file + ".lock");
  // The descriptor stays open for the life of the process: the lock is its ownership.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    existed = (errno == EWOULDBLOCK);
    ::close(fd);
    return false;
  }
  if (g_lockFd >= 0) ::close(g_lockFd);
  g_lockFd = fd;
  return true;
}

void ReleaseInstanceLock() {
  if (g_lockFd < 0) return;
  ::close(g_lockFd);  // closing the descriptor drops the flock
  g_lockFd = -1;
}

bool DetectEmbeddedEdition() {
  if (const char* e = std::getenv("BREVANT_EMBEDDED")) return std::strcmp(e, "1") == 0;
  struct statvfs sv;
  if (statvfs("/", &sv) != 0) return false;
  return (sv.f_flag & ST_RDONLY) != 0;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> out;
  std::string cur;
  bool inQuote = false, have = false;
  for (char c : commandLine) {
    if (c == '"') {
      inQuote = !inQuote;
      have = true;
    } else if ((c == ' ' || c == '\t') && !inQuote) {
      if (have) out.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) out.push_back(cur);
  return out;
}

int SpawnArgs(const std::vector<std::string>& args, bool wait) {
  if (args.empty()) return kSpawnFailed;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A started program begins with default signal handling and nothing blocked: this
  // process ignores SIGPIPE (sockets) and threads may block signals, and both would
  // otherwise be inherited (a pipeline in the child would then never end on a closed pipe).
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (!wait) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);
  int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return kSpawnFailed;
  if (!wait) {
    // Reap the child in the background so that it does not linger as a zombie.
    std::thread([pid] {
      int st;
      while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
    }).detach();
    return 0;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kSpawnFailed;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

int Spawn(const std::string& commandLine, bool wait) { return SpawnArgs(SplitCommandLine(commandLine), wait); }

bool RestartSelf() {
  std::vector<std::string> args;
  args.push_back(ProgramPath());
  for (const auto& a : g_args) args.push_back(a);
  return SpawnArgs(args, false) == 0;
}

std::vector<Adapter> ListAdapters() {
  std::vector<Adapter> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  auto find = [&out](const char* name) -> Adapter& {
    for (auto& a : out)
      if (a.name == name) return a;
    out.push_back(Adapter{name});
    return out.back();
  };
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_name || !i->ifa_addr) continue;
    if (i->ifa_addr->sa_family == AF_PACKET) {
      auto* ll = reinterpret_cast<sockaddr_ll*>(i->ifa_addr);
      Adapter& a = find(i->ifa_name);
      if (ll->sll_halen == 6) std::memcpy(a.mac, ll->sll_addr, 6);
    } else if (i->ifa_addr->sa_family == AF_INET) {
      find(i->ifa_name).has_ipv4 = true;
    }
  }
  freeifaddrs(list);
  // The kernel keeps IPv4 settings for every adapter IPv4 is enabled on, addressed or not
  // (it drops them for a link too small for IPv4); a '.' in a name is a '/' there. Read
  // in the calling thread's network namespace.
  for (Adapter& a : out) {
    std::string entry = a.name;
    std::replace(entry.begin(), entry.end(), '.', '/');
    struct stat st;
    a.ipv4_enabled = a.has_ipv4 || ::stat(("/proc/sys/net/ipv4/conf/" + entry).c_str(), &st) == 0;
  }
  return out;
}

}  // namespace platform
