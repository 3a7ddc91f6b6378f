/*
 * Tests HVFlog: a ring of recent lines written from any thread, a table of short channel names,
 * and a writer that drains the ring into log files in a folder. Write formats a line into the next
 * ring slot and calls the line hook. WriteCount and ReadCount show how far the writer has carried
 * lines to the file, and the writer wakes on Flush or once enough lines are pending. Lines still
 * pending when a file opens go into it, a byte limit makes the writer continue in numbered parts,
 * and Clean deletes old files by age to stay within a size budget. Tests poll with WaitUntil
 * because the file writing happens on another thread.
 */
#include "framework/core/HVFlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "framework/platform/FileFaults.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

// Text a part ends with when a roll-over closes it; the last file of a run does not carry it.
constexpr const char* kCloseMarker = "---------- Automatic log close ----------";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Lines of a file; a last piece without a line end (the close marker) is a line too.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::string all = ReadAll(path), line;
  std::istringstream in(all);
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Text of a file line after "dd/mm/yy hh:mm:ss.mmm <channel>: ".
std::string TextOf(const std::string& line) {
  // Searching from index 22 skips the colons of the time, so the first ": " found is the one after
  // the channel name.
  size_t p = line.find(": ", 22);
  return p == std::string::npos ? std::string() : line.substr(p + 2);
}

std::vector<std::string> LogFiles(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".log") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());  // names carry the opening time
  return out;
}

// Lines written but not yet taken by the writer; unsigned subtraction keeps this right across
// counter wrap-around.
uint32_t Pending(const HVFlog& log) { return log.WriteCount() - log.ReadCount(); }

}  // namespace

TEST(HVFlog, RingKeepsTheLast8192LinesInOrder) {
  HVFlog log(false);
  int hookCalls = 0;
  // The hook receives only its context pointer and is called once for each Write, so it should
  // count total.
  log.SetLineHook([](void* c) { ++*static_cast<int*>(c); }, &hookCalls);
  // Counting starts after the constructor's own line, which sits in slot 0.
  const uint32_t start = log.WriteCount();  // "Starting log"
  EXPECT_STREQ(log.EntryAt(0).text, "Starting log");
  const int total = HVFlog::kRingEntries + 100;
  int ch = log.AddChannel("Ring");
  for (int i = 0; i < total; ++i) log.Write(ch, "line %d", i);
  EXPECT_EQ(hookCalls, total);
  ASSERT_EQ(log.WriteCount(), start + total);
  // EntryAt maps a write count to its slot modulo kRingEntries, and only the last kRingEntries
  // counts are still held, so the loop reads exactly those.
  for (uint32_t n = log.WriteCount() - HVFlog::kRingEntries; n != log.WriteCount(); ++n) {
    const HVFlog::Entry& e = log.EntryAt(n);
    ASSERT_EQ(std::string(e.text), "line " + std::to_string(n - start)) << n;
    ASSERT_EQ(e.channel, ch);
    ASSERT_LT(e.milliseconds, 1000);
  }
  // The oldest slots now hold the newest lines.
  EXPECT_EQ(std::string(log.EntryAt(0).text), "line " + std::to_string(HVFlog::kRingEntries - start));
  // The newest entry's time, in whole seconds, is within 2 s of now.
  EXPECT_LE(std::abs(static_cast<int64_t>(log.EntryAt(log.WriteCount() - 1).time) - std::time(nullptr)), 2);
}

TEST(HVFlog, LongLineIsStoredAndWrittenAsItsFirst119Characters) {
  TempDir dir;
  HVFlog log(false);
  log.SetFolder(dir.path());
  log.Open(false);
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += static_cast<char>('a' + i % 26);
  // 119 characters survive, whether the text goes through the fast formatter or through vsnprintf.
  const std::string cut = longText.substr(0, 119);
  EXPECT_EQ(log.Write(0, "%s", longText.c_str()), cut);
  EXPECT_EQ(std::string(log.EntryAt(log.WriteCount() - 1).text), cut);
  EXPECT_EQ(log.Write(0, "%s %p", longText.c_str(), static_cast<void*>(&log)), cut) << "the vsnprintf path cuts too";
  log.Close();
  std::vector<std::string> lines = Lines(log.FileName());
  ASSERT_GE(lines.size(), 3u);
  // The file starts with "Starting log", and the two cut lines follow it.
  EXPECT_EQ(TextOf(lines[1]), cut);
  EXPECT_EQ(TextOf(lines[2]), cut);
}

