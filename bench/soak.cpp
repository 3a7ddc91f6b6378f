// Soak run of the built programs on loopback, for a given time:
//   - brevant against the printer substitute (brevant-printer), with its web relay to the
//     substitute's web port and every listener on a loopback address;
//   - four RIPs (brevant-rip) sending test patterns one after the other;
//   - a print running all along: jobs of a few seed images, queued armed with brevant-job
//     before the run, printed by the job queue at the substitute's pace;
//   - 50 HTTP connections polling the information page (keep-alive);
//   - discovery questions and status requests.
// Afterwards, with brevant stopped: every image a RIP sent is read back from the array
// and compared line for line with what the substitute decoded from the same pattern,
// every print the substitute received is compared with the lines the print engine's own
// composition makes of its stored images (a print cut by the end of the run up to where it
// was cut), and brevant's resident memory and open files must have stayed flat.
//
// Usage: bench_soak [--seconds N] [options] (see --help). The last line is the summary;
// the exit code is 0 when every check passed, 1 otherwise, 2 on a bad command line.
#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/SoakChecks.h"
#include "bench/SoakClients.h"
#include "bench/SoakProcess.h"
#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "framework/platform/Time.h"
#include "framework/platform/Volumes.h"
#include "queues/QueueDb.h"
#include "queues/QueueRecord.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"
#include "tools/common/RecordedModes.h"

namespace fs = std::filesystem;
using namespace soak;

