/*
 * Runs one print job for the head of the active list. It copies the record, loads the layout and
 * its images (retrying while a reception runs), waits until the printer's status reports ready,
 * connects the data port, answers the challenge and sends the header packets. Every line of every
 * copy is then taken from the prefetch slots and sent in batches. Afterwards it follows the
 * printer until printing ends and files the record by the stop request with its times. OutQControl
 * carries the state shared with the interface: stop request, copies target and current copy,
 * copies dialog and status text.
 */
#include "print/PrintEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "channels/DataPortWriter.h"
#include "channels/PrinterStatusChannel.h"
#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/net/HVFsendGather.h"
#include "framework/net/HVFsocket.h"
#include "framework/platform/Time.h"
#include "layout/Layout.h"
#include "print/LayoutCompose.h"
#include "print/PrintHost.h"
#include "queues/OutQ.h"
#include "queues/QueueListLock.h"
#include "storage/JobFiles.h"
#include "storage/PanelCommands.h"

namespace {

int BrevantChannel() {
  static const int channel = HVFlog::Instance().AddChannel("Brevant");
  return channel;
}

constexpr uint8_t kPrinterReady = 8;
constexpr uint8_t kPrinterPrinting = 9;
constexpr int kStatusStateOffset = 0;
constexpr int kStatusProgressOffset = 39;
constexpr int kStatusPrintedMmOffset = 48;
// The printed length is 4 bytes at offset 48, so a reply must be 52 bytes long to carry it.
constexpr int kStatusMinLength = 52;

// The printer's status reply: state, progress and printed length.
struct PrinterStatus {
  uint8_t state = 0;
  uint8_t progress = 0;
  uint32_t printedMm = 0;
};

// Lines of `copies` copies of a layout of `height` lines, as the 32-bit total of the XS
// and XY packets: the product is taken in 64 bits and a total beyond the field's range is
// sent as its largest value.
int32_t TotalLines(int32_t height, int32_t copies) {
  // Example: 100000 lines times 30000 copies is 3000000000, beyond INT32_MAX, so 2147483647 is
  // sent; a negative product is sent as 0.
  const int64_t total = int64_t{height} * int64_t{copies};
  return static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX));
}

bool AskStatus(PrinterStatusChannel& channel, PrinterStatus& out) {
  int length = 0;
  std::unique_ptr<uint8_t[]> reply = channel.Request(PrinterStatusChannel::XR_STATUS, length);
  if (!reply || length < 1) return false;
  out.state = reply[kStatusStateOffset];
  // Without a progress byte in the reply, progress reads 0.
  out.progress = length > kStatusProgressOffset ? reply[kStatusProgressOffset] : 0;
  out.printedMm = 0;
  // Shorter replies leave printedMm at 0; the 4 bytes are copied raw, in the machine's byte order.
  if (length >= kStatusMinLength) std::memcpy(&out.printedMm, reply.get() + kStatusPrintedMmOffset, 4);
  return true;
}

// Any nonzero request, stop or abort, counts.
bool StopRequested(const OutQControl& c) { return c.stopRequest.load(std::memory_order_acquire) != 0; }

// Waits `ms` in steps of 500 ms; false when a stop request ended the wait.
bool WaitUnlessStopped(const OutQControl& c, uint32_t ms) {
  // Example: 1200 ms sleeps 500, 500 and 200, with the stop request checked before each step and
  // once more at the end.
  for (uint32_t waited = 0; waited < ms; waited += 500) {
    if (StopRequested(c)) return false;
    platform::SleepMs(std::min<uint32_t>(500, ms - waited));
  }
  return !StopRequested(c);
}

}  // namespace

void PrintEngine::ReadKey(uint8_t* key) {
  HVFparm* p = HVFparm::ByName(dataport::kKeySetting);
  // A missing or dummy setting falls back to the default key silently; text that does not parse is
  // logged first.
  if (p && !p->IsDummy()) {
    const char* text = p->text();
    if (text && dataport::ParseKey(std::string_view(text, strnlen(text, HVFparm::kTextSize)), key)) return;
    HVFlog::Instance().Write(BrevantChannel(), "Print: the data-port key setting is not valid; default key used");
  }
  dataport::ParseKey(dataport::kDefaultKeyHex, key);
}