TEST(HVFlog, ChannelTableGivesOneNumberPerNameAndZeroWhenFull) {
  HVFlog log(false);
  int network = log.AddChannel("Network");
  EXPECT_GE(network, 1);
  EXPECT_EQ(log.AddChannel("Network"), network);
  EXPECT_EQ(log.AddChannel(""), 0) << "an empty name takes no slot";
  int longName = log.AddChannel("PrinterStatusChannel");
  // Names are kept to 15 characters.
  EXPECT_STREQ(log.ChannelName(longName), "PrinterStatusCh");
  EXPECT_EQ(log.AddChannel("PrinterStatusChXYZ"), longName) << "names compare on their first 15 characters";
  EXPECT_NE(log.AddChannel("Brevant"), network);

  // Fills every free slot; the ASSERT stops the loop at 64 names in case AddChannel never returns
  // 0.
  for (int i = 0; log.AddChannel(("Socket-" + std::to_string(i)).c_str()) != 0; ++i) ASSERT_LT(i, 64);
  std::vector<std::string> before;
  for (int i = 0; i < HVFlog::kChannels; ++i) before.push_back(log.ChannelName(i));
  uint32_t changes = log.ChannelChanges();
  // A full table returns 0 and changes neither the names nor the change counter.
  EXPECT_EQ(log.AddChannel("OneTooMany"), 0);
  std::vector<std::string> after;
  for (int i = 0; i < HVFlog::kChannels; ++i) after.push_back(log.ChannelName(i));
  EXPECT_EQ(after, before);
  EXPECT_EQ(log.ChannelChanges(), changes);
  EXPECT_EQ(log.AddChannel("Network"), network) << "known names are still found when the table is full";
  // Channel 0 is named "HVF".
  EXPECT_STREQ(log.ChannelName(0), "HVF");
}

TEST(HVFlog, ChannelChangesCountOnlyNewNames) {
  HVFlog log(false);
  struct Step {
    const char* name;
    uint32_t grows;  // by how much the channel-change counter grows
  };
  // A name already present, or one equal to it on its first 15 characters, or an empty name,
  // leaves the counter unchanged.
  const Step steps[] = {
      {"Network", 1}, {"Network", 0}, {"Brevant", 1}, {"Network", 0},
      {"PrinterStatusChannel", 1}, {"PrinterStatusChXYZ", 0},  // the same first 15 characters
      {"", 0},
  };
  for (const Step& step : steps) {
    uint32_t before = log.ChannelChanges();
    log.AddChannel(step.name);
    EXPECT_EQ(log.ChannelChanges() - before, step.grows) << step.name;
  }
}

TEST(HVFlog, WriterWakesOnlyWhenMoreThan6144LinesArePending) {
  TempDir dir;
  HVFlog log(false);
  log.SetFolder(dir.path());
  log.Open(false);
  ASSERT_TRUE(log.IsOpen());
  int ch = log.AddChannel("Bulk");
  const uint32_t first = log.ReadCount();
  int i = 0;
  while (Pending(log) < static_cast<uint32_t>(HVFlog::kWakeThreshold)) log.Write(ch, "bulk %d", i++);
  // At the threshold nothing wakes the writer: give it a moment to show it stays idle.
  EXPECT_FALSE(WaitUntil([&] { return log.ReadCount() != first; }, 200));
  // The file stays empty, so opening it wrote nothing by itself.
  EXPECT_EQ(fs::file_size(log.FileName()), 0u);

  log.Write(ch, "bulk %d", i++);  // 6145 pending
  ASSERT_TRUE(WaitUntil([&] { return Pending(log) == 0; })) << Pending(log) << " lines still pending";
  std::string file = log.FileName();
  log.Close();
  std::vector<std::string> lines = Lines(file);
  ASSERT_EQ(lines.size(), static_cast<size_t>(HVFlog::kWakeThreshold + 1));
  EXPECT_EQ(TextOf(lines[0]), "Starting log") << "lines from before the file was opened are in it";
  // "Starting log" is followed by the bulk lines in order, and the count above shows no lines from
  // the close reached the file.
  for (int k = 0; k < i; ++k) ASSERT_EQ(TextOf(lines[k + 1]), "bulk " + std::to_string(k));
}

