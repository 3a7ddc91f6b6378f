// The print engine against the printer substitute (brevant-printer) on loopback: jobs of
// stored images are queued, started by the automatic start and printed; the substitute's
// decoded planes and summary are compared with what was stored and asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "framework/core/HVFdialogs.h"
#include "framework/core/HVFlog.h"
#include "framework/net/HVFsocket.h"
#include "framework/platform/Time.h"
#include "print/OneImageJob.h"
#include "print/PrintHost.h"
#include "print/PrintWorker.h"
#include "storage/PanelCommands.h"
#include "tests/print/PrintFixture.h"
#include "tests/support/LoopVolume.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/WaitUntil.h"
#include "tools/printer/PrinterRecords.h"

namespace {

using namespace testprocess;

constexpr const char* kPrinterAddress = "127.0.0.62";

class TestHost : public PrintHost {
 public:
  std::string PrinterAddress() override {
    if (onAddress) onAddress();
    return address;
  }
  int PrinterDataPort() override { return dataPort; }
  int PrinterStatusPort() override { return statusPort; }
  bool NoPrinter() override { return false; }
  std::string ExtendedCommands() override { return "UYO"; }
  void PostCommand(uint32_t command) override {
    std::lock_guard<std::mutex> lock(mutex);
    commands.push_back(command);
  }
  int Count(uint32_t command) {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (uint32_t c : commands) n += c == command ? 1 : 0;
    return n;
  }

