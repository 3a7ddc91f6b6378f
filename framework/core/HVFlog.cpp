#include "framework/core/HVFlog.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <vector>

#include "framework/core/HVFformat.h"
#include "framework/platform/FastClock.h"
#include "framework/platform/Files.h"
#include "framework/platform/Time.h"
#include "framework/system/HVFlogsink.h"

namespace {

// The process-wide log as the system services' sink (they sit below the log).
class SystemServicesSink : public HVFlogsink {
 public:
  explicit SystemServicesSink(HVFlog& log) : log_(log) {}
  int AddChannel(const char* name) override { return log_.AddChannel(name); }
  void WriteV(int channel, const char* format, va_list args) override { log_.WriteV(channel, format, args); }
  const char* WriteUrgent(int channel, const char* text) override { return log_.WriteUrgent(channel, text); }
  bool FlushUrgent(int timeoutMs) override { return log_.FlushUrgent(timeoutMs); }
  void WriteDirect(int channel, const char* const* lines, int count) override {
    log_.WriteDirect(channel, lines, count);
  }

 private:
  HVFlog& log_;
};

}  // namespace

HVFlog& HVFlog::Instance() {
  // Never destroyed: objects destroyed at exit may still write. From its creation on, the
  // write filter and the system commands write their lines to it.
  static HVFlog* log = [] {
    HVFlog* created = new HVFlog(true);
    HVFlogsink::Connect(new SystemServicesSink(*created));
    return created;
  }();
  return *log;
}

namespace {
// The log exists from static initialisation on, so that the system services' first lines
// (the write filter's start among them) reach it whatever runs first.
[[maybe_unused]] HVFlog& g_createdAtStart = HVFlog::Instance();
}  // namespace

HVFlog::HVFlog(bool startWriter) : ring_(new Entry[kRingEntries]) {
  std::memset(ring_.get(), 0, sizeof(Entry) * kRingEntries);
  std::strcpy(channels_[0], "HVF");
  wake_ = std::make_unique<platform::Semaphore>(0, 100);
  if (startWriter) StartWriter();
  Write(0, "Starting log");
}

HVFlog::~HVFlog() {
  Close();
  running_ = false;
  if (wake_) wake_->Close();
  writer_.Join();
  file_.Close();
}

void HVFlog::StartWriter() {
  if (running_) return;
  writer_.Join();
  {
    // Writers take the semaphore's address under mutex_ and release it after; a closed one
    // is therefore kept (retired) rather than destroyed.
    std::lock_guard<platform::SpinLock> lk(mutex_);
    if (!wake_ || wake_->closed()) {
      if (wake_) retiredWakes_.push_back(std::move(wake_));
      wake_ = std::make_unique<platform::Semaphore>(0, 100);
    }
  }
  running_ = true;
  writer_.Start("WriteLogThread", platform::Priority::BelowNormal, [this] { WriterLoop(); });
}

namespace {
// Sockets register their channels from connection threads: two new names at once must
// not take the same free slot. Registrations are rare, so one lock for every log is enough.
std::mutex g_channelMutex;
}  // namespace

int HVFlog::AddChannel(const char* name) {
  char n[kChannelNameSize] = {};
  std::strncpy(n, name ? name : "", kChannelNameSize - 1);
  // An empty name would match a free slot without taking it, and the next channel would
  // then share its number.
  if (!n[0]) return 0;
  std::lock_guard<std::mutex> lock(g_channelMutex);
  for (int i = 1; i < kChannels; ++i) {
    if (std::strcmp(channels_[i], n) == 0) return i;
    if (channels_[i][0] == 0) {
      // Only a name stored anew changes the table that readers list.
      std::memcpy(channels_[i], n, kChannelNameSize);
      channelChanges_.fetch_add(1, std::memory_order_release);
      return i;
    }
  }
  return 0;
}

const char* HVFlog::ChannelName(int channel) const {
  if (channel < 0 || channel >= kChannels) return "";
  return channels_[channel];
}