TEST(HVFlog, RollOverClosesTheFileAndContinuesInNumberedParts) {
  TempDir dir;
  HVFlog log(false);
  log.SetFolder(dir.path());
  // One batch of 100 lines of about 80 characters each passes 4096 bytes, so each batch forces a
  // roll-over.
  log.SetRollOverBytes(4096);
  log.Open(false);
  EXPECT_EQ(log.PartNumber(), 1);
  for (int part = 2; part <= 3; ++part) {
    for (int i = 0; i < 100; ++i) log.Write(0, "part %d filler line %d of a batch that passes the limit", part - 1, i);
    // Flush wakes the writer now instead of waiting for the threshold.
    log.Flush(true);
    // Part numbers start at 1 and grow by one with each roll-over.
    ASSERT_TRUE(WaitUntil([&] { return log.PartNumber() == part && log.IsOpen(); })) << part;
  }
  log.Flush(true);
  log.Close();

  std::vector<std::string> files = LogFiles(dir.path());
  ASSERT_EQ(files.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    std::string all = ReadAll(files[k]);
    bool endsWithMarker = all.size() >= std::strlen(kCloseMarker) &&
                          all.compare(all.size() - std::strlen(kCloseMarker), std::string::npos, kCloseMarker) == 0;
    // Parts 1 and 2 were closed by a roll-over and end with the marker; part 3 was closed by Close
    // and does not.
    EXPECT_EQ(endsWithMarker, k < 2) << files[k];
    std::vector<std::string> lines = Lines(files[k]);
    ASSERT_FALSE(lines.empty());
    if (k == 0) {
      EXPECT_EQ(TextOf(lines[0]), "Starting log");
    } else {
      // Each later part opens with a line on the HVF channel giving its part number.
      EXPECT_EQ(TextOf(lines[0]), "continued from previous log (part " + std::to_string(k + 1) + ")");
      EXPECT_NE(lines[0].find(" HVF: "), std::string::npos);
    }
  }
}

TEST(HVFlog, CleanKeepsTheNewestFilesWithinTheBudget) {
  TempDir dir;
  const uintmax_t size = 7 * 1024 * 1024 + 512 * 1024;  // 7.5 MiB; 20 of them are 150 MiB
  const auto base = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1700000000)));
  // Each file is truncated to size and then dated age minutes before base.
  auto makeFile = [&](const std::string& name, int age) {
    std::ofstream(dir / name).close();
    fs::resize_file(dir / name, size);  // sparse: no disk space is used
    fs::last_write_time(dir / name, base - std::chrono::minutes(age));
  };
  // Names run against the ages: the clean-up must go by the last write time.
  for (int age = 0; age < 20; ++age) makeFile("log-" + std::to_string(100 + age) + ".log", 19 - age);
  // A hidden .log file, a .txt file and a folder named .log are old, yet Clean must leave them
  // alone.
  makeFile(".hidden.log", 100);
  makeFile("notes.txt", 100);
  fs::create_directory(dir / "folder.log");

  struct Step {
    bool small;
    int kept;  // newest files that fit the budget; the one crossing it goes too
  } steps[] = {{false, 13}, {true, 1}};
  HVFlog log(false);
  log.SetFolder(dir.path());
  for (const Step& s : steps) {
    // The second pass runs on what the first pass left.
    log.Clean(s.small);
    uintmax_t total = 0;
    for (int age = 0; age < 20; ++age) {
      std::string name = dir / ("log-" + std::to_string(100 + age) + ".log");
      // A file stays when its age in minutes is below kept, so with 13 the ages 0 to 12 remain.
      bool kept = (19 - age) < s.kept;
      EXPECT_EQ(fs::exists(name), kept) << name << (s.small ? " small" : "");
      if (fs::exists(name)) total += fs::file_size(name);
    }
    EXPECT_LE(total, static_cast<uintmax_t>(s.small ? HVFlog::kCleanBudgetSmall : HVFlog::kCleanBudget));
    EXPECT_TRUE(fs::exists(dir / ".hidden.log"));
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.log"));
  }
}