  std::string address = kPrinterAddress;
  std::function<void()> onAddress;  // called when a run asks for the printer's address
  int dataPort = 0, statusPort = 0;
  std::mutex mutex;
  std::vector<uint32_t> commands;
};

class YesDialogs : public HVFdialogs {
 public:
  bool AskYesNo(const char*) override { return true; }
  void Inform(const char*) override {}
};

// A halftone-like image: planes 0, 2 and 5, plane 2 absent on every fourth line.
printtest::ImageSpec Pattern(int width, int height) {
  printtest::ImageSpec s;
  s.width = width;
  s.height = height;
  s.planes.resize(8);
  for (int p : {0, 2, 5}) {
    for (int y = 0; y < height; ++y) {
      std::string line;
      if (!(p == 2 && y % 4 == 3))
        for (int x = 0; x < width; ++x) line += static_cast<char>('0' + (x * 3 + y * 7 + p) % 4);
      s.planes[p].push_back(line);
    }
  }
  return s;
}

// The substitute's planes file for `copies` copies of the image: per line, 8 planes. The
// last byte of the image's span is printed blank.
std::string ExpectedPlanes(const printtest::ImageSpec& s, int copies) {
  const size_t lineBytes = static_cast<size_t>(s.width * s.bpp + 7) / 8;
  std::string one;
  for (int y = 0; y < s.height; ++y)
    for (int p = 0; p < 8; ++p) {
      std::string plane(lineBytes, '\0');
      if (!s.planes[p].empty() && !s.planes[p][y].empty()) {
        std::vector<uint8_t> packed = printtest::Pack(s.planes[p][y], s.bpp);
        plane.assign(packed.begin(), packed.end());
        plane.back() = '\0';
      }
      one += plane;
    }
  std::string all;
  for (int c = 0; c < copies; ++c) all += one;
  return all;
}

std::string Field(const std::string& summary, const std::string& name) {
  const std::string key = "\n" + name + ": ";
  const size_t at = ("\n" + summary).find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() - 1;
  return summary.substr(from, summary.find('\n', from) - from);
}

class PrintEngineE2E : public printtest::PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    if (!platform::FileExists(Bin("brevant-printer"))) GTEST_SKIP() << "brevant-printer has not been built";
    ASSERT_TRUE(printer.Start(dir, kPrinterAddress, {"--speed", "10000000", "--png-max-width", "64"})) << printer.Log();
    host.dataPort = printer.PortNumber("DataPort");
    host.statusPort = printer.PortNumber("StatusPort");
    queue.Load();
  }
  // The queue's context: the fixture's array and dialogs; its commands are recorded and
  // command 44 runs the worker, as the panel does.
  QueueContext Context() {
    QueueContext context{*array_};
    context.dialogs = &dialogs;
    context.postCommand = [this](uint32_t command) {
      commands.push_back(command);
      if (command == kPanelRunActiveJob) worker.Request();
    };
    return context;
  }
  void TearDown() override {
    worker.Wait();
    printer.Kill(SIGTERM);
    PrintFixture::TearDown();
  }

  // Queues the one-image job of a stored image with `copies` copies.
  void QueueImage(const printtest::ImageSpec& spec, int copies, const char* name = "job one") {
    printtest::ImageSpec s = spec;
    const std::string id = Store(s, name);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(OneImageJob::Make(queue, id.c_str(), *array_, modes_));
    queue.Queued().Lock();
    queue.Queued().Stored(queue.Queued().Count() - 1)->job.copies = static_cast<int16_t>(copies);
    queue.Queued().Unlock();
  }

  // Starts the queued job held by the copies-dialog flag after its first line.
  void StartHeld() {
    control_.copiesDialog.store(1);
    ASSERT_TRUE(queue.Tick(true, false));
  }
  // Lets the held engine run until it sends copy `copy` (0-based) and holds it there
  // again; false when that copy was not caught.
  bool HoldDuring(int copy) {
    OutQControl& c = control_;
    const uint64_t end = platform::TickCount64() + 30000;
    while (!c.sending.load()) {
      if (platform::TickCount64() > end) return false;
      platform::SleepMs(1);
    }
    if (copy > 0) {
      c.copiesDialog.store(0);
      while (c.currentCopy.load() < copy && c.sending.load()) {
      }
      // ... and until the status reports a line of that copy.
      const std::string shown = "<Copies> " + std::to_string(copy + 1) + " <of>";
      while (c.sending.load() && c.StatusText().find(shown) == std::string::npos) {
      }
      c.copiesDialog.store(1);
    }
    platform::SleepMs(20);
    return c.currentCopy.load() == copy && c.sending.load();
  }

  // Lines the printer has received of its current print (request 1 on its status port).
  uint32_t LinesReceived() {
    HVFsocket s;
    if (!s.Connect("T-Status", kPrinterAddress, host.statusPort, 2, false)) return 0;
    const uint8_t request = 1;
    uint8_t length[2];
    PrinterStatusRecord r{};
    if (s.Send(&request, 1) != 1 || s.Receive(length, 2, true) != 2 ||
        s.Receive(&r, sizeof r, true) != static_cast<int>(sizeof r))
      return 0;
    return r.linesReceived;
  }

  TempDir dir;
  PrinterProcess printer;
  TestHost host;
  YesDialogs dialogs;
  std::vector<uint32_t> commands;  // posted by the queue (test thread)
  OutQ queue{Context(), control_};
  PrintWorker worker{PrintContext{host, queue, *array_, modes_, *receiving_}};
};