bool PrintEngine::AllImagesPresent(const char* id, DiskArray& array) {
  std::unique_ptr<Layout> layout = Layout::Create(id, array);
  return layout && layout->AllImagesPresent();
}

void PrintEngine::Run() {
  OutQControl& c = queue_.Control();
  HVFlog& log = HVFlog::Instance();
  const int ch = BrevantChannel();
  result_ = Result{};

  // 1. The record to print: a copy of the active list's head.
  c.stopRequest.store(0, std::memory_order_release);
  QueueRecord record;
  {
    QueueDb& active = queue_.Active();
    QueueListLock lock(active);
    const QueueRecord* r = active.Stored(0);
    // Nothing is shown or posted when the head is missing or not armed.
    if (!r || r->job.state != JOB_PLAY) return;
    // Copied under the lock so the record stays usable while the list changes during the print.
    std::memcpy(&record, r, sizeof record);
  }
  char id[kJobIdSize];
  std::memcpy(id, record.id, sizeof id);
  id[sizeof id - 1] = 0;
  c.activeState.store(JOB_PLAY, std::memory_order_release);

  // 2. The layout.
  c.SetStatus(OutQControl::kGreen, OutQControl::kStatusWorking, "<Starting job>...");
  std::unique_ptr<Layout> layout = Layout::Create(id, array_);
  // Every failure goes through here: red status, the panel told, prefetch stopped and the
  // composition dropped before the layout. `return fail(...)` ends Run.
  auto fail = [&](const char* text) {
    c.SetStatus(OutQControl::kRed, OutQControl::kStatusError, text);
    host_.PostCommand(kPanelPrintEnded);
    if (layout) {
      layout->StopPrefetch();
      ReleaseComposition(*layout);
      layout.reset();
    }
  };
  if (!layout) return fail("<Error loading images>");
  // The record's copies win over the layout's when nonzero.
  int32_t copies = record.job.copies != 0 ? record.job.copies : layout->copies;
  if (copies < 1) copies = 1;
  // This run's own figures from the start: a run stopped before sending files these, not
  // those of the run before it.
  c.copiesTarget.store(copies, std::memory_order_release);
  c.currentCopy.store(0, std::memory_order_release);

  // 3. The images (a reception may still be running).
  while (!StopRequested(c)) {
    // 3 means loaded and 4 an error; any other result means an image is still arriving, so loading
    // is retried every 3 s. A stop ends the loop and every later stage is skipped.
    const int loaded = layout->LoadImages(modes_, receiving_);
    if (loaded == 3) break;
    if (loaded == 4) return fail("<Error loading images>");
    c.SetStatus(OutQControl::kYellow, OutQControl::kStatusWorking, "<Waiting images data>...");
    WaitUnlessStopped(c, 3000);
  }

  // 4., 5. The printer's status, until it is ready for a job.
  PrinterStatusChannel status;
  const std::string address = host_.PrinterAddress();
  if (host_.NoPrinter()) {
    status.SetOffline();
  } else if (!StopRequested(c) &&
             !status.ConnectLocked("PrinterStatus", address.c_str(), host_.PrinterStatusPort(), 1, false)) {
    return fail("<Printer offline!>");
  }
  PrinterStatus ps;
  while (!StopRequested(c)) {
    if (!AskStatus(status, ps)) {
      status.Close();
      return fail("<Can't get printer status!>");
    }
    // Only the ready state ends the wait; other states are polled every 500 ms.
    if (ps.state == kPrinterReady) break;
    c.SetStatus(OutQControl::kYellow, OutQControl::kStatusWorking, "<Waiting printer>...");
    WaitUnlessStopped(c, 500);
  }

  // 6. The data connection and the job's header packets.
  HVFsocket data;
  int64_t startTime = 0, endTime = 0;
  int32_t height = layout->heightPx;
  bool completed = false;
  if (!StopRequested(c)) {
    // The timeout is set before connecting so the wait for the challenge is bounded.
    data.SetReceiveTimeout(kChallengeTimeoutMs);
    if (!data.Connect("PrinterData", address.c_str(), host_.PrinterDataPort(), 1, true)) {
      status.Close();
      return fail("<Connection rejected!>");
    }
    if (!data.SetCongestionControl(kDataCongestionControl))
      log.Write(ch, "Print: congestion control %s not available, the system's default used", kDataCongestionControl);
    c.SetStatus(OutQControl::kGreen, OutQControl::kStatusWorking, "<Printing>...");
    uint8_t challenge[DataPortWriter::kChallengeSize];
    // Anything but a full challenge rejects the connection.
    if (data.Receive(challenge, sizeof challenge, true) != static_cast<int>(sizeof challenge)) {
      log.Write(ch, "Print: no challenge from the printer");
      data.Close();
      status.Close();
      return fail("<Connection rejected!>");
    }
    startTime = platform::NowSeconds();
    uint8_t key[kKeySize];
    ReadKey(key);
    // Lines go out straight from the composition slots, gathered: a slot goes back to the
    // prefetch threads only once its batch has been sent.
    auto gather = std::make_unique<HVFsendGather>(data);
    DataPortWriter w([&gather](const uint8_t* bytes, size_t size) { return gather->Add(bytes, size); });
    const PrintModeEntry& mode = record.printMode;
    bool ok = w.Answer(DataPortWriter::ChallengeAnswer(challenge, key));
    const std::string extended = host_.ExtendedCommands();
    // User text goes out only when the host's extended commands include 'U' and the layout is one
    // loaded image; it is cut to the smaller of the field and kMaxUserText.
    if (ok && extended.find('U') != std::string::npos && layout->images.size() == 1 && layout->jobs[0]) {
      const JobHeader& h = layout->jobs[0]->header;
      const size_t n = strnlen(h.userText, std::min<size_t>(sizeof h.userText, DataPortWriter::kMaxUserText));
      if (n > 0) ok = w.UserText(std::string_view(h.userText, n));
    }
    // Each packet is sent only while all before it succeeded; the copies field is capped at
    // INT16_MAX.
    ok = ok && w.PrintSize(layout->widthPx, TotalLines(height, copies), static_cast<int32_t>(startTime),
                           static_cast<int16_t>(std::min<int32_t>(copies, INT16_MAX)));
    ok = ok && w.Resolution(static_cast<int16_t>(mode.resolutionX), static_cast<int16_t>(mode.resolutionY));
    ok = ok && w.PrintMode(mode.modeA, mode.direction, mode.modeB);
    // Mode letter A sends a fixed list of three drop levels; every other mode sends only the
    // count.
    if (mode.letter == 'A' || mode.letter == 'a') {
      static const uint8_t kLevels[3] = {1, 2, 3};
      ok = ok && w.DropLevels(kLevels, 3);
    } else {
      ok = ok && w.DropLevelCount(mode.dropLevelCount);
    }
    // One byte longer and zeroed, so the name is terminated even when the record's field is full.
    char name[sizeof record.job.name + 1] = {};
    std::memcpy(name, record.job.name, sizeof record.job.name);
    ok = ok && w.JobName(name);
    ok = ok && gather->Flush();
    // Set even when a header packet failed, so the record is later moved to the printed list
    // rather than removed.
    result_.sendingStarted = true;
    c.BeginSending(copies);

    // 7. Composition.
    SetupCompositions(*layout, true);
    layout->StartPrefetch();
    log.Write(ch, "Printing %s", layout->simple ? "simple_image layout" : "multi image layout");

    // 8. Every line of every copy.
    static_assert(kSendBatchLines <= Layout::kSlots / 2, "the prefetch threads need free slots while a batch is held");
    int64_t g = 0;
    int64_t unsent = 0;  // lines g - unsent .. g - 1 are held until their batch is sent
    // Held slots are released even when the flush fails, so the prefetch threads are never left
    // waiting.
    const auto sendHeld = [&]() {
      const bool sent = gather->Flush();
      for (; unsent > 0; --unsent) layout->ReleaseLine(g - unsent);
      return sent;
    };
    const int lineBytes = layout->bytesPerLine;
    char text[96];
    std::string shown;
    // A failed header, an empty layout or over-long lines send no lines at all.
    bool broken = !ok || height <= 0 || lineBytes > DataPortWriter::kMaxPlaneBytes;
    if (lineBytes > DataPortWriter::kMaxPlaneBytes) log.Write(ch, "Print: lines of %d bytes are too long", lineBytes);
    // The copies end only through EndSending, so that a copies change taken after the
    // last look at the target is still sent.
    while (!broken && (c.currentCopy.load() < c.copiesTarget.load() || !c.EndSending(false))) {
      const int32_t copy = c.currentCopy.load();
      log.Write(ch, "Sending copy %d of %d", copy + 1, c.copiesTarget.load());
      for (int32_t l = 0; l < height; ++l) {
        // Null on a stop or abort request, a prefetch stop or an abandoned slot.
        uint8_t* const* planes = layout->WaitLine(g, c);
        if (!planes) {
          broken = true;
          break;
        }
        for (int p = 0; p < Layout::kPlanes && !broken; ++p)
          if (planes[p][0]) broken = !w.PlaneData(p, planes[p] + 1, lineBytes);
        broken = broken || !w.EndOfLine();
        if (!broken) ++result_.linesSent;
        if (copies == 1) {
          std::snprintf(text, sizeof text, "<Sending> %d%%", static_cast<int>(int64_t{l} * 100 / height));
        } else {
          std::snprintf(text, sizeof text, "<Sending> %d%% - <Copies> %d <of> %d",
                        static_cast<int>((int64_t{copy} * height + l) * 100 / (int64_t{height} * copies)), copy + 1,
                        copies);
        }
        ++g;
        ++unsent;
        if (!broken && (unsent >= kSendBatchLines || gather->PendingBytes() >= kSendBatchBytes)) broken = !sendHeld();
        if (!broken && StopRequested(c)) broken = true;
        // Held lines are sent before waiting out the copies dialog, so the printer has them while
        // the operator edits.
        if (!broken && c.copiesDialog.load(std::memory_order_acquire) != 0) broken = !sendHeld();
        while (!broken && c.copiesDialog.load(std::memory_order_acquire) != 0 && !StopRequested(c))
          platform::SleepMs(100);
        const int32_t target = c.copiesTarget.load(std::memory_order_acquire);
        // A new target resends the total, and `copies` follows it for the percentages and for the
        // next comparison.
        if (!broken && target != copies) {
          const int32_t total = TotalLines(height, target);
          broken = !w.TotalLines(total);
          log.Write(ch, "Change number of copies from %d to %d (XYcmd lines=%d)", copies, target, total);
          copies = target;
        }
        // The status is set only when the text changes.
        if (shown != text && !StopRequested(c)) {
          shown = text;
          c.SetStatus(OutQControl::kGreen, OutQControl::kStatusWorking, text);
        }
        if (broken) break;
      }
      if (broken) break;
      c.currentCopy.fetch_add(1, std::memory_order_acq_rel);
    }
    // The last partial batch is sent here, which releases its slots.
    if (!sendHeld()) broken = true;
    if (broken) c.EndSending(true);
    completed = !broken;

    // 9. The end of the job.
    log.Write(ch, "Print end %s", completed ? "(completed)" : "(not completed)");
    // `delivered` is false when either the end packet or its flush fails.
    const bool delivered = w.End(!completed) && gather->Flush();
    if (completed && !delivered) {
      // The last lines never reached the printer: the job is not complete.
      log.Write(ch, "Print: the end of the job could not be sent");
      completed = false;
    }
    result_.bytesSent = w.BytesWritten();
    c.sending.store(false, std::memory_order_release);

    // 10. Follow the printer until it has printed what it received.
    endTime = platform::NowSeconds();
    // Lets the prefetch threads leave their waits while the printer is followed.
    layout->prefetchStop.store(true, std::memory_order_release);
    for (;;) {
      platform::SleepMs(1000);
      if (!AskStatus(status, ps)) break;
      if (ps.printedMm != 0 && height != 0) {
        // lines = dpi x mm / 25.4, in whole numbers so that an exact length gives exact lines
        const int64_t lines = int64_t{record.printMode.resolutionY} * ps.printedMm * 10 / 254;
        // The printer's length is rounded; it never printed more copies than were sent.
        c.currentCopy.store(static_cast<int32_t>(std::min<int64_t>(lines / height, c.copiesTarget.load())));
      }
      if (ps.state != kPrinterPrinting) break;
      // Only a completed send shows the printer's progress.
      if (completed) {
        if (copies == 1)
          std::snprintf(text, sizeof text, "<Printing> %d%%", ps.progress);
        else
          std::snprintf(text, sizeof text, "<Printing> %d%% - <Copies> %d <of> %d", ps.progress,
                        c.currentCopy.load(), copies);
        c.SetStatus(OutQControl::kGreen, OutQControl::kStatusWorking, text);
      }
    }
  }
  layout->StopPrefetch();

  // 11., 12. File the record by the stop request.
  const uint8_t stop = c.stopRequest.load(std::memory_order_acquire);
  QueueDb& active = queue_.Active();
  {
    QueueListLock lock(active);
    QueueRecord* r = active.Stored(0);
    // The head is filed only while it is still this job.
    if (!r || std::strncmp(r->id, id, sizeof id) != 0) {
      log.Write(ch, "Print: the active job %.24s left the list while it printed", id);
    } else {
      // The copy figures are written only when the layout had lines.
      if (height != 0) {
        r->job.copiesPrinted = static_cast<int16_t>(std::min<int32_t>(c.currentCopy.load(), INT16_MAX));
        r->job.copies = static_cast<int16_t>(std::min<int32_t>(c.copiesTarget.load(), INT16_MAX));
      }
      if (stop == 0 && completed) {
        r->job.state = JOB_COMPLETED;
        c.SetStatus(OutQControl::kNoColour, OutQControl::kStatusCompleted, "");
        active.TransferAt(0, queue_.Printed(), true);
      } else if (stop == 0) {
        c.SetStatus(OutQControl::kOrange, OutQControl::kStatusAborted, "<Aborted from printer!>");
        r->job.state = JOB_ABORTED;
        active.Save();
        queue_.Printed().Append(*r, true);
      } else {
        const bool stopped = stop == OutQControl::kStop;
        c.SetStatus(OutQControl::kOrange, stopped ? OutQControl::kStatusStopped : OutQControl::kStatusAborted,
                    stopped ? "<Stopped!>" : "<Aborted!>");
        c.activeState.store(0, std::memory_order_release);
        if (stopped) {
          // The queued copy is inserted while the state is still JOB_PAUSE; the record moved on
          // afterwards is marked JOB_STOPPED.
          r->job.state = JOB_PAUSE;
          queue_.Queued().InsertAt(*r, 0, true);
          r->job.state = JOB_STOPPED;
        } else {
          r->job.state = JOB_ABORTED;
        }
        if (result_.sendingStarted)
          active.TransferAt(0, queue_.Printed(), true);
        else
          active.RemoveAt(0, true);
        c.SetStatus(OutQControl::kNoColour, OutQControl::kStatusNone, "");
      }
    }
  }
  // 13. Start and end times of the filed record.
  if (!(stop != 0 && !result_.sendingStarted)) {
    QueueDb& printed = queue_.Printed();
    QueueListLock lock(printed);
    if (QueueRecord* last = printed.Stored(printed.Count() - 1)) {
      if (std::strncmp(last->id, id, sizeof id) == 0) {
        last->time = static_cast<int32_t>(result_.sendingStarted ? startTime : 0);
        last->endTime = static_cast<int32_t>(endTime);
        printed.Save();
      }
    }
  }

  // 14. Close and tell the panel.
  data.Close();
  status.Close();
  host_.PostCommand(kPanelPrintEnded);
  // The composition is released before the layout is freed.
  ReleaseComposition(*layout);
  layout.reset();
}