namespace {

// ---------------------------------------------------------------------------------------
// Options

struct Options {
  int seconds = 60;
  std::string bin;             // folder of the built programs (default: ../bin beside this program)
  std::string work;            // working folder (default: a new folder under TMPDIR or /tmp)
  bool keep = false;           // keep the working folder
  int rips = 4;
  int httpConnections = 50;
  int httpPollMs = 250;        // pause between two requests of one connection
  int askMs = 100;             // pause between two discovery/status rounds
  int ripPauseMs = 200;        // pause of a RIP between two images
  int imageWidth = 640, imageHeight = 480;
  int printSpeed = 200;        // printed lines per second at the substitute
  int sampleMs = 1000;         // memory and file sampling period
  double rssToleranceMiB = 24; // growth allowed after the warm-up, besides the queue records
  int fdTolerance = 16;        // open files allowed above the warm-up's highest count
  std::string brevantAddress = "127.0.0.1";
  std::string printerAddress = "127.0.0.2";
};

const char* kUsage =
    "bench_soak: runs brevant on loopback under load for a given time and checks afterwards\n"
    "that every received image and every print is exact and that memory and open files\n"
    "stayed flat.\n"
    "\n"
    "Usage: bench_soak [options]\n"
    "  --seconds N          length of the loaded run (default 60)\n"
    "  --bin DIR            folder of brevant, brevant-printer, brevant-rip, brevant-job\n"
    "                       (default: ../bin beside this program)\n"
    "  --work DIR           working folder (default: a new folder in $TMPDIR or /tmp;\n"
    "                       removed after a passed run unless --keep)\n"
    "  --keep               keep the working folder\n"
    "  --rips N             RIPs sending at once (default 4)\n"
    "  --http N             HTTP connections polling the information page (default 50)\n"
    "  --http-poll MS       pause between two requests of one connection (default 250)\n"
    "  --ask MS             pause between two discovery and status rounds (default 100)\n"
    "  --rip-pause MS       pause of a RIP between two images (default 200)\n"
    "  --image WxH          size of the RIPs' images in pixels (default 640x480)\n"
    "  --print-speed N      printed lines per second (default 200)\n"
    "  --sample MS          memory and open-file sampling period (default 1000)\n"
    "  --rss-tolerance MIB  memory growth allowed after the warm-up besides the queue records\n"
    "                       of the images received meanwhile (default 24)\n"
    "  --fd-tolerance N     open files allowed above the warm-up's highest count (default 16)\n"
    "  --brevant-ip ADDR    loopback address brevant listens on (default 127.0.0.1)\n"
    "  --printer-ip ADDR    loopback address of the printer substitute (default 127.0.0.2)\n";

// Parses the whole string as a base-10 long and accepts it only if it fits [lo, hi]. An empty
// string, trailing characters ("12x"), a range error or an out-of-range value each return false
// and leave out untouched. errno is cleared first because strtol only sets it on error.
bool ToInt(const std::string& s, int lo, int hi, int& out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end || errno || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

bool IsLoopback(const std::string& address) {
  in_addr a{};
  return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// Walks argv once. Every option except --keep and --help consumes the next argument as its value.
// The first problem stops parsing with a message in error, and main then exits with code 2.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--keep") {
      o.keep = true;
      continue;
    }
    // --help prints the usage to stdout and ends the process at once, whatever other options
    // follow.
    if (opt == "--help" || opt == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    // This test runs before the option name is looked up, so an unknown option in last place is
    // reported as needing a value, not as unknown.
    if (i + 1 >= argc) {
      error = "option " + opt + " needs a value (see --help)";
      return false;
    }
    const std::string v = argv[++i];
    bool ok = true;
    // --seconds is capped at seven days (604800 s). The other counts and pauses have their own
    // bounds below; 0 is allowed for the pauses and for --http.
    if (opt == "--seconds") ok = ToInt(v, 1, 7 * 86400, o.seconds);
    else if (opt == "--bin") o.bin = v;
    else if (opt == "--work") o.work = v;
    else if (opt == "--rips") ok = ToInt(v, 1, 64, o.rips);
    else if (opt == "--http") ok = ToInt(v, 0, 1000, o.httpConnections);
    else if (opt == "--http-poll") ok = ToInt(v, 0, 60000, o.httpPollMs);
    else if (opt == "--ask") ok = ToInt(v, 0, 60000, o.askMs);
    else if (opt == "--rip-pause") ok = ToInt(v, 0, 60000, o.ripPauseMs);
    else if (opt == "--image") {
      // The value is split at its first 'x': "640x480" gives width 640 (16..20000) and height 480
      // (1..100000). "640x" fails because ToInt rejects the empty remainder.
      const size_t x = v.find('x');
      ok = x != std::string::npos && ToInt(v.substr(0, x), 16, 20000, o.imageWidth) &&
           ToInt(v.substr(x + 1), 1, 100000, o.imageHeight);
    } else if (opt == "--print-speed") ok = ToInt(v, 1, 1000000, o.printSpeed);
    else if (opt == "--sample") ok = ToInt(v, 50, 60000, o.sampleMs);
    else if (opt == "--rss-tolerance") {
      // The tolerance may be fractional, for example "12.5". It is stored before the checks for an
      // empty string, trailing text or a negative value.
      char* end = nullptr;
      o.rssToleranceMiB = std::strtod(v.c_str(), &end);
      ok = !v.empty() && !*end && o.rssToleranceMiB >= 0;
    } else if (opt == "--fd-tolerance") ok = ToInt(v, 0, 100000, o.fdTolerance);
    else if (opt == "--brevant-ip") ok = IsLoopback(o.brevantAddress = v);
    else if (opt == "--printer-ip") ok = IsLoopback(o.printerAddress = v);
    else {
      error = "unknown option " + opt + " (see --help)";
      return false;
    }
    // Values are written into Options before they are judged. After a rejected value main exits
    // with code 2 and never uses them.
    if (!ok) {
      error = "bad value for " + opt + ": " + v;
      return false;
    }
  }
  return true;
}

// These counts are shared by the RIP, HTTP and discovery threads without a lock. main reads them
// only after every thread has joined, both for the failure checks and for the summary line.
struct Counters {
  std::atomic<long> imagesSent{0}, imagesFailed{0};
  std::atomic<long> httpOk{0}, httpFailed{0}, httpReconnects{0};
  std::atomic<long> discoveryOk{0}, discoveryFailed{0};
  std::atomic<long> statusOk{0}, statusFailed{0};
};

// Records one image that a RIP reported as sent. variant indexes the variants vector and selects
// the reference planes that its stored copy must match.
struct SentImage {
  std::string name;
  size_t variant = 0;
};

// ---------------------------------------------------------------------------------------
// The RIPs' images: a few pattern kinds, each sent once to a reference substitute first so
// that the planes every later copy must arrive with are known.

std::vector<Variant> MakeVariants(int width, int height) {
  // Builds one pattern kind: size arguments first, then the pattern's own arguments. planes and
  // lineBytes stay empty until the reference run fills them.
  auto v = [&](std::vector<std::string> extra, int w, int h) {
    Variant r;
    r.width = w;
    r.height = h;
    r.args = {"--width", std::to_string(w), "--height", std::to_string(h)};
    r.args.insert(r.args.end(), extra.begin(), extra.end());
    return r;
  };
  const int w = width, h = height;
  // The odd sizes keep the kinds apart. With the default 640x480 they are 640x480, 323x480,
  // 640x241, 481x360 and 640x480.
  return {
      v({"--pattern", "gradient"}, w, h),
      v({"--pattern", "bars", "--planes", "8"}, w / 2 + 3, h),
      v({"--pattern", "checker", "--planes", "1", "--cell", "7"}, w, h / 2 + 1),
      v({"--pattern", "noise", "--planes", "6"}, w * 3 / 4 + 1, h * 3 / 4),
      v({"--pattern", "shapes", "--planes", "8", "--mode", "B"}, w, h),  // 4 bits, mode from the status port
  };
}

// One reading of brevant's resident memory and open file count, taken every sampleMs during the
// loaded run. The memory check uses imagesStored to allow for queue records added between its two
// windows.
struct Sample {
  double seconds;
  long rssKiB;
  int fds;
  long imagesStored;  // images sent by then
};

// Formats a KiB count as MiB with one decimal, for example 24576 gives "24.0".
std::string MiB(long kib) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", kib / 1024.0);
  return b;
}

}  // namespace