TEST_F(PrintEngineE2E, OneImageJobPrintsEveryCopyLineForLine) {
  printtest::ImageSpec spec = Pattern(37, 20);
  spec.userText = "operator note";
  QueueImage(spec, 3);
  ASSERT_TRUE(queue.Tick(true, false));
  worker.Wait();

  const std::string summary = printer.Summary(1);
  ASSERT_FALSE(summary.empty()) << printer.Log();
  EXPECT_EQ(Field(summary, "lines announced"), "60");
  EXPECT_EQ(Field(summary, "lines"), "60");
  EXPECT_EQ(Field(summary, "copies"), "3");
  EXPECT_EQ(Field(summary, "width"), "37 pixels");
  EXPECT_EQ(Field(summary, "name"), "job one");
  EXPECT_EQ(Field(summary, "user text"), "operator note");
  EXPECT_EQ(Field(summary, "planes"), "0 2 5");
  EXPECT_EQ(Field(summary, "end"), "XE (all lines sent)");
  EXPECT_TRUE(printer.Planes(1) == ExpectedPlanes(spec, 3)) << "decoded planes differ from the stored image";

  QueueDb& printed = queue.Printed();
  printed.Lock();
  ASSERT_EQ(printed.Count(), 1);
  const QueueRecord r = *printed.Item(0);
  printed.Unlock();
  EXPECT_EQ(r.job.state, JOB_COMPLETED);
  EXPECT_EQ(r.job.copies, 3);
  EXPECT_EQ(r.job.copiesPrinted, 3);
  EXPECT_GT(r.time, 0);
  EXPECT_GE(r.endTime, r.time);
  EXPECT_EQ(queue.Active().Count(), 0);
  EXPECT_EQ(control_.StatusCode(), OutQControl::kStatusCompleted);
  EXPECT_EQ(host.Count(kPanelPrintEnded), 1);
}

TEST_F(PrintEngineE2E, CopiesRaisedDuringTheSecondCopyAnnounceTheNewTotal) {
  const printtest::ImageSpec spec = Pattern(8, 30000);
  QueueImage(spec, 3);
  StartHeld();
  OutQControl& c = control_;
  ASSERT_TRUE(HoldDuring(1));
  const std::string progress = c.StatusText();
  // The hold comes somewhere in the second copy of three: 33..66 % of the whole run.
  ASSERT_EQ(progress.rfind("<Sending> ", 0), 0u) << progress;
  const int percent = std::atoi(progress.c_str() + std::strlen("<Sending> "));
  EXPECT_GE(percent, 33) << progress;
  EXPECT_LE(percent, 66) << progress;
  EXPECT_NE(progress.find("% - <Copies> 2 <of> 3"), std::string::npos) << progress;
  c.copiesTarget.store(5);
  c.copiesDialog.store(0);
  worker.Wait();

  const std::string summary = printer.Summary(1);
  EXPECT_EQ(Field(summary, "lines announced"), "150000");
  EXPECT_EQ(Field(summary, "lines"), "150000");
  EXPECT_EQ(Field(summary, "copies changes (XY)"), "1");
  EXPECT_EQ(Field(summary, "end"), "XE (all lines sent)");
  queue.Printed().Lock();
  EXPECT_EQ(queue.Printed().Item(0)->job.copies, 5);
  EXPECT_EQ(queue.Printed().Item(0)->job.copiesPrinted, 5);
  queue.Printed().Unlock();
}

// The lines sent before the operator's copies dialog held the engine reach the printer
// while the dialog is open, so that it has them to print meanwhile.
TEST_F(PrintEngineE2E, LinesTakenBeforeTheCopiesDialogReachThePrinterWhileItIsOpen) {
  QueueImage(Pattern(8, 100), 2);
  StartHeld();
  ASSERT_TRUE(HoldDuring(0));
  EXPECT_TRUE(WaitUntil([this] { return LinesReceived() == 1; })) << LinesReceived();
  control_.copiesDialog.store(0);
  worker.Wait();
  EXPECT_EQ(Field(printer.Summary(1), "lines"), "200");
}