const char* HVFlog::Write(int channel, const char* format, ...) {
  // The clock is read first, so that the counter read overlaps the formatting. The fast
  // formatter reads the list itself; only a format it leaves to vsnprintf costs a second
  // pass over a fresh list.
  platform::WallTime now = platform::NowFast();
  char text[kTextSize];
  size_t n;
  va_list ap;
  va_start(ap, format);
  bool fast = HVFformat::FormatFast(text, sizeof text, format, ap, n);
  va_end(ap);
  if (!fast) {
    va_start(ap, format);
    n = HVFformat::Slow(text, sizeof text, format, ap);
    va_end(ap);
  }
  return Store(channel, now, text, n);
}

const char* HVFlog::WriteV(int channel, const char* format, va_list args) {
  platform::WallTime now = platform::NowFast();
  char text[kTextSize];
  size_t n = HVFformat::Format(text, sizeof text, format, args);
  return Store(channel, now, text, n);
}

// The lock covers the copy into the slot and the counters; the clock and the formatting
// come before it, so writers never queue behind them. Rule of this path: no allocation, no
// system call (the clock is read from the time-stamp counter where it can be), at most one
// semaphore release, after the lock.
const char* HVFlog::Store(int channel, platform::WallTime now, const char* text, size_t n) {
  Entry* e;
  platform::Semaphore* wake = nullptr;
  {
    std::lock_guard<platform::SpinLock> lk(mutex_);
    // A writer that read the clock just before another but took the lock after it would
    // put an earlier time after a later one: lines keep the order of their times. A
    // larger step back is the system clock being set and is kept.
    int64_t ms = now.seconds * 1000 + now.milliseconds;
    if (ms < lastMs_ && lastMs_ - ms < kReorderMs) {
      ms = lastMs_;
      now.seconds = ms / 1000;
      now.milliseconds = static_cast<uint16_t>(ms % 1000);
    }
    lastMs_ = ms;
    uint32_t w = writeCount_.load(std::memory_order_relaxed);
    e = &ring_[w % kRingEntries];
    std::memcpy(e->text, text, n + 1);  // bytes after the terminator are never read
    e->channel = static_cast<uint8_t>(channel);
    e->time = static_cast<uint32_t>(now.seconds);
    e->milliseconds = now.milliseconds;
    writeCount_.store(w + 1, std::memory_order_release);
    if (open_.load(std::memory_order_relaxed) && (w + 1 - readCount_.load(std::memory_order_relaxed)) > kWakeThreshold)
      wake = wake_.get();
  }
  if (wake) wake->Release();  // outside the lock: it may enter the kernel
  if (LineHook hook = hook_.load(std::memory_order_acquire)) hook(hookContext_.load());
  return e->text;
}

void HVFlog::SetEcho(std::FILE* stream) {
  std::lock_guard<std::mutex> lk(fileMutex_);
  echo_ = stream;
}

void HVFlog::SetLineHook(LineHook hook, void* context) {
  hookContext_.store(context);
  hook_.store(hook, std::memory_order_release);
}

void HVFlog::Flush(bool wait) {
  if (!open_) return;
  uint32_t target = WriteCount();
  wake_->Release();
  if (!wait || !running_) return;
  // Waits until the lines present at the call have reached the file (bounded, so that a
  // crash report never hangs on a stuck disk).
  for (int i = 0; i < 500 && static_cast<int32_t>(ReadCount() - target) < 0; ++i) platform::SleepMs(10);
}

const char* HVFlog::WriteUrgent(int channel, const char* text) {
  // The lock is only tried: a fault inside Store leaves it taken for good, and the report
  // must not spin on it.
  uint64_t until = platform::TickCount64() + kUrgentLockMs;
  while (!mutex_.try_lock()) {
    if (platform::TickCount64() > until) return nullptr;
    platform::SleepMs(1);
  }
  platform::WallTime now = platform::Now();
  size_t n = strnlen(text, kTextSize - 1);
  uint32_t w = writeCount_.load(std::memory_order_relaxed);
  Entry* e = &ring_[w % kRingEntries];
  std::memcpy(e->text, text, n);
  e->text[n] = 0;
  e->channel = static_cast<uint8_t>(channel);
  e->time = static_cast<uint32_t>(now.seconds);
  e->milliseconds = now.milliseconds;
  lastMs_ = std::max(lastMs_, now.seconds * 1000 + now.milliseconds);
  writeCount_.store(w + 1, std::memory_order_release);
  mutex_.unlock();
  return e->text;
}