// The steps run in this order: check the built programs and make a working folder, and print every
// image kind once on a reference substitute. Then start the run's substitute and brevant, send the
// seed images, and stop brevant to queue the jobs. After that, restart brevant under load for the
// given time, stop everything, and verify the array, the prints and the samples.
int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, o, error)) {
    std::fprintf(stderr, "bench_soak: %s\n", error.c_str());
    return 2;
  }
  // Ignoring SIGPIPE means a write to a socket the peer has closed fails with an error in the HTTP
  // threads instead of killing the whole run.
  signal(SIGPIPE, SIG_IGN);
  if (o.bin.empty()) o.bin = (fs::path(platform::ProgramFolder()).parent_path() / "bin").string();
  // Each of the four programs must exist before anything is started. Otherwise the run stops with
  // code 2.
  for (const char* program : {"brevant", "brevant-printer", "brevant-rip", "brevant-job"}) {
    if (!platform::FileExists(o.bin + "/" + program)) {
      std::fprintf(stderr, "bench_soak: %s/%s is missing (build it first)\n", o.bin.c_str(), program);
      return 2;
    }
  }
  const std::string rip = o.bin + "/brevant-rip", jobTool = o.bin + "/brevant-job";
  bool madeWork = false;
  // mkdtemp replaces the XXXXXX in place (std::string::data is writable here). madeWork marks the
  // folder as this run's own, so only such a folder is ever removed at the end.
  if (o.work.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brevant-soak-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::fprintf(stderr, "bench_soak: no working folder: %s\n", std::strerror(errno));
      return 2;
    }
    o.work = pattern;
    madeWork = true;
  }
  // The generator only serves FreePortBase. Mixing in the pid keeps two soak runs started together
  // from drawing the same ports.
  std::mt19937 random(static_cast<unsigned>(platform::PerfCounter() ^ getpid()));
  std::vector<std::string> failures;
  std::mutex failuresMutex;
  // fail is called from the RIP threads as well as from main, so the vector is guarded. Each
  // failure is printed and flushed immediately, which keeps it in order with the rest of the
  // output.
  auto fail = [&](const std::string& what) {
    std::lock_guard<std::mutex> lock(failuresMutex);
    failures.push_back(what);
    std::printf("FAIL: %s\n", what.c_str());
    std::fflush(stdout);
  };
  // The same as printf plus a newline and a flush, used for progress lines.
  auto note = [](const char* format, auto... args) {
    std::printf(format, args...);
    std::printf("\n");
    std::fflush(stdout);
  };

  // --- the program folder: three data volumes (two data, one parity) and the system volume
  const std::string program = o.work + "/program", volumes = program + "/volumes";
  // The volume letters must agree with the -volumes argument given to brevant and with the root
  // that the verification sets later.
  platform::MakeDirs(volumes + "/c");
  for (const char* v : {"d", "e", "f"}) platform::MakeDirs(volumes + "/" + v + "/Brevant");
  platform::MakeDirs(program + "/Logs");
  // Links the skins, language table and web files when the build has them. Errors are swallowed
  // through ec, for example when the link is already there in a reused --work folder.
  for (const char* entry : {"Skins", "Languages.csv", "http"}) {
    std::error_code ec;
    if (fs::exists(o.bin + "/" + entry)) fs::create_symlink(o.bin + "/" + entry, program + "/" + entry, ec);
  }
  note("soak: working folder %s, %d s, %d RIPs, %d HTTP connections", o.work.c_str(), o.seconds, o.rips,
       o.httpConnections);

  // --- the reference planes of every image kind
  std::vector<Variant> variants = MakeVariants(o.imageWidth, o.imageHeight);
  // The RIP threads choose a variant modulo kinds, so they never send a seed pattern. The seed
  // variants appended below occupy indexes kinds to kinds+3.
  const size_t kinds = variants.size();  // the RIPs send these; the seeds follow
  // The seed images, printed all along: one-image jobs of each and two nested layouts.
  const int seeds = 4;
  // Seed sizes come from the RIP size. With 640x480 the seeds are 213x120, then grow by 17 pixels
  // and 5 lines each, so seed 4 is 264x135.
  const int seedWidth = std::clamp(o.imageWidth / 3, 64, 400), seedHeight = std::clamp(o.imageHeight / 4, 16, 200);
  const char* const seedPatterns[seeds] = {"gradient", "shapes", "checker", "noise"};
  for (int i = 0; i < seeds; ++i) {
    Variant v;
    v.width = seedWidth + 17 * i;
    // The per-seed steps keep all four seeds at different sizes. The job heights below use the
    // same 5-line step.
    v.height = seedHeight + 5 * i;
    v.args = {"--pattern", seedPatterns[i], "--width", std::to_string(v.width), "--height", std::to_string(v.height),
              "--planes", i % 2 ? "6" : "4"};
    variants.push_back(v);
  }
  {
    // A separate substitute without a web port decodes one copy of every variant, seeds included.
    // Its output is the expected plane data that every later copy is compared with.
    const std::string ref = o.work + "/reference";
    // FreePortBase yields a base whose three consecutive ports serve as the data, status and
    // control ports. 0 means none was found, which the start check treats as failure.
    const int base = FreePortBase(o.printerAddress, random);
    const pid_t printer = Spawn(o.bin + "/brevant-printer",
                                {"--bind", o.printerAddress, "--data-port", std::to_string(base), "--status-port",
                                 std::to_string(base + 1), "--control-port", std::to_string(base + 2), "--web-port",
                                 "-1", "--output", ref, "--ready-delay", "0", "--png-max-width", "64"},
                                o.work + "/reference.out");
    if (base == 0 || printer <= 0 || !WaitForText(o.work + "/reference.out", "PRN-DataPort listening", 30000, printer)) {
      std::fprintf(stderr, "bench_soak: the reference printer did not start (%s/reference.out)\n", o.work.c_str());
      return 1;
    }
    // Images are sent one at a time, each waiting until its summary shows "end:". The code expects
    // variant i to appear as print-0001, print-0002 and so on in send order.
    for (size_t i = 0; i < variants.size(); ++i) {
      std::vector<std::string> args{"send", "--host", o.printerAddress, "--port", std::to_string(base),
                                    "--status-port", std::to_string(base + 1), "--quiet", "--timeout", "60",
                                    "--name", "reference " + std::to_string(i)};
      args.insert(args.end(), variants[i].args.begin(), variants[i].args.end());
      char name[32];
      std::snprintf(name, sizeof name, "/print-%04zu", i + 1);
      // A reference counts only if the RIP exits with 0 and the substitute's summary holds "end:"
      // within a minute.
      if (Run(rip, args, o.work + "/reference-rip.out", 120000) != 0 ||
          !WaitForText(ref + name + ".txt", "end:", 60000)) {
        std::fprintf(stderr, "bench_soak: reference image %zu not printed (%s/reference-rip.out)\n", i,
                     o.work.c_str());
        kill(printer, SIGTERM);
        WaitExit(printer, 10000);
        return 1;
      }
      // The planes file must hold exactly height x 8 x line-bytes bytes. For example, 480 lines of
      // 80-byte plane lines gives 307200 bytes. A missing "line bytes" field reads as 0 and is
      // rejected.
      variants[i].planes = ReadText(ref + name + ".planes");
      const auto fields = SummaryFields(ReadText(ref + name + ".txt"));
      variants[i].lineBytes = std::atoi(fields.count("line bytes") ? fields.at("line bytes").c_str() : "0");
      if (variants[i].lineBytes <= 0 ||
          variants[i].planes.size() != static_cast<size_t>(variants[i].height) * 8 * variants[i].lineBytes) {
        std::fprintf(stderr, "bench_soak: reference image %zu: %zu plane bytes for %d lines of %d bytes\n", i,
                     variants[i].planes.size(), variants[i].height, variants[i].lineBytes);
        return 1;
      }
    }
    // The reference substitute is stopped before the run's substitute starts on the same address.
    kill(printer, SIGTERM);
    WaitExit(printer, 10000);
  }

  // --- the printer substitute of the run, and brevant
  const std::string printerOut = o.work + "/printer-output", printerLog = o.work + "/printer.out";
  // Brevant and the substitute use different loopback addresses, and each draws its own port base
  // there.
  const int printerBase = FreePortBase(o.printerAddress, random);
  const int brevantBase = FreePortBase(o.brevantAddress, random);
  int httpPort = 0;
  // The HTTP port is drawn again while it is 0 or equal to brevant's status or control port (base
  // + 1, base + 2).
  while (httpPort == 0 || httpPort == brevantBase + 1 || httpPort == brevantBase + 2)
    httpPort = FreePortBase(o.brevantAddress, random);
  const std::string portsFile = o.work + "/printer.ports";
  // Web port 0 leaves the choice to the substitute, which writes it to the ports file. --speed
  // throttles printing to printSpeed lines per second.
  const pid_t printer = Spawn(
      o.bin + "/brevant-printer",
      {"--bind", o.printerAddress, "--data-port", std::to_string(printerBase), "--status-port",
       std::to_string(printerBase + 1), "--control-port", std::to_string(printerBase + 2), "--web-port", "0",
       "--ports-file", portsFile, "--output", printerOut, "--ready-delay", "200", "--speed",
       std::to_string(o.printSpeed), "--png-max-width", "64", "--name", "Soak printer"},
      printerLog);
  // Startup is complete once the ports file contains "web ". Waiting any less would risk reading
  // the file before the port is known.
  if (printerBase == 0 || brevantBase == 0 || printer <= 0 || !WaitForText(portsFile, "web ", 30000, printer)) {
    std::fprintf(stderr, "bench_soak: the printer substitute did not start (%s)\n", printerLog.c_str());
    return 1;
  }
  // The whole file is replaced by the digits after "web ". The greedy [\s\S]* makes the last such
  // entry win, so "data 5000\nweb 41234\n" yields "41234".
  const std::string webPort = std::regex_replace(ReadText(portsFile), std::regex(R"([\s\S]*web (\d+)[\s\S]*)"), "$1");
  // Brevant talks to the substitute at printerAddress, listens on its own address and port base,
  // relays web requests to the substitute's web port, and runs without a user interface.
  const std::vector<std::string> brevantArgs{
      "-dir:" + program, "-volumes:" + volumes, "-ip:" + o.printerAddress,
      "-printer_ports:" + std::to_string(printerBase), "-bind:" + o.brevantAddress,
      "-ports:" + std::to_string(brevantBase), "-http:" + std::to_string(httpPort),
      "-web:" + o.printerAddress + ":" + webPort, "-headless"};
  const std::string brevantOut = o.work + "/brevant.out";
  pid_t brevant = -1;
  // Brevant counts as up once the substitute's log shows readyCount "printer ready (link state"
  // lines. It fails if brevant dies or 60 s pass. The log is never cleared, so a restart must wait
  // for one line more than before.
  auto startBrevant = [&](int readyCount) {
    brevant = Spawn(o.bin + "/brevant", brevantArgs, brevantOut);
    // The substitute logs every time the control link becomes ready.
    const uint64_t end = platform::TickCount64() + 60000;
    while (platform::TickCount64() < end && brevant > 0 && kill(brevant, 0) == 0) {
      const std::string log = ReadText(printerLog);
      int n = 0;
      // at is advanced past each match so the same line is not counted twice.
      for (size_t at = 0; (at = log.find("printer ready (link state", at)) != std::string::npos; ++at) ++n;
      if (n >= readyCount) return true;
      platform::SleepMs(50);
    }
    return false;
  };
  // Allows up to two minutes for a clean exit and returns brevant's exit code. Setting brevant to
  // -1 keeps endAll from signalling a process that has already been waited for.
  auto stopBrevant = [&]() {
    kill(brevant, SIGTERM);
    const int code = WaitExit(brevant, 120000);
    brevant = -1;
    return code;
  };
  // Stops whatever is still running and passes code through, so error paths can simply return
  // endAll(1).
  auto endAll = [&](int code) {
    if (brevant > 0) stopBrevant();
    kill(printer, SIGTERM);
    WaitExit(printer, 30000);
    return code;
  };
  if (!startBrevant(1)) {
    std::fprintf(stderr, "bench_soak: brevant did not reach the printer link (%s, %s)\n", brevantOut.c_str(),
                 printerLog.c_str());
    return endAll(1);
  }
  // These connection arguments are shared by the seed sends and every RIP thread. Status requests
  // go to brevantBase + 1.
  const std::vector<std::string> connection{"--host", o.brevantAddress, "--port", std::to_string(brevantBase),
                                            "--status-port", std::to_string(brevantBase + 1), "--quiet",
                                            "--timeout", "120", "--connect-timeout", "30"};
  // The seeds are added from main. During the run the RIP threads append under sentMutex. The list
  // is read only after the threads have joined.
  std::vector<SentImage> sent;
  std::mutex sentMutex;

  // --- seed images and the print jobs made of them, queued armed while brevant is stopped
  for (int i = 0; i < seeds; ++i) {
    const Variant& v = variants[kinds + static_cast<size_t>(i)];
    std::vector<std::string> args{"send"};
    args.insert(args.end(), connection.begin(), connection.end());
    args.insert(args.end(), v.args.begin(), v.args.end());
    const std::string name = "soak seed " + std::to_string(i + 1);
    args.insert(args.end(), {"--name", name});
    // A seed has three minutes. Any failure here ends the run, because the print jobs depend on
    // every seed.
    if (Run(rip, args, o.work + "/seed-rip.out", 180000) != 0) {
      std::fprintf(stderr, "bench_soak: seed image %d not sent (%s/seed-rip.out)\n", i + 1, o.work.c_str());
      return endAll(1);
    }
    // Seeds go into sent so their stored copies are verified like any RIP image.
    sent.push_back({name, kinds + static_cast<size_t>(i)});
  }
  // Brevant must be stopped for brevant-job to queue jobs on the volumes. A non-zero exit is
  // recorded, but the run goes on.
  if (stopBrevant() != 0) fail("brevant did not end cleanly after the seed images");
  std::string listing;
  // brevant-job checks the instance lock of the Brevant it is told about: this run's own
  // (stopped now), not the lock of another run of the same build.
  const std::vector<std::string> jobToolArgs{"--volumes", volumes, "--program", program + "/brevant"};
  // The list command's exit code is not checked here; the seed rows parsed from its output decide
  // whether the run goes on.
  std::vector<std::string> listArgs = jobToolArgs;
  listArgs.push_back("list");
  Run(jobTool, listArgs, o.work + "/job.out", 60000, &listing);
  std::map<std::string, std::string> seedIds;  // name -> id
  {
    std::istringstream in(listing);
    std::string line;
    // Matches rows of the form: source <id> ... "soak seed N" at the end of the line. A later row
    // with the same name overwrites an earlier one, so duplicates show up as a missing count.
    const std::regex row(R"re(^source (\S+) .*"(soak seed \d+)"$)re");
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_match(line, m, row)) seedIds[m[2]] = m[1];
  }
  // All four seeds must have been listed, or there is nothing to print.
  if (static_cast<int>(seedIds.size()) != seeds) {
    std::fprintf(stderr, "bench_soak: %zu of %d seed images stored (%s/job.out)\n", seedIds.size(), seeds,
                 o.work.c_str());
    return endAll(1);
  }
  // One-image jobs of the seeds and two nested layouts; the copies make the queue last
  // about twice the run at the substitute's speed.
  std::map<std::string, std::string> jobIds;  // print name -> job id
  {
    // height approximates one copy's lines and only sets the number of copies. name must match the
    // "name" field the substitute writes for each print of the job.
    struct Job {
      std::vector<std::string> args;
      int height;         // lines of one copy, about
      std::string name;   // the name its prints carry
    };
    std::vector<Job> jobs;
    auto seedId = [&](int i) { return seedIds["soak seed " + std::to_string(i + 1)]; };
    // "all" places every seed in one layout; "half" places seeds 3 and 4.
    std::vector<std::string> all{"layout"}, half{"layout"};
    for (int i = 0; i < seeds; ++i) all.push_back(seedId(i));
    for (int i = seeds / 2; i < seeds; ++i) half.push_back(seedId(i));
    const int nestedHeight = 2 * (seedHeight + 5 * seeds);
    // One-image jobs of the seeds with the two layouts among them.
    for (int i = 0; i < seeds; ++i) {
      // The order is seed 1, layout all, seed 2, layout half, seed 3, seed 4, giving six jobs in
      // all.
      jobs.push_back({{"one-image", seedId(i)}, seedHeight + 5 * i, "soak seed " + std::to_string(i + 1)});
      if (i == 0) jobs.push_back({all, nestedHeight, "soak layout all"});
      if (i == 1) jobs.push_back({half, nestedHeight, "soak layout half"});
    }
    // Each job's share of twice the run's printed lines. With 200 lines/s, 60 s and six jobs that
    // is 4000 lines: 33 copies of a 120-line seed, 14 of a 280-line layout. The value is clamped
    // to 1..5000.
    const double linesPerJob = 2.0 * o.printSpeed * o.seconds / static_cast<double>(jobs.size());
    for (const Job& job : jobs) {
      const int copies = std::clamp(static_cast<int>(linesPerJob / job.height), 1, 5000);
      std::vector<std::string> args = jobToolArgs;
      args.insert(args.end(), {"--settings", program});
      args.insert(args.end(), job.args.begin(), job.args.end());
      // Only layouts get an explicit name. One-image jobs print under their image's name, which is
      // why seed jobs are keyed by the seed name.
      if (job.args[0] == "layout") args.insert(args.end(), {"--name", job.name});
      args.insert(args.end(), {"--copies", std::to_string(copies), "--play"});
      std::string made;
      int code = 1;
      // Up to five tries, stopping at the first zero exit code.
      for (int attempt = 0; attempt < 5 && code != 0; ++attempt) {
        if (attempt) platform::SleepMs(1100);  // one new layout id per second
        code = Run(jobTool, args, o.work + "/job.out", 60000, &made);
      }
      std::smatch m;
      // The job id is taken from "queued <id> " in the tool's output and stored under the name its
      // prints will carry.
      if (code != 0 || !std::regex_search(made, m, std::regex(R"(queued (\S+) )"))) {
        std::fprintf(stderr, "bench_soak: job \"%s\" not made (%s/job.out)\n", job.name.c_str(), o.work.c_str());
        return endAll(1);
      }
      jobIds[job.name] = m[1];
    }
  }

  // --- the loaded run
  const int readyBefore = [&] {
    // Counts the ready lines logged so far, so the restart can wait for a fresh one.
    const std::string log = ReadText(printerLog);
    int n = 0;
    for (size_t at = 0; (at = log.find("printer ready (link state", at)) != std::string::npos; ++at) ++n;
    return n;
  }();
  if (!startBrevant(readyBefore + 1)) {
    std::fprintf(stderr, "bench_soak: brevant did not start again (%s)\n", brevantOut.c_str());
    return endAll(1);
  }
  // server keeps the pid for sampling even after brevant is set to -1 when it dies mid-run.
  const pid_t server = brevant;
  Counters count;
  std::atomic<bool> stop{false};
  const uint64_t start = platform::TickCount64();
  std::vector<std::thread> threads;
  // Each RIP sends images back to back until stop is set. The kind rotates with (r + n) % kinds,
  // so RIP 1's first image is kind 1 and RIP 2's is kind 2. Names are unique per RIP and image
  // number.
  for (int r = 0; r < o.rips; ++r) {
    threads.emplace_back([&, r] {
      const std::string out = o.work + "/rip" + std::to_string(r + 1) + ".out";
      for (long n = 1; !stop.load(); ++n) {
        const size_t variant = static_cast<size_t>(r + n) % kinds;
        char name[64];
        std::snprintf(name, sizeof name, "soak rip %d image %ld", r + 1, n);
        std::vector<std::string> args{"send"};
        args.insert(args.end(), connection.begin(), connection.end());
        args.insert(args.end(), variants[variant].args.begin(), variants[variant].args.end());
        args.insert(args.end(), {"--name", name});
        // A single send may take up to five minutes, so joining at the end can wait that long.
        const int code = Run(rip, args, out, 300000);
        // Only an exit code of 0 records the image as sent. A failed send is left out, and any
        // stored record of it is later reported as never sent in full.
        if (code == 0) {
          ++count.imagesSent;
          std::lock_guard<std::mutex> lock(sentMutex);
          sent.push_back({name, variant});
        } else {
          ++count.imagesFailed;
          fail(std::string(name) + " not sent (code " + std::to_string(code) + ", see " + out + ")");
        }
        // The pause is taken in 50 ms steps so that stop takes effect quickly.
        for (int waited = 0; waited < o.ripPauseMs && !stop.load(); waited += 50) platform::SleepMs(50);
      }
    });
  }
  // Each connection uses keep-alive and reconnects only when the server closes it or a connect
  // fails.
  for (int h = 0; h < o.httpConnections; ++h) {
    threads.emplace_back([&, h] {
      // Spread the first requests over one polling period.
      platform::SleepMs(static_cast<uint32_t>(o.httpPollMs * h / std::max(1, o.httpConnections)));
      int fd = -1;
      std::string pending;
      while (!stop.load()) {
        if (fd < 0) {
          // pending is cleared on reconnect because any bytes left in it belonged to the old
          // connection.
          fd = ConnectTcp(o.brevantAddress, httpPort, 30000);
          pending.clear();
          if (fd < 0) {
            ++count.httpFailed;
            platform::SleepMs(200);
            continue;
          }
        }
        bool closed = false;
        // A request succeeds only if the page contains "Disk array". closed reports that the
        // server ended the connection, which is then counted as a reconnect.
        if (HttpGet(fd, o.brevantAddress, "/brevant/info", "Disk array", closed, pending)) ++count.httpOk;
        else ++count.httpFailed;
        if (closed) {
          close(fd);
          fd = -1;
          ++count.httpReconnects;
        }
        // The pause is made of steps of at most 50 ms, the last one shortened so the total equals
        // httpPollMs. A pause of 0 skips waiting.
        for (int waited = 0; waited < o.httpPollMs && !stop.load(); waited += 50)
          platform::SleepMs(static_cast<uint32_t>(std::min(50, o.httpPollMs - waited)));
      }
      if (fd >= 0) close(fd);
    });
  }
  threads.emplace_back([&] {
    const uint8_t requests[] = {1, 5, 6, 7};
    // Each round asks one discovery question and one status request. The status request cycles
    // through the four request codes in turn.
    for (size_t n = 0; !stop.load(); ++n) {
      if (AskDiscovery(o.brevantAddress, brevantBase + 1)) ++count.discoveryOk;
      else ++count.discoveryFailed;
      if (AskStatus(o.brevantAddress, brevantBase + 1, requests[n % 4])) ++count.statusOk;
      else ++count.statusFailed;
      platform::SleepMs(static_cast<uint32_t>(o.askMs));
    }
  });
  std::vector<Sample> samples;
  bool alive = true;
  // Sleeps for the sampling period or the time remaining, whichever is shorter, so the final
  // sample falls close to the end.
  while (platform::TickCount64() - start < static_cast<uint64_t>(o.seconds) * 1000) {
    platform::SleepMs(static_cast<uint32_t>(std::min<uint64_t>(
        o.sampleMs, static_cast<uint64_t>(o.seconds) * 1000 - (platform::TickCount64() - start))));
    // Any non-zero waitpid result, whether the pid or an error, counts as brevant having ended.
    // Sampling stops, and the memory check needs at least four samples.
    if (waitpid(server, nullptr, WNOHANG) != 0) {
      alive = false;
      brevant = -1;
      fail("brevant ended during the run (" + brevantOut + ")");
      break;
    }
    // RSS is read from the process status file, while the file count comes from OpenFiles.
    samples.push_back({(platform::TickCount64() - start) / 1000.0, ProcStatusKiB(server, "VmRSS"),
                       OpenFiles(server), count.imagesSent.load()});
  }
  // stop is set before joining, and the threads check it between requests and sends.
  stop = true;
  for (std::thread& t : threads) t.join();
  const double runSeconds = (platform::TickCount64() - start) / 1000.0;
  if (alive) {
    // One last sample is taken while brevant is still running, before it is stopped.
    samples.push_back({runSeconds, ProcStatusKiB(server, "VmRSS"), OpenFiles(server), count.imagesSent.load()});
    const int code = stopBrevant();
    if (code != 0) fail("brevant ended with code " + std::to_string(code) + " after the run");
  }
  // The substitute is stopped only after brevant, so it can finish writing what it has received.
  kill(printer, SIGTERM);
  if (WaitExit(printer, 60000) != 0) fail("the printer substitute did not end cleanly");

  // --- every image read back
  platform::SetVolumeRoot(volumes);
  // With brevant stopped, this process attaches the same volumes and reads them directly.
  QuietArrayHost host;
  DiskArray array(host);
  long imagesVerified = 0, printsVerified = 0, printsCut = 0, printedLines = 0;
  if (!array.Attach()) {
    fail(std::string("the array cannot be attached: ") + array.StateName());
  } else {
    PrintModeTable modes;
    tooltext::UseRecordedPrintModes(array, modes);
    std::map<std::string, std::vector<std::string>> stored;  // name -> ids
    {
      QueueDb recent(array);
      // The source queue is held locked while its records are read.
      recent.Load(kSourceDbFile, false);
      recent.Lock();
      for (int i = 0; i < recent.Count(); ++i) {
        const QueueRecord* r = recent.Stored(i);
        // The name is a fixed array that need not end in a zero byte, so strnlen bounds it. Ids
        // are gathered per name to catch an image stored twice.
        stored[std::string(r->header.name, strnlen(r->header.name, sizeof r->header.name))].push_back(r->id);
      }
      recent.Unlock();
    }
    // Every sent image must be stored exactly once and match its variant's reference planes.
    for (const SentImage& s : sent) {
      auto it = stored.find(s.name);
      if (it == stored.end()) {
        fail("\"" + s.name + "\" is not among the stored images");
        continue;
      }
      if (it->second.size() != 1) {
        fail("\"" + s.name + "\" is stored " + std::to_string(it->second.size()) + " times");
        continue;
      }
      const std::string differs = CompareImage(array, modes, it->second[0].c_str(), variants[s.variant]);
      if (differs.empty()) ++imagesVerified;
      else fail("\"" + s.name + "\" (" + it->second[0] + "): " + differs);
    }
    // Nothing else arrived: no record of a reception that a RIP saw fail or never made.
    std::set<std::string> names;
    // This is the reverse check: any stored name that is not in sent is a failure.
    for (const SentImage& s : sent) names.insert(s.name);
    for (const auto& [name, ids] : stored)
      if (!names.count(name)) fail("\"" + name + "\" (" + ids[0] + ") is stored but was never sent in full");
    // --- every print compared with its job's composed lines
    std::vector<std::string> summaries;
    // Sorting the numbered print summaries puts them in print order, so the last entry is the
    // print the stop may have cut.
    for (const auto& e : platform::ListDir(printerOut, "print-*.txt")) summaries.push_back(e.name);
    std::sort(summaries.begin(), summaries.end());
    for (const std::string& s : summaries) {
      // Removing ".txt" leaves the common base name of the summary and planes files.
      const std::string base = printerOut + "/" + s.substr(0, s.size() - 4);
      const auto fields = SummaryFields(ReadText(base + ".txt"));
      const std::string name = fields.count("name") ? fields.at("name") : "";
      auto job = jobIds.find(name);
      if (job == jobIds.end()) {
        fail(s + ": a print of \"" + name + "\", which was never queued");
        continue;
      }
      // The print is checked against the lines that its job composes from the stored images.
      // c.complete is false when the print ended early.
      const PrintCheck c = ComparePrint(array, modes, job->second, base + ".planes", fields);
      printedLines += c.lines;
      if (!c.error.empty()) fail(s + " (" + name + "): " + c.error);
      else if (c.complete) ++printsVerified;
      else ++printsCut;
      // Only the last print may be incomplete. Comparing addresses identifies the vector's last
      // element.
      if (!c.complete && &s != &summaries.back())
        fail(s + " (" + name + ") was cut short before the end of the run: " +
             (fields.count("end") ? fields.at("end") : "no end"));
    }
    if (summaries.empty()) fail("nothing was printed");
  }

  // --- memory and open files: after a warm-up (the first quarter, at least 5 s), the
  // highest value of the last quarter may exceed the highest of the rest by the tolerance
  // (memory: also by the queue records of the images received meanwhile, which the
  // source queue keeps in memory).
  // At most about 60 rows: every step-th sample and the last.
  const size_t step = samples.size() / 60 + 1;
  // Prints at most about 60 rows: 300 samples give step 6, so every sixth row and the last are
  // shown.
  std::printf("samples (s, RSS MiB, open files, images sent)%s:\n",
              step > 1 ? (", every " + std::to_string(step) + "th of " + std::to_string(samples.size())).c_str() : "");
  for (size_t i = 0; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    if (i % step == 0 || i + 1 == samples.size())
      std::printf("  %7.1f %8s %5d %6ld\n", s.seconds, MiB(s.rssKiB).c_str(), s.fds, s.imagesStored);
  }
  long rssStart = 0, rssEnd = 0, rssMax = 0;
  int fdStart = 0, fdEnd = 0, fdMax = 0;
  // Fewer than four samples happen only when brevant died early, which has already been recorded
  // as a failure.
  if (samples.size() >= 4) {
    rssStart = samples.front().rssKiB;
    fdStart = samples.front().fds;
    rssEnd = samples.back().rssKiB;
    fdEnd = samples.back().fds;
    for (const Sample& s : samples) {
      rssMax = std::max(rssMax, s.rssKiB);
      fdMax = std::max(fdMax, s.fds);
    }
    // The baseline spans from max(5 s, run/4) to three quarters of the run, and the late window
    // covers the rest. For 60 s that is 15–45 s against 45–60 s. Very short runs leave the
    // baseline empty and fail below.
    const double warm = std::max(5.0, runSeconds / 4);
    const double lastQuarter = runSeconds * 3 / 4;
    long rssBase = 0, rssLate = 0, imagesAtBase = 0, imagesAtLate = 0;
    int fdBase = 0, fdLate = 0;
    for (const Sample& s : samples) {
      if (s.seconds >= warm && s.seconds < lastQuarter) {
        rssBase = std::max(rssBase, s.rssKiB);
        fdBase = std::max(fdBase, s.fds);
        imagesAtBase = std::max(imagesAtBase, s.imagesStored);
      } else if (s.seconds >= lastQuarter) {
        rssLate = std::max(rssLate, s.rssKiB);
        fdLate = std::max(fdLate, s.fds);
        imagesAtLate = std::max(imagesAtLate, s.imagesStored);
      }
    }
    if (rssBase > 0 && rssLate > 0) {
      // Each image received between the two windows adds one queue record, counted in whole KiB
      // through integer division.
      const long records = std::max(0L, imagesAtLate - imagesAtBase) * static_cast<long>(kQueueRecordSize / 1024);
      // Everything here is in KiB, so the MiB tolerance is multiplied by 1024.
      const long allowed = rssBase + records + static_cast<long>(o.rssToleranceMiB * 1024);
      note("memory: highest %s MiB after the warm-up, %s MiB in the last quarter (allowed %s MiB: %s MiB of queue "
           "records for %ld images and %.0f MiB)",
           MiB(rssBase).c_str(), MiB(rssLate).c_str(), MiB(allowed).c_str(), MiB(records).c_str(),
           imagesAtLate - imagesAtBase, o.rssToleranceMiB);
      if (rssLate > allowed) fail("memory grew from " + MiB(rssBase) + " to " + MiB(rssLate) + " MiB");
      note("open files: highest %d after the warm-up, %d in the last quarter (allowed %d)", fdBase, fdLate,
           fdBase + o.fdTolerance);
      // Open files may exceed the baseline's highest count only by fdTolerance.
      if (fdLate > fdBase + o.fdTolerance)
        fail("open files grew from " + std::to_string(fdBase) + " to " + std::to_string(fdLate));
    } else {
      fail("too few samples after the warm-up to judge memory and open files");
    }
  } else if (alive) {
    fail("too few memory samples");
  }
  // Every failed HTTP request counts, including connects that failed and were retried.
  if (count.httpFailed.load() > 0) fail(std::to_string(count.httpFailed.load()) + " HTTP requests failed");
  if (count.discoveryFailed.load() > 0)
    fail(std::to_string(count.discoveryFailed.load()) + " discovery questions went unanswered");
  if (count.statusFailed.load() > 0) fail(std::to_string(count.statusFailed.load()) + " status requests failed");
  if (count.imagesSent.load() == 0) fail("no image was sent");

  // The working folder is removed only after a passed run, only if this run created it, and only
  // without --keep. Otherwise its path ends the summary.
  const bool passed = failures.empty();
  if (passed && madeWork && !o.keep) fs::remove_all(o.work);
  // The summary is always the last line printed, as the usage text promises.
  std::printf(
      "soak: %s in %.0f s: images %zu sent (%d seeds), %ld verified, %ld failed; prints %ld verified, %ld cut at the end, "
      "%ld lines; HTTP %ld ok, %ld failed, %ld reconnects; discovery %ld answered, %ld not; status %ld answered, "
      "%ld not; RSS MiB start %s end %s max %s; open files start %d end %d max %d%s%s\n",
      passed ? "PASS" : "FAIL", runSeconds, sent.size(), seeds, imagesVerified, count.imagesFailed.load(),
      printsVerified, printsCut, printedLines, count.httpOk.load(), count.httpFailed.load(),
      count.httpReconnects.load(), count.discoveryOk.load(), count.discoveryFailed.load(), count.statusOk.load(),
      count.statusFailed.load(), MiB(rssStart).c_str(), MiB(rssEnd).c_str(), MiB(rssMax).c_str(), fdStart, fdEnd,
      fdMax, passed ? "" : "; kept ", passed ? "" : o.work.c_str());
  return passed ? 0 : 1;
}