// A long layout with many copies has more lines than the 32-bit totals of XS and XY
// hold: they carry the largest total they can, never a wrapped one.
TEST_F(PrintEngineE2E, LineTotalsBeyondThirtyTwoBitsAreSentAsTheLargestTotal) {
  QueueImage(Pattern(8, 70000), 32767);  // 2,293,690,000 lines
  StartHeld();
  ASSERT_TRUE(HoldDuring(0));
  HVFlog& log = HVFlog::Instance();
  const uint32_t from = log.WriteCount();
  OutQControl& c = control_;
  c.copiesTarget.store(40000);
  c.copiesDialog.store(0);
  const std::string changed = "Change number of copies from 32767 to 40000 (XYcmd lines=2147483647)";
  bool seen = false;
  for (int i = 0; i < 3000 && !seen; ++i) {
    for (uint32_t n = from; n != log.WriteCount() && !seen; ++n) seen = changed == log.EntryAt(n).text;
    if (!seen) platform::SleepMs(10);
  }
  EXPECT_TRUE(seen) << changed;
  ASSERT_TRUE(queue.ActiveAction(OutQ::kActiveAbort));
  worker.Wait();
  const std::string summary = printer.Summary(1);
  EXPECT_EQ(Field(summary, "lines announced"), "2147483647");
  EXPECT_EQ(Field(summary, "copies changes (XY)"), "1");
  EXPECT_EQ(Field(summary, "end"), "XE (sending cut short)");
}

// Three images in two rows, printed twice, against lines worked out by hand. 2 bits per
// pixel; the layout is 17 pixels (5 bytes) wide and 5 lines tall:
//   P (6 x 2, planes 0 and 2) at (0, 0), repeated over 10 pixels (a second tile clipped
//     after 4 pixels) and down over 4 lines with a shift step of 1 pixel (less than a
//     byte: the left pixel stays blank, nothing wraps round);
//   Q (8 x 1, plane 1) in the row below P at (0, 4): sharing P's x does not make them
//     overlap, so neither sends planes it does not have;
//   R (5 x 3, plane 0) beside P at (12, 0).
// Every image's span ends in a blank byte (P's pixels 8 and 9, R's pixel 16, Q's last
// four). The second copy starts again at the layout's first line.
TEST_F(PrintEngineE2E, MultiImageLayoutPrintsTheHandWorkedLinesForEveryCopy) {
  printtest::ImageSpec p, q, r;
  p.width = 6;
  p.height = 2;
  p.planes.resize(8);
  p.planes[0] = {"123321", "321123"};
  p.planes[2] = {"200002", ""};
  q.width = 8;
  q.height = 1;
  q.planes.resize(8);
  q.planes[1] = {"13131313"};
  r.width = 5;
  r.height = 3;
  r.planes.resize(8);
  r.planes[0] = {"12312", "23123", "31231"};
  const std::string pId = Store(p, "P"), qId = Store(q, "Q"), rId = Store(r, "R");
  ASSERT_FALSE(pId.empty() || qId.empty() || rId.empty());
  auto layout = MakeLayout({{pId, 6, 2, 0, 0, 10, 4, 1, 0}, {qId, 8, 1, 0, 4, 0, 0, 0, 0},
                            {rId, 5, 3, 12, 0, 0, 0, 0, 0}},
                           2, "three images");
  Queue(*layout, queue, JOB_PLAY, 2);
  ASSERT_TRUE(queue.Tick(true, false));
  worker.Wait();

  // Planes 0, 1 and 2 of each line as digits ("" = blank); the other planes are blank.
  //  pixels: P tile 0 | P tile 1 | R
  const char* lines[5][3] = {
      {"123321" "12" "0000" "1231" "0000", "", "200002" "20" "0000" "0000" "0000"},
      {"321123" "32" "0000" "2312" "0000", "", ""},
      {"0" "123321" "1" "0000" "3123" "0000", "", "0" "200002" "2" "0000" "0000" "0000"},
      {"0" "321123" "3" "0000" "0000" "0000", "", ""},
      {"", "1313" "0000" "0000" "0000" "0000", ""},
  };
  std::string expected;
  for (int copy = 0; copy < 2; ++copy)
    for (const auto& line : lines)
      for (int plane = 0; plane < 8; ++plane) {
        std::string bytes(5, '\0');
        if (plane < 3 && line[plane][0]) {
          const std::vector<uint8_t> packed = printtest::Pack(line[plane], 2);
          bytes.assign(packed.begin(), packed.end());
        }
        expected += bytes;
      }

  const std::string summary = printer.Summary(1);
  ASSERT_FALSE(summary.empty()) << printer.Log();
  EXPECT_EQ(Field(summary, "lines announced"), "10");
  EXPECT_EQ(Field(summary, "lines"), "10");
  EXPECT_EQ(Field(summary, "copies"), "2");
  EXPECT_EQ(Field(summary, "width"), "17 pixels");
  EXPECT_EQ(Field(summary, "planes"), "0 1 2");
  EXPECT_EQ(Field(summary, "end"), "XE (all lines sent)");
  const std::string printed = printer.Planes(1);
  ASSERT_EQ(printed.size(), expected.size());
  for (size_t line = 0; line < 10; ++line)
    for (int plane = 0; plane < 8; ++plane) {
      const size_t at = (line * 8 + static_cast<size_t>(plane)) * 5;
      EXPECT_EQ(printtest::Unpack(reinterpret_cast<const uint8_t*>(printed.data()) + at, 20, 2),
                printtest::Unpack(reinterpret_cast<const uint8_t*>(expected.data()) + at, 20, 2))
          << "line " << line << " plane " << plane;
    }
  queue.Printed().Lock();
  ASSERT_EQ(queue.Printed().Count(), 1);
  EXPECT_EQ(queue.Printed().Item(0)->job.state, JOB_COMPLETED);
  EXPECT_EQ(queue.Printed().Item(0)->job.copiesPrinted, 2);
  queue.Printed().Unlock();
}

