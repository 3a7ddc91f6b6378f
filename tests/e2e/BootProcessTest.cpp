// Runs the built brevant against the built printer substitute (brevant-printer) on
// loopback: the boot reaches the printer link, the panel moves from the start page to the
// main page, the web server answers, and an application update sent to the control port
// ends the process with code 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/net/HVFsocket.h"
#include "framework/platform/Files.h"
#include "framework/platform/Time.h"
#include "framework/platform/image/ImageFile.h"
#include "tests/channels/FakePrinter.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDir.h"

namespace {

using namespace testprocess;

constexpr const char* kPrinterIp = "127.0.0.2";

class BootProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::FileExists(Bin("brevant-printer"))) GTEST_SKIP() << "brevant-printer is not built";
    printerBase = fake::FreePortBase(kPrinterIp);
    brevantBase = fake::FreePortBase("127.0.0.1");
    httpPort = fake::FreePortBase("127.0.0.1");  // the first of three free ports
    ASSERT_GT(printerBase, 0);
    ASSERT_GT(httpPort, 0);
    ASSERT_GT(brevantBase, 0);
    platform::MakeDirs(dir / "volumes/c");
    // Three volumes for a healthy array: a missing array stops the boot screen with an error box.
    for (const char* v : {"d", "e", "f"}) platform::MakeDirs(dir / (std::string("volumes/") + v + "/Brevant"));
    printer = Spawn(Bin("brevant-printer"),
                    {"--bind", kPrinterIp, "--data-port", std::to_string(printerBase), "--status-port",
                     std::to_string(printerBase + 1), "--control-port", std::to_string(printerBase + 2),
                     "--web-port", "-1", "--ready-delay", std::to_string(readyDelayMs), "--output",
                     dir / "printer-output"},
                    dir / "printer.out");
    ASSERT_GT(printer, 0);
  }
  void TearDown() override {
    if (brevant > 0) {
      kill(brevant, SIGTERM);
      WaitExit(brevant);
    }
    if (printer > 0) {
      kill(printer, SIGTERM);
      EXPECT_EQ(WaitExit(printer), 0);
    }
  }
  void StartBrevant() {
    brevant = Spawn(Bin("brevant"),
                    {"-dir:" + dir.path(), "-volumes:" + dir.path() + "/volumes", "-ip:" + std::string(kPrinterIp),
                     "-printer_ports:" + std::to_string(printerBase), "-bind:127.0.0.1",
                     "-ports:" + std::to_string(brevantBase), "-http:" + std::to_string(httpPort), "-headless"},
                    dir / "brevant.out");
    ASSERT_GT(brevant, 0);
  }
  // The text of brevant's log file ("" while there is none).
  std::string Log() {
    auto logs = platform::ListDir(dir / "Logs", "*.log");
    std::string text;
    if (logs.size() == 1) platform::ReadFile(dir / ("Logs/" + logs[0].name), text);
    return text;
  }
  // Waits until the substitute's output holds `text`.
  bool PrinterSays(const std::string& text) {
    for (int i = 0; i < kPollLimit; ++i) {
      std::string out;
      platform::ReadFile(dir / "printer.out", out);
      if (out.find(text) != std::string::npos) return true;
      platform::SleepMs(kPollMs);
    }
    return false;
  }

  TempDir dir;
  int printerBase = 0, brevantBase = 0, httpPort = 0;
  int readyDelayMs = 200;  // the substitute's time from the control link to "ready"
  pid_t printer = -1, brevant = -1;
};