bool HVFlog::FlushUrgent(int timeoutMs) {
  if (!open_ || !running_) return false;
  uint32_t target = WriteCount();
  wake_->Release();
  for (int waited = 0; static_cast<int32_t>(ReadCount() - target) < 0; waited += 10) {
    if (waited >= timeoutMs) return false;
    platform::SleepMs(10);
  }
  return true;
}

void HVFlog::WriteDirect(int channel, const char* const* lines, int count) {
  int fd = fileFd_.load();
  if (fd < 0) return;
  platform::WallTime now = platform::Now();
  std::tm tm{};
  platform::BreakDown(now.seconds, false, tm);
  char date[32];
  std::strftime(date, sizeof date, "%d/%m/%y %H:%M:%S", &tm);
  for (int i = 0; i < count; ++i) {
    char line[kTextSize + 64];
    int n = std::snprintf(line, sizeof line, "%s.%03d %s: %s\n", date, now.milliseconds, ChannelName(channel),
                          lines[i]);
    if (n <= 0) continue;
    size_t size = std::min(static_cast<size_t>(n), sizeof line - 1);
    for (size_t done = 0; done < size;) {
      ssize_t r = ::write(fd, line + done, size - done);
      if (r <= 0) break;
      done += static_cast<size_t>(r);
    }
  }
}

void HVFlog::WriterLoop() {
  while (running_) {
    platform::WaitResult r = wake_->Wait(500);
    if (r == platform::WaitResult::Abandoned) return;
    if (r == platform::WaitResult::Timeout || !open_) continue;
    WriteBatch();
  }
}

// Writes the ring's lines from the read counter up to `end`; fileMutex_ is held.
void HVFlog::WriteLinesUntil(uint32_t end) {
  uint32_t read = ReadCount();
  // Lines overwritten in the ring before they could be written are skipped rather than
  // written out of order.
  if (end - read > static_cast<uint32_t>(kRingEntries)) read = end - kRingEntries;
  char date[32];
  while (read != end) {
    const Entry& e = ring_[read % kRingEntries];
    std::tm tm{};
    platform::BreakDown(e.time, false, tm);
    std::strftime(date, sizeof date, "%d/%m/%y %H:%M:%S", &tm);
    file_.Print("%s.%03d %s: %s\n", date, e.milliseconds, ChannelName(e.channel), e.text);
    if (echo_) std::fprintf(echo_, "%s: %s\n", ChannelName(e.channel), e.text);
    ++read;
    readCount_.store(read, std::memory_order_release);
  }
}

// Writes every pending line; rolls the file over when it has grown past the limit.
void HVFlog::WriteBatch() {
  std::unique_lock<std::mutex> lk(fileMutex_);
  if (!file_.IsOpen()) return;
  WriteLinesUntil(WriteCount());
  file_.Flush();
  if (echo_) std::fflush(echo_);
  if (!file_.Ok()) {
    // The log cannot report its own failure in its file: the lines stay in memory (the
    // log window shows them), the error goes to the standard error output once per file,
    // and the next lines are tried again.
    if (!writeFailed_)
      std::fprintf(stderr, "Log: cannot write %s (error %d)\n", fileName_.c_str(), file_.Error());
    writeFailed_ = true;
    file_.ClearError();
  }
  if (file_.Position() > rollOverBytes_) {
    rolling_ = true;
    file_.Write("---------- Automatic log close ----------");
    fileFd_ = -1;
    file_.Close();
    open_ = false;
    lk.unlock();
    Clean(false);
    Open(true);
    rolling_ = false;
  }
}