// Stop and abort while sending: the printer hears XE 1; a stopped job goes back to the
// head of the queue paused and its partial print is filed, an aborted one is only filed.
TEST_F(PrintEngineE2E, StopAndAbortDuringSendingFileTheJob) {
  struct Case {
    int action;
    uint8_t filedState;
    bool requeued;
  } cases[] = {{OutQ::kActiveStop, JOB_STOPPED, true}, {OutQ::kActiveAbort, JOB_ABORTED, false}};
  int print = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.action);
    QueueImage(Pattern(8, 3000), 2, "stopped job");
    queue.Queued().Lock();
    char id[kJobIdSize];
    std::memcpy(id, queue.Queued().Stored(queue.Queued().Count() - 1)->id, sizeof id);
    const int queuedBefore = queue.Queued().Count() - 1;
    queue.Queued().Unlock();
    StartHeld();
    ASSERT_TRUE(HoldDuring(0));
    ASSERT_TRUE(queue.ActiveAction(k.action));
    control_.copiesDialog.store(0);
    worker.Wait();
    ++print;
    EXPECT_EQ(Field(printer.Summary(print), "end"), "XE (sending cut short)");

    EXPECT_EQ(queue.Active().Count(), 0);
    queue.Queued().Lock();
    EXPECT_EQ(queue.Queued().Count(), queuedBefore + (k.requeued ? 1 : 0));
    if (k.requeued) {
      EXPECT_STREQ(queue.Queued().Stored(0)->id, id);
      EXPECT_EQ(queue.Queued().Stored(0)->job.state, JOB_PAUSE);
    }
    queue.Queued().Unlock();
    queue.Printed().Lock();
    const QueueRecord* filed = queue.Printed().Item(0);  // newest first
    ASSERT_NE(filed, nullptr);
    EXPECT_STREQ(filed->id, id);
    EXPECT_EQ(filed->job.state, k.filedState);
    EXPECT_GT(filed->time, 0);
    queue.Printed().Unlock();
    EXPECT_EQ(control_.StatusCode(), OutQControl::kStatusNone);
    EXPECT_EQ(control_.activeState.load(), 0);
    if (k.requeued) {  // the re-queued copy is paused: it must not start by itself
      EXPECT_FALSE(queue.Tick(true, false));
      queue.Queued().Lock();
      queue.Queued().RemoveAt(0, true);
      queue.Queued().Unlock();
    }
  }
}