TEST_F(BootProcess, BootReachesThePrinterLinkAndEndsCleanly) {
  StartBrevant();
  // The substitute reports the control link, and the link becomes ready.
  ASSERT_TRUE(PrinterSays("Brevant version 2.24"));
  ASSERT_TRUE(PrinterSays("printer ready (link state 2)"));
  // Brevant's ports are open by then: a RIP asks the status through them.
  HVFsocket rip;
  ASSERT_TRUE(rip.Connect("Rip", "127.0.0.1", brevantBase + 1, 10, false));
  uint8_t request = 1, length[2] = {};
  ASSERT_EQ(rip.Send(&request, 1), 1);
  ASSERT_EQ(rip.Receive(length, 2, true), 2);
  std::vector<uint8_t> status(static_cast<size_t>(length[0] | length[1] << 8));
  ASSERT_FALSE(status.empty());
  ASSERT_EQ(rip.Receive(status.data(), static_cast<int>(status.size()), true), static_cast<int>(status.size()));
  EXPECT_EQ(status[0], 8);
  rip.Close();

  kill(brevant, SIGTERM);
  EXPECT_EQ(WaitExit(brevant), 0);
  brevant = -1;
  // The log is complete once the process has ended.
  std::string log = Log();
  for (const char* line : {" Brevant: Booting Version 2.24", " Brevant: List of printing modes:",
                           " BV-ControlPort: waiting connection...", " BV-DataPort: waiting connection...",
                           " PrinterControl: connected to 127.0.0.2:", " Network: Brevant data update",
                           " Network: StatusPort: xrq=1, reply_len=", " Brevant: Application end (code 4)"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("4.1.1.1"), std::string::npos);
}

TEST_F(BootProcess, ApplicationUpdateIsStoredAndTheProcessExitsWithOne) {
  StartBrevant();
  HVFsocket rip;
  ASSERT_TRUE(rip.Connect("Rip", "127.0.0.1", brevantBase + 2, 30, false));
  char word[16] = "bv_update";
  std::vector<uint8_t> package(1000);
  for (size_t i = 0; i < package.size(); ++i) package[i] = static_cast<uint8_t>(i * 13);
  ASSERT_EQ(rip.Send(word, 16), 16);
  ASSERT_EQ(rip.SendInt(1000, 4), 4);
  ASSERT_EQ(rip.Send(package.data(), 1000), 1000);
  uint8_t reply = 0;
  ASSERT_EQ(rip.Receive(&reply, 1, true), 1);
  EXPECT_EQ(reply, 1);
  uint64_t answered = platform::TickCount64();
  EXPECT_EQ(WaitExit(brevant), 1);
  EXPECT_GE(platform::TickCount64() - answered, 4900u);  // the update's 5 s before the end
  brevant = -1;
  std::string stored;
  ASSERT_TRUE(platform::ReadFile(dir / "volumes/c/Updates/fw_update.pkg", stored));
  EXPECT_EQ(stored, std::string(package.begin(), package.end()));
  EXPECT_NE(Log().find(" Brevant: Application end (code 5)"), std::string::npos);
}

// The panel's screen, saved by the headless window after every full-screen picture.
class BootScreen : public BootProcess {
 protected:
  // The start page must stay long enough to be seen.
  BootScreen() { readyDelayMs = 3000; }
  void SetUp() override {
    // The program folder gets the skin the build drew (checked before the printer starts,
    // so that a skipped test leaves no printer to stop).
    std::string skins = std::string(BREVANT_BIN_DIR) + "/Skins";
    if (!platform::FileExists(skins + "/Default/Fonts.txt")) GTEST_SKIP() << "default skin not built";
    BootProcess::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directory_symlink(skins, dir / "Skins");
    screen = dir / "screen.png";
  }
  // Waits until the saved screen decodes (it may be caught half written) and `pred` holds.
  template <class Pred>
  bool ScreenShows(Pred pred, platform::RgbImage& image) {
    for (int i = 0; i < kPollLimit; ++i) {
      std::string error;
      platform::RgbImage read;
      if (platform::LoadRgbImage(screen, read, error) && read.width == 1920 && read.height == 1080 && pred(read)) {
        image = std::move(read);
        return true;
      }
      platform::SleepMs(kPollMs);
    }
    return false;
  }
  static uint32_t Pixel(const platform::RgbImage& image, int x, int y) {
    const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  // The body of a GET of `path` from brevant's web server ("" when it did not answer 200).
  std::string Get(const std::string& path) {
    HVFsocket browser;
    if (!browser.Connect("Browser", "127.0.0.1", httpPort, 10, false)) return "";
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (browser.Send(request.data(), static_cast<int>(request.size())) != static_cast<int>(request.size())) return "";
    // The head, then as many body bytes as it announces (the server may keep the
    // connection open).
    std::string reply;
    char buffer[4096];
    size_t head = std::string::npos;
    size_t length = std::string::npos;
    for (int n; (n = browser.Receive(buffer, sizeof buffer, false)) > 0;) {
      reply.append(buffer, static_cast<size_t>(n));
      if (head == std::string::npos && (head = reply.find("\r\n\r\n")) != std::string::npos) {
        size_t field = reply.find("Content-Length: ");
        if (field == std::string::npos || field > head) return "";
        length = std::strtoul(reply.c_str() + field + 16, nullptr, 10);
      }
      if (head != std::string::npos && reply.size() >= head + 4 + length) break;
    }
    if (head == std::string::npos || reply.size() < head + 4 + length || reply.compare(0, 12, "HTTP/1.1 200") != 0)
      return "";
    return reply.substr(head + 4, length);
  }
  std::string screen;
};

TEST_F(BootScreen, StartPageGivesWayToTheMainPageWhenThePrinterIsReady) {
  platform::RgbImage boot, start, main;
  std::string error;
  ASSERT_TRUE(platform::LoadRgbImage(std::string(BREVANT_BIN_DIR) + "/Skins/Default/BootGround.png", boot, error))
      << error;
  setenv("BREVANT_SCREENSHOT", screen.c_str(), 1);
  StartBrevant();
  unsetenv("BREVANT_SCREENSHOT");

  // The start page: the boot picture (the logo in the middle, the corner) while the
  // printer is not ready yet.
  auto isStart = [&](const platform::RgbImage& s) {
    return Pixel(s, 960, 430) == Pixel(boot, 960, 430) && Pixel(s, 40, 40) == Pixel(boot, 40, 40);
  };
  platform::MakeDirs("screenshots");
  if (!ScreenShows(isStart, start)) {
    platform::CopyFile(screen, "screenshots/boot_start_page_failed.png");
    FAIL() << "the start page never showed; the last screen is in screenshots/boot_start_page_failed.png";
  }
  std::string out;
  platform::ReadFile(dir / "printer.out", out);
  EXPECT_EQ(out.find("printer ready (link state"), std::string::npos);  // not yet
  platform::CopyFile(screen, "screenshots/boot_start_page.png");

  // Link state 2: the main page replaces it.
  ASSERT_TRUE(PrinterSays("printer ready (link state 2)"));
  auto isMain = [&](const platform::RgbImage& s) { return !isStart(s); };
  ASSERT_TRUE(ScreenShows(isMain, main));
  platform::CopyFile(screen, "screenshots/boot_main_page.png");
  EXPECT_NE(Pixel(main, 40, 40), Pixel(boot, 40, 40));

  // The information page is answered by the running program, with the array it booted.
  std::string info = Get("/brevant/info");
  EXPECT_NE(info.find("Disk array (RAID"), std::string::npos) << info.substr(0, 400);
  EXPECT_NE(info.find("Source database"), std::string::npos);

  kill(brevant, SIGTERM);
  EXPECT_EQ(WaitExit(brevant), 0);
  brevant = -1;
  std::string log = Log();
  EXPECT_NE(log.find(" HTTP: waiting connection..."), std::string::npos);
  EXPECT_NE(log.find(" Brevant: Application end (code 4)"), std::string::npos);
}

}  // namespace