std::string HVFlog::FileNameAt(int64_t seconds) {
  std::tm tm{};
  platform::BreakDown(seconds, false, tm);
  char name[64];
  std::snprintf(name, sizeof name, "20%02d-%02d-%02d %02d.%02d.%02d.log", (tm.tm_year + 1900 - 2000) % 100,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return name;
}

void HVFlog::Open(bool continued) {
  {
    std::lock_guard<std::mutex> lk(fileMutex_);
    if (file_.IsOpen()) return;
    std::string path;
    // A log file is never overwritten: when the name of this second is taken (a roll-over
    // or a reopen within the same second), the next second gives a new name; should even
    // that be taken (a clock set back), the file is appended to.
    for (int attempt = 0; attempt < kOpenAttempts && !file_.IsOpen(); ++attempt) {
      platform::WallTime now = platform::Now();
      if (attempt > 0) {
        platform::SleepMs(1000u - now.milliseconds + 1u);
        now = platform::Now();
      }
      path = platform::JoinPath(folder_, FileNameAt(now.seconds));
      if (!file_.Open(path, platform::OutputFile::Mode::kCreateNew) && !platform::FileExists(path))
        return;  // no folder, no rights: memory only
    }
    if (!file_.IsOpen() && !file_.Open(path, platform::OutputFile::Mode::kAppend)) return;
    writeFailed_ = false;
    fileFd_ = file_.Descriptor();
    open_ = true;
    fileName_ = path;
    // Lines already in the ring that no file has received yet (the start-up before the
    // first Open) go to this file; WriteLinesUntil skips any the ring has lost.
  }
  // The writer itself opens the next file of a roll-over and must not start another writer
  // (the log being destroyed meanwhile would then never see it end).
  if (!running_ && !rolling_) StartWriter();
  if (continued) {
    // The line is queued before the new part number shows, so a writer that waits for the
    // new part finds its lines after it.
    int part = partNumber_.load() + 1;
    Write(0, "continued from previous log (part %d)", part);
    partNumber_.store(part);
  } else {
    partNumber_ = 1;
  }
}

void HVFlog::Close() {
  // Between the files of a roll-over no file is open, yet the next one is on its way: a
  // Close then waits for it, or the writer would reopen a file after the close.
  for (int i = 0; i < 500 && !open_ && rolling_; ++i) platform::SleepMs(10);
  if (!open_) return;
  uint32_t target = WriteCount();
  wake_->Release();
  for (int i = 0; i < 500 && running_ && static_cast<int32_t>(ReadCount() - target) < 0; ++i)
    platform::SleepMs(10);
  running_ = false;
  wake_->Close();
  uint32_t end = WriteCount();
  Write(0, "Waiting WriteLogThread termination...");
  writer_.Join();
  {
    // Whatever the writer had not taken yet still goes to the file, up to the close.
    std::lock_guard<std::mutex> lk(fileMutex_);
    if (file_.IsOpen()) WriteLinesUntil(end);
    if (echo_) std::fflush(echo_);
  }
  Write(0, "WriteLogThread terminated.");
  std::lock_guard<std::mutex> lk(fileMutex_);
  if (file_.IsOpen()) {
    fileFd_ = -1;
    file_.Close();
  }
  open_ = false;
}

void HVFlog::Clean(bool small) {
  std::vector<platform::DirEntry> files = platform::ListDir(folder_, "*.log");
  files.erase(std::remove_if(files.begin(), files.end(),
                             [](const platform::DirEntry& e) { return e.is_dir || e.name[0] == '.'; }),
              files.end());
  // Every file is weighed, however many there are: a cap on the count would leave the
  // files beyond it outside the budget.
  std::sort(files.begin(), files.end(), [](const platform::DirEntry& a, const platform::DirEntry& b) {
    if (a.mtime != b.mtime) return a.mtime > b.mtime;
    return a.name > b.name;  // file names carry the opening time: later names are newer
  });
  // A 64-bit sum: a folder of more than 2 GiB must still be cleaned.
  const int64_t budget = small ? kCleanBudgetSmall : kCleanBudget;
  int64_t sum = 0;
  int failed = 0;
  for (const auto& f : files) {
    sum += static_cast<int64_t>(f.size);
    if (sum > budget && !platform::RemoveFile(platform::JoinPath(folder_, f.name))) ++failed;
  }
  if (failed) Write(0, "CleanLog failed %d files", failed);
}