// A job stopped before its first line is put back with its own copies, none printed, and
// not with the figures of the run before it.
TEST_F(PrintEngineE2E, StopBeforeSendingRequeuesTheJobWithItsOwnCopies) {
  QueueImage(Pattern(8, 10), 3, "printed before");
  ASSERT_TRUE(queue.Tick(true, false));
  worker.Wait();
  ASSERT_EQ(queue.Printed().Count(), 1);

  QueueImage(Pattern(8, 10), 2, "stopped early");
  host.onAddress = [this] { control_.stopRequest.store(OutQControl::kStop); };
  ASSERT_TRUE(queue.Tick(true, false));
  worker.Wait();
  EXPECT_FALSE(platform::FileExists(printer.output() + "/print-0002.txt"));  // nothing was sent
  EXPECT_EQ(queue.Active().Count(), 0);
  queue.Queued().Lock();
  ASSERT_EQ(queue.Queued().Count(), 1);
  const QueueRecord r = *queue.Queued().Stored(0);
  queue.Queued().Unlock();
  EXPECT_STREQ(r.job.name, "stopped early");
  EXPECT_EQ(r.job.state, JOB_PAUSE);
  EXPECT_EQ(r.job.copies, 2);
  EXPECT_EQ(r.job.copiesPrinted, 0);
}

// The printer dies while the job is sent (more is left to send than the connection
// holds): the job is filed as aborted by the printer and stays in the
// active list.
TEST_F(PrintEngineE2E, PrinterLostWhileSendingAbortsFromPrinter) {
  QueueImage(Pattern(4000, 3000), 3);
  StartHeld();
  ASSERT_TRUE(HoldDuring(0)) << control_.StatusText() << " copy " << control_.currentCopy.load();
  printer.Kill(SIGKILL);
  control_.copiesDialog.store(0);
  worker.Wait();
  EXPECT_EQ(control_.StatusText(), "<Aborted from printer!>");
  EXPECT_EQ(control_.StatusCode(), OutQControl::kStatusAborted);
  queue.Active().Lock();
  ASSERT_EQ(queue.Active().Count(), 1);
  EXPECT_EQ(queue.Active().Stored(0)->job.state, JOB_ABORTED);
  queue.Active().Unlock();
  queue.Printed().Lock();
  ASSERT_EQ(queue.Printed().Count(), 1);
  EXPECT_EQ(queue.Printed().Item(0)->job.state, JOB_ABORTED);
  queue.Printed().Unlock();
  EXPECT_EQ(host.Count(kPanelPrintEnded), 1);
}