TEST(HVFlog, CloseWithoutFileReturnsAtOnce) {
  for (bool startWriter : {false, true}) {
    // The check is run both with and without the writer started.
    HVFlog log(startWriter);
    uint32_t before = log.WriteCount();
    log.Close();
    EXPECT_EQ(log.WriteCount(), before) << "nothing to stop, nothing said";
    EXPECT_FALSE(log.IsOpen());
  }
}

TEST(HVFlog, FileLinesCarryDateMillisecondsChannelAndText) {
  TempDir dir;
  HVFlog log(false);
  log.SetFolder(dir.path());
  int ch = log.AddChannel("PrinterControl");
  log.Open(false);
  log.Write(ch, "connected to %s:%d", "4.1.1.1", 9102);
  const HVFlog::Entry e = log.EntryAt(log.WriteCount() - 1);
  std::string file = log.FileName();
  // The file sits directly in the folder, and its name starts with the year, so "/20" follows the
  // folder for dates of this century.
  EXPECT_NE(file.find(dir.path() + "/20"), std::string::npos);
  log.Close();

  std::time_t t = e.time;
  std::tm tm{};
  // File lines use local time, so the expected text is built with localtime_r from the entry's own
  // time and milliseconds.
  localtime_r(&t, &tm);
  char date[32], want[160];
  std::strftime(date, sizeof date, "%d/%m/%y %H:%M:%S", &tm);
  // A file line is "dd/mm/yy hh:mm:ss.mmm", the channel name, ": " and the text.
  std::snprintf(want, sizeof want, "%s.%03d PrinterControl: connected to 4.1.1.1:9102", date, e.milliseconds);
  std::vector<std::string> lines = Lines(file);
  ASSERT_EQ(lines.size(), 2u) << "the two lines of the close stay in the ring";
  EXPECT_EQ(lines[1], want);
  EXPECT_EQ(ReadAll(file).back(), '\n');
}

TEST(HVFlog, OpenNeverOverwritesAnEarlierFile) {
  TempDir dir;
  HVFlog log(false);
  log.SetFolder(dir.path());
  log.Open(false);
  log.Write(0, "first run");
  std::string first = log.FileName();
  log.Close();
  log.Open(false);  // most likely within the same second
  log.Write(0, "second run");
  log.Close();
  // A second file gets a different name even when it is opened within the same second.
  EXPECT_NE(log.FileName(), first);
  ASSERT_EQ(LogFiles(dir.path()).size(), 2u);
  std::vector<std::string> lines = Lines(first);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(TextOf(lines[1]), "first run");
  EXPECT_NE(ReadAll(log.FileName()).find("second run"), std::string::npos);
}

TEST(HVFlog, ConcurrentWritersKeepEveryLineAndTheOrderOfTimes) {
  HVFlog log(false);
  const uint32_t start = log.WriteCount();
  constexpr int kPerThread = 4000;  // both threads together stay inside the ring
  // Each thread registers its own channel name, so AddChannel runs from both threads at once.
  auto writer = [&log](int id) {
    int ch = log.AddChannel(id ? "Two" : "One");
    for (int i = 0; i < kPerThread; ++i) log.Write(ch, "w%d %d", id, i);
  };
  std::thread a(writer, 0), b(writer, 1);
  a.join();
  b.join();
  ASSERT_EQ(log.WriteCount(), start + 2 * kPerThread);
  int next[2] = {0, 0};
  int64_t lastMs = 0;
  // The slots hold both threads' lines interleaved; for each thread the numbers must run 0, 1, 2
  // and so on, and times must never go back from one slot to the next.
  for (uint32_t n = start; n != log.WriteCount(); ++n) {
    const HVFlog::Entry& e = log.EntryAt(n);
    int id = -1, i = -1;
    ASSERT_EQ(std::sscanf(e.text, "w%d %d", &id, &i), 2) << e.text;
    ASSERT_TRUE(id == 0 || id == 1);
    EXPECT_EQ(i, next[id]++) << "lines of one thread keep their order";
    EXPECT_STREQ(log.ChannelName(e.channel), id ? "Two" : "One");
    // Milliseconds since the epoch, from the whole seconds and the millisecond part.
    int64_t ms = int64_t{e.time} * 1000 + e.milliseconds;
    EXPECT_GE(ms, lastMs) << "slot " << n;
    lastMs = ms;
  }
  EXPECT_EQ(next[0], kPerThread);
  EXPECT_EQ(next[1], kPerThread);
}