// A member's disk is pulled while a job prints: the print goes on, its member's lines
// rebuilt from the other member and the parity, and every copy matches the stored image.
TEST_F(PrintEngineE2E, DiskPulledWhilePrintingGoesOnFromParity) {
  // Member 2 moves to a disk of its own, with everything the array put on it.
  LoopVolume disk;
  std::string why;
  if (!disk.Mount(tmp_->path(), "disk-f", 32, why)) GTEST_SKIP() << why;
  const std::string folder = *tmp_ / "volumes/f";
  std::filesystem::copy(folder + "/Brevant", disk.point() + "/Brevant", std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory_symlink(disk.point(), folder);

  const printtest::ImageSpec spec = Pattern(64, 60000);
  QueueImage(spec, 2);
  const std::vector<platform::DirEntry> stored = platform::ListDir(disk.point() + "/Brevant/data", "*.data");
  ASSERT_EQ(stored.size(), 1u);
  StartHeld();
  ASSERT_TRUE(HoldDuring(0)) << control_.StatusText();
  // What was read so far stays readable from memory; the rest of the file is only on the disk.
  const int fd = ::open((disk.point() + "/Brevant/data/" + stored[0].name).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  const uint32_t from = HVFlog::Instance().WriteCount();
  if (!disk.Pull(why)) {
    control_.copiesDialog.store(0);
    worker.Wait();
    GTEST_SKIP() << why;
  }
  control_.copiesDialog.store(0);
  worker.Wait();

  const std::string summary = printer.Summary(1);
  EXPECT_EQ(Field(summary, "end"), "XE (all lines sent)");
  EXPECT_EQ(Field(summary, "lines"), "120000");
  EXPECT_TRUE(printer.Planes(1) == ExpectedPlanes(spec, 2)) << "decoded planes differ from the stored image";
  bool rebuilt = false;
  HVFlog& log = HVFlog::Instance();
  for (uint32_t n = from; n != log.WriteCount(); ++n)
    rebuilt = rebuilt || std::string(log.EntryAt(n).text).find("ReadLine: disk of member 2 lost") == 0;
  EXPECT_TRUE(rebuilt);
  queue.Printed().Lock();
  ASSERT_EQ(queue.Printed().Count(), 1);
  EXPECT_EQ(queue.Printed().Item(0)->job.state, JOB_COMPLETED);
  queue.Printed().Unlock();
}

// Runs that end before printing: the job stays active (armed) with a red status.
TEST_F(PrintEngineE2E, FailuresBeforePrintingLeaveTheJobActive) {
  struct Case {
    const char* what;
    const char* status;
  } cases[] = {{"offline", "<Printer offline!>"}, {"image", "<Error loading images>"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (std::string(k.what) == "offline") {
      QueueImage(Pattern(8, 4), 1);
      host.statusPort = 1;  // nothing listens there
    } else {
      host.statusPort = printer.PortNumber("StatusPort");
      auto layout = MakeLayout({{"1-1", 8, 4, 0, 0, 0, 0, 0, 0}}, 2);
      Queue(*layout, queue, JOB_PLAY, 1);
      queue.Active().Lock();
      queue.Active().Clear(true);
      queue.Active().Unlock();
    }
    ASSERT_TRUE(queue.Tick(true, false));
    worker.Wait();
    EXPECT_EQ(control_.StatusText(), k.status);
    EXPECT_EQ(control_.StatusColour(), OutQControl::kRed);
    EXPECT_EQ(control_.StatusCode(), OutQControl::kStatusError);
    queue.Active().Lock();
    ASSERT_EQ(queue.Active().Count(), 1);
    EXPECT_EQ(queue.Active().Stored(0)->job.state, JOB_PLAY);
    queue.Active().Unlock();
    EXPECT_EQ(queue.Printed().Count(), 0);
  }
  EXPECT_EQ(host.Count(kPanelPrintEnded), 2);
}

// A run cut short by a restart: the record still active in state play is run again by
// the first tick after the load, and printed.
TEST_F(PrintEngineE2E, JobInterruptedByARestartResumesFromTheActiveList) {
  const printtest::ImageSpec spec = Pattern(12, 6);
  QueueImage(spec, 1);
  queue.Queued().Lock();
  queue.Queued().TransferAt(0, queue.Active(), true);
  queue.Queued().Unlock();
  PrintWorker* restartedWorker = nullptr;
  QueueContext context{*array_};
  context.postCommand = [&restartedWorker](uint32_t command) {
    if (command == kPanelRunActiveJob) restartedWorker->Request();
  };
  OutQ restarted(context, control_);
  PrintWorker runner(PrintContext{host, restarted, *array_, modes_, *receiving_});
  restartedWorker = &runner;
  restarted.Load();
  EXPECT_EQ(control_.activeState.load(), JOB_PLAY);
  ASSERT_TRUE(restarted.Tick(true, false));
  runner.Wait();
  EXPECT_TRUE(printer.Planes(1) == ExpectedPlanes(spec, 1));
  EXPECT_EQ(restarted.Active().Count(), 0);
  EXPECT_EQ(restarted.Printed().Count(), 1);
  EXPECT_FALSE(restarted.Tick(true, false));
}

}  // namespace