TEST(HVFlog, CloseDuringRollOverClosesTheNextFile) {
  TempDir dir;
  HVFlog log(false);
  log.SetFolder(dir.path());
  // 40 lines pass 1024 bytes, so the writer starts a roll-over after this batch.
  log.SetRollOverBytes(1024);
  log.Open(false);
  for (int i = 0; i < 40; ++i) log.Write(0, "line %d before the roll-over", i);
  log.Flush(false);
  // The roll-over within the second the file was opened waits for a new name, which
  // leaves time to close while no file is open.
  bool between = WaitUntil([&] { return !log.IsOpen(); }, 2000);
  log.Close();
  EXPECT_FALSE(log.IsOpen());
  // The roll-over can finish before the gap is seen, and then nothing further can be checked.
  if (!between) GTEST_SKIP() << "the roll-over finished before it could be watched";
  std::vector<std::string> files = LogFiles(dir.path());
  ASSERT_EQ(files.size(), 2u) << "the next file was opened before the close returned";
  std::vector<std::string> lines = Lines(files[1]);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(TextOf(lines[0]), "continued from previous log (part 2)");
  EXPECT_FALSE(WaitUntil([&] { return log.IsOpen(); }, 100)) << "no file is opened after the close";
}

TEST(HVFlog, EchoStreamGetsEveryFileLineWithItsChannel) {
  TempDir dir;
  const std::string echoPath = dir / "echo.txt";
  std::FILE* echo = std::fopen(echoPath.c_str(), "w");
  ASSERT_NE(echo, nullptr);
  HVFlog log(false);
  log.SetFolder(dir.path());
  // Each line written to the file also goes to this stream, without its 22-character time prefix.
  log.SetEcho(echo);
  int ch = log.AddChannel("Network");
  log.Write(ch, "before the file opens");  // kept in the ring, written at Open
  log.Open(false);
  log.Write(ch, "StatusPort: xrq=%d", 1);
  log.Close();
  std::fclose(echo);

  std::vector<std::string> file = Lines(log.FileName()), echoed = Lines(echoPath);
  ASSERT_EQ(echoed.size(), file.size());
  // Echo lines equal the file lines from character 22 on, after "dd/mm/yy hh:mm:ss.mmm ".
  for (size_t i = 0; i < file.size(); ++i) EXPECT_EQ(file[i].substr(22), echoed[i]) << i;
  EXPECT_NE(std::find(echoed.begin(), echoed.end(), "Network: before the file opens"), echoed.end());
  EXPECT_NE(std::find(echoed.begin(), echoed.end(), "Network: StatusPort: xrq=1"), echoed.end());
}

// A write of the log file that fails loses that batch only: the lines stay in the ring and
// the next ones reach the file again.
TEST(HVFlog, FailedFileWriteLosesOnlyItsBatch) {
  TempDir dir;
  HVFlog log(false);
  log.SetFolder(dir.path());
  log.Open(false);
  log.Write(0, "before the fault");
  log.Flush(true);
  {
    // Arms a write fault reporting ENOSPC until the scope ends; the wait makes sure the flushed
    // batch met the fault before it is removed.
    platform::FileFaultScope failing(platform::FileOp::kWrite, 1, ENOSPC);
    log.Write(0, "written while the disk fails");
    log.Flush(true);
    ASSERT_TRUE(WaitUntil([] { return platform::FileFaults::Fired(); }));
  }
  log.Write(0, "after the fault");
  log.Close();
  std::vector<std::string> texts;
  for (const std::string& line : Lines(log.FileName())) texts.push_back(TextOf(line));
  auto has = [&](const char* t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  EXPECT_TRUE(has("before the fault"));
  // The failed batch is missing from the file, while the writer carried on with the lines after
  // it.
  EXPECT_FALSE(has("written while the disk fails"));
  EXPECT_TRUE(has("after the fault"));
}
