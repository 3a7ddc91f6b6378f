// The operator's road on the main page, by touch, from the RIP tool (brevant-rip) to the
// printer substitute (brevant-printer), all on loopback: two images sent by the RIP tool to
// the data port of a receiver in this process are dragged one after the other from the source column
// into the layout, the first is given a repeat on its properties card, the layout is queued with the print button
// and the automatic start prints it; the substitute's picture of the print agrees pixel for
// pixel with the proof of the queued job.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/HVFparm.h"
#include "framework/draw/HVFskin.h"
#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "framework/platform/image/ImageFile.h"
#include "framework/platform/window/WindowHeadless.h"
#include "framework/ui/HVFfloatpage.h"
#include "framework/ui/HVFkeyboard.h"
#include "framework/ui/HVFwidget.h"
#include "operator/BVpanel.h"
#include "operator/OperatorHost.h"
#include "operator/UI_PAGE_ImageProperties.h"
#include "print/PrintHost.h"
#include "print/PrintWorker.h"
#include "print/Proof.h"
#include "queues/OutQControl.h"
#include "queues/ParameterIds.h"
#include "queues/QueueListLock.h"
#include "queues/SourceQ.h"
#include "receive/DataReceiver.h"
#include "storage/PanelCommands.h"
#include "tests/print/PrintFixture.h"
#include "tests/support/AnsweringDialogs.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TouchDriver.h"

namespace {

using namespace testprocess;

// Two separate loopback addresses: the substitute printer is started on the first and both hosts
// report it, while the receiver listens on the second and the RIP tool is sent there.
constexpr const char* kPrinterAddress = "127.0.0.64";
constexpr const char* kReceiverAddress = "127.0.0.65";  // Brevant's data port
// The substitute is started with this as its maximum PNG width, and the proof is written at the
// same width, which is what lets the two pictures be compared byte for byte.
constexpr int kPictureWidth = 100;

// Points the print worker at the substitute. The data and status ports are 0 until SetUp fills
// them from the running printer, and posted commands are dropped.
class TestPrintHost : public PrintHost {
 public:
  std::string PrinterAddress() override { return kPrinterAddress; }
  int PrinterDataPort() override { return dataPort; }
  int PrinterStatusPort() override { return statusPort; }
  bool NoPrinter() override { return false; }
  std::string ExtendedCommands() override { return "UYO"; }
  void PostCommand(uint32_t) override {}
  int dataPort = 0, statusPort = 0;
};

// Gives the panel fixed answers: boot finished, no end requested, not offline, one link round and
// the substitute's address, so the panel has nothing to wait for when it starts.
class ReadyHost : public OperatorHost {
 public:
  bool EndRequested() override { return false; }
  int WaitForEnd() override { return 0; }
  bool BootFinished() override { return true; }
  bool Offline() override { return false; }
  uint8_t LinkState() override { return 2; }
  uint32_t LinkRounds() override { return 1; }
  std::string PrinterAddress() override { return kPrinterAddress; }
  std::string PrinterName() override { return "Substitute"; }
  std::string Version() override { return "2.24"; }
  std::string ExtendedCommands() override { return "UYO"; }
  bool IsEmbedded() override { return true; }
  void ConfirmExit() override {}
};

// Null-terminated choice lists for the enumerated parameters registered in SetUp; kNone offers no
// choices at all.
const char* const kLists[] = {"<Queued>", "<Printed>", "<Archived>", "<Trashcan>", nullptr};
const char* const kSourceLists[] = {"<Recent>", "<Archived>", "<Trashcan>", nullptr};
const char* const kViews[] = {"<Large icons>", "<Small icons>", "<List>", nullptr};
const char* const kNone[] = {nullptr};
const char* const kUnits[] = {"inch", "mm", nullptr};
const char* const kFractions[] = {"0", "1/2", "1/3", "1/4", "1/5", "1/6", "1/7", "1/8", "Other", nullptr};

// The numeric keyboard's keys: a 550 x 550 box at (685, 265), keys 100 x 60 from (760, 274).
int NumKeyX(int column) { return 760 + 100 * column + 50; }
// Both return a key's centre; for example column 2 gives 760 + 200 + 50 = 1010 and row 3 gives 274
// + 180 + 30 = 484.
int NumKeyY(int row) { return 274 + 60 * row + 30; }

// Casts the last window in HVFwnd's order to T; dynamic_cast yields null when that window is not a
// T, and the callers assert on this.
template <class T>
T* Top() {
  return dynamic_cast<T*>(HVFwnd::WindowAt(HVFwnd::WindowCount() - 1));
}

// Storage for the HVFparm objects made in SetUp, each of which is handed the address of one field.
// parms is declared after vars, so it is destroyed first, and TearDown also clears it.
struct Vars {
  char name[HVFparm::kTextSize] = {};
  uint8_t jobList = 0, jobView = 0, sourceList = 0, sourceView = 0, mode = 0, direction = 0, grid = 0, unit = 1;
  int copies = 1, media = 20, nestX = 0, nestY = 0;
  uint8_t fractionX = 0, fractionY = 0;
  double repeatWidth = 0, repeatHeight = 0;
  int stepX = 0, stepY = 0, tilesX = 0, tilesY = 0;
  char unitText[HVFparm::kTextSize] = {};
};

// Every touch helper takes its event times from the member t, adding to it so that the headless
// window's manual clock only moves forward.
class MainPageE2E : public printtest::PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    // The test skips rather than fails when either program or the default skin is missing from
    // BREVANT_BIN_DIR.
    const std::string bin = BREVANT_BIN_DIR;
    if (!platform::FileExists(Bin("brevant-printer"))) GTEST_SKIP() << "brevant-printer has not been built";
    if (!platform::FileExists(Bin("brevant-rip"))) GTEST_SKIP() << "brevant-rip has not been built";
    if (!std::filesystem::exists(bin + "/Skins/Default/Fonts.txt")) GTEST_SKIP() << "default skin not built";
    // old_ is set only once the skip checks have passed, and TearDown restores the working
    // directory only when old_ is non-empty.
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(bin);
    HVFskin::SetEmbedded(true);
    ASSERT_TRUE(printer.Start(dir, kPrinterAddress, {"--png-max-width", std::to_string(kPictureWidth)}))
        << printer.Log();
    // Both ports are read from the running printer, so printHost is usable only from here on.
    printHost.dataPort = printer.PortNumber("DataPort");
    printHost.statusPort = printer.PortNumber("StatusPort");
    Vars& v = vars;
    // Each HVFparm binds a parameter id to one field of vars; the list arguments supply the
    // choices of the enumerated ones.
    parms.emplace_back(new HVFparm("", "", v.name, kParmLayoutName, "%s"));
    parms.emplace_back(new HVFparm("", 0, 0, 0, &v.jobList, kParmJobList, kLists));
    parms.emplace_back(new HVFparm("", 0, 0, 0, &v.jobView, kParmJobView, kViews));
    parms.emplace_back(new HVFparm("", 0, 0, 0, &v.sourceList, kParmSourceList, kSourceLists));
    parms.emplace_back(new HVFparm("", 0, 0, 0, &v.sourceView, kParmSourceView, kViews));
    parms.emplace_back(new HVFparm("", 0, 0, 0, &v.mode, kParmPrintMode, kNone));
    parms.emplace_back(new HVFparm("", 0, 0, 0, &v.direction, kParmDirection, kNone));
    parms.emplace_back(new HVFparm("", 1, 1, 5000, &v.copies, kParmCopies));
    parms.emplace_back(new HVFparm("", 10, 20, 1800, &v.media, kParmMediaWidth));
    parms.emplace_back(new HVFparm("", 0, 0, 3200, &v.nestX, kParmNestingX));
    parms.emplace_back(new HVFparm("", 0, 0, 3200, &v.nestY, kParmNestingY));
    parms.emplace_back(new HVFparm("", 0, 0, 1, &v.grid, kParmLayoutGrid));
    parms.emplace_back(new HVFparm("", 0, 1, 1, &v.unit, kParmLayoutUnit, kUnits));
    parms.emplace_back(new HVFparm("", 0, 0, 3200, &v.repeatWidth, kParmRepeatWidth));
    parms.emplace_back(new HVFparm("", 0, 0, 10000000, &v.repeatHeight, kParmRepeatHeight));
    parms.emplace_back(new HVFparm("", 0, 0, 10000, &v.stepX, kParmStepX));
    parms.emplace_back(new HVFparm("", 0, 0, 10000, &v.stepY, kParmStepY));
    parms.emplace_back(new HVFparm("", 0, 0, 100, &v.tilesX, kParmTilingAcross));
    parms.emplace_back(new HVFparm("", 0, 0, 10000000, &v.tilesY, kParmTilingDown));
    parms.emplace_back(new HVFparm("", 0, 0, 0, &v.fractionX, kParmStepFractionX, kFractions));
    parms.emplace_back(new HVFparm("", 0, 0, 0, &v.fractionY, kParmStepFractionY, kFractions));
    parms.emplace_back(new HVFparm("", "", v.unitText, kParmUnitText, "%s"));

    QueueContext context{*array_, &dialogs};
    // The lambda captures this and reads worker when it is called, not when it is made; only
    // kPanelRunActiveJob is acted on, by asking the worker to run.
    context.postCommand = [this](uint32_t command) {
      if (command == kPanelRunActiveJob) worker->Request();
    };
    sources = std::make_unique<SourceQ>(context);
    jobs = std::make_unique<OutQ>(context, control_);
    sources->Load();
    jobs->Load();
    // The hook is installed before Listen. Each conversation's outcome is appended under the mutex
    // and the hook wakes SendWithRip's wait.
    DataReceiver::SetEndHook([this](const DataReceiver::Outcome& o) {
      std::lock_guard<std::mutex> lock(mutex);
      outcomes.push_back(o);
      ended.notify_all();
    });
    receiver = std::make_unique<DataReceiver>(*sources, *array_, modes_);
    // Listens on port 0; the check that follows requires a real port to have been assigned, and
    // SendWithRip passes that port to the RIP tool.
    ASSERT_TRUE(receiver->Listen("BV-DataPort", 0, true, true, kReceiverAddress));
    ASSERT_GT(receiver->LocalPort(), 0);
    worker = std::make_unique<PrintWorker>(PrintContext{printHost, *jobs, *array_, modes_, sources->Receiving()});
    platform::WindowOptions o;
    o.headless = true;
    // With manualClock set, time in the panel comes from the t values given to the touch driver.
    o.manualClock = true;
    window = std::make_unique<platform::WindowHeadless>(o);
    panel = std::make_unique<BVpanel>(OperatorContext{host, *sources, *jobs, *array_, *worker, modes_, &dialogs});
    panel->SetScreen(1920, 1080, 24, 18);
    ASSERT_TRUE(panel->Start(window.get()));
    touch = std::make_unique<TouchDriver>(*window);
    // One second of clock passes before the check that the panel is on its main page.
    touch->wait(t += 1000);
    ASSERT_EQ(panel->CurrentPage(), &panel->mainPage);
  }
  // Teardown first waits for conversations to end (1000 tries of 10 ms, about 10 s), then closes
  // the receiver and clears the hook. It waits for the worker, destroys the panel before its
  // window, and frees the queues after the worker and panel that use them.
  void TearDown() override {
    // Conversations run on detached threads that use the source queue and the array.
    for (int i = 0; i < 1000 && DataReceiver::ActiveCount() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (receiver) receiver->Close();
    receiver.reset();
    DataReceiver::SetEndHook(nullptr);
    if (worker) worker->Wait();
    if (panel) panel->DestroyWindow();
    touch.reset();
    panel.reset();
    window.reset();
    worker.reset();
    jobs.reset();
    sources.reset();
    parms.clear();
    // The substitute is stopped with SIGTERM only after everything that talks to it is gone.
    printer.Kill(SIGTERM);
    if (!old_.empty()) std::filesystem::current_path(old_);
    PrintFixture::TearDown();
  }

  // Sends a pattern with the RIP tool to the receiver's data port, in the fixture's print
  // mode of 2 bits per pixel, and waits until the receiver has stored it among the recent
  // source images.
  void SendWithRip(const std::vector<std::string>& picture, const char* name) {
    // The send arguments come first and the pattern's own arguments are appended after them; the
    // port is the one the receiver was given.
    std::vector<std::string> args{"send", "--name", name, "--bits", "2", "--resolution", "360x254", "--mode-a", "2",
                                  "--mode-b", "5", "--direction", "1", "--host", kReceiverAddress, "--port",
                                  std::to_string(receiver->LocalPort())};
    args.insert(args.end(), picture.begin(), picture.end());
    // The outcome count is taken before spawning, so the wait below needs an outcome newer than
    // any earlier conversation's.
    size_t before = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      before = outcomes.size();
    }
    const pid_t pid = Spawn(Bin("brevant-rip"), args, dir / "rip.out", dir / "rip.err");
    ASSERT_GT(pid, 0);
    // A non-zero exit fails the test and shows both of the tool's output files.
    ASSERT_EQ(WaitExit(pid), 0) << Read(dir / "rip.out") << Read(dir / "rip.err");
    std::unique_lock<std::mutex> lock(mutex);
    // Waits up to 10 s. The predicate also covers an outcome pushed before the wait starts, as
    // well as spurious wakeups.
    ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(10), [&] { return outcomes.size() > before; }))
        << "the receiver never ended the conversation";
    // The newest outcome must be complete; its message is printed when it is not.
    const DataReceiver::Outcome& o = outcomes.back();
    ASSERT_EQ(o.state, ReceivedJob::kComplete) << name << ": " << o.message;
  }
  // Drags source row `row` into the layout and lets go there.
  void DragIntoLayout(int row) {
    const QueueScroller& s = panel->sourceColumn().scroller();
    const int x = panel->sourceColumn().x() + 200;
    // Aims at the middle of the row: with a top of 100, an offset of 0 and a pitch of 60, row 1
    // gives 100 + 60 + 27 = 187.
    const int y = s.top() + s.offset() + row * s.pitch() + (s.pitch() - 6) / 2;
    const BVpanel::Region& layout = panel->region(BVpanel::kRegionLayout);
    touch->press(x, y, t += 1000);
    // A short sideways move comes first, then the move into the layout. Row 0 is let go 300 px in
    // and row 1 400 px in, so the two drops land at different points.
    touch->move(x - 30, y, t += 30);
    touch->move(layout.x + 300 + 100 * row, layout.y + 300, t += 30);
    touch->release(t += 30);
  }
  // Double-taps layout image `index`: its properties card opens; types `text` into its
  // field `id` with the numeric keyboard and closes the card with its close button.
  void TypeIntoProperties(int index, int id, const std::string& text) {
    LayoutEditor& editor = panel->layoutEditor();
    const EditorImage& e = editor.image(index);
    // Aims 10 px inside the image's top-left corner, turning editor coordinates into screen ones
    // with the editor origin and its vertical offset.
    const int x = editor.x0() + e.x + 10, y = editor.y0() + editor.verticalOffset() + e.y + 10;
    // First tap of the double-tap; the second press follows 120 ms later on the test thread, once
    // the finger thread exists.
    touch->tap(x, y, t += 1000);
    // The card is worked from a second thread that spins until the window's modal depth becomes
    // non-zero.
    std::thread finger([&] {
      while (window->ModalDepth() == 0) std::this_thread::yield();
      touch->wait(t += 100);
      HVFfloatpage* card = Top<HVFfloatpage>();
      ASSERT_NE(card, nullptr);
      HVFwidget* field = card->FindWidget(id);
      // One level deeper: once the modal depth reaches 2 the numeric keyboard is open, and a third
      // thread taps its keys while the finger thread's press on the field is held.
      std::thread keys([&] {
        while (window->ModalDepth() < 2) std::this_thread::yield();
        touch->wait(t += 100);
        ASSERT_NE(Top<HVFkeyboard>(), nullptr);
        touch->tap(NumKeyX(2), NumKeyY(3), t += 200);  // AC
        for (char c : text) {
          int col = 0, row = 7;
          // Digits 1 to 9 fill columns 0 to 2 of rows 4 to 6, and any other character taps column
          // 0 of row 7. For example '8' gives col 7 % 3 = 1 and row 4 + 7 / 3 = 6, which is the
          // point (910, 664).
          if (c >= '1' && c <= '9') col = (c - '1') % 3, row = 4 + (c - '1') / 3;
          touch->tap(NumKeyX(col), NumKeyY(row), t += 200);
        }
        // Enter is tapped 30 px below the centre of row 6, column 3.
        touch->tap(NumKeyX(3), NumKeyY(6) + 30, t += 200);  // Enter
      });
      // Pressing near the bottom-left of the field brings up the keyboard; the press is released
      // only after the keys thread has joined.
      touch->press(field->x + 20, field->y + field->height - 10, t += 1000);
      keys.join();
      touch->release(t += 50);
      // Taken while the card is still open.
      Shot("main_e2e_properties.png");
      HVFwidget* close = card->FindWidget(UI_PAGE_ImageProperties::ID_CLOSEWINDOW);
      touch->tap(close->x + 20, close->y + 15, t += 1000);
    });
    touch->press(x, y, t += 120);
    finger.join();
    touch->release(t += 50);
  }
  // Taps the centre of the panel widget with this number, one second after the previous touch.
  void TapWidget(int number) {
    HVFwidget* w = panel->FindWidget(number);
    touch->tap(w->x + w->width / 2, w->y + w->height / 2, t += 1000);
  }
  void Shot(const std::string& name) {
    // Screenshots go to tests/screenshots under the parent of the build directory. A failed save
    // is an EXPECT, so it does not stop the test.
    std::filesystem::path d = std::filesystem::path(BREVANT_BIN_DIR).parent_path() / "tests" / "screenshots";
    std::filesystem::create_directories(d);
    EXPECT_TRUE(window->SaveScreenPng((d / name).string()));
  }

  TempDir dir;
  PrinterProcess printer;
  TestPrintHost printHost;
  ReadyHost host;
  AnsweringDialogs dialogs;
  Vars vars;
  std::vector<std::unique_ptr<HVFparm>> parms;
  std::unique_ptr<SourceQ> sources;
  std::unique_ptr<DataReceiver> receiver;
  std::mutex mutex;  // guards outcomes
  std::condition_variable ended;
  std::vector<DataReceiver::Outcome> outcomes;
  std::unique_ptr<OutQ> jobs;
  std::unique_ptr<PrintWorker> worker;
  std::unique_ptr<platform::WindowHeadless> window;
  std::unique_ptr<BVpanel> panel;
  std::unique_ptr<TouchDriver> touch;
  // The manual clock shared by every touch call; the worker thread's helpers also add to it.
  uint64_t t = 0;
  std::filesystem::path old_;
};

TEST_F(MainPageE2E, TwoImagesDraggedRepeatedQueuedByTouchPrintAsTheirProof) {
  SendWithRip({"--pattern", "gradient", "--width", "40", "--height", "30"}, "Left");
  SendWithRip({"--pattern", "checker", "--width", "50", "--height", "20", "--cell", "4"}, "Right");
  // After ShowPage(nullptr) and 600 ms of clock, the source column must list exactly the two
  // images received.
  panel->ShowPage(nullptr);
  touch->wait(t += 600);
  ASSERT_EQ(panel->sourceColumn().scroller().count(), 2);

  // Row 0 is dragged first, and layout image 0 is the one given the repeat.
  DragIntoLayout(0);
  DragIntoLayout(1);
  LayoutEditor& editor = panel->layoutEditor();
  ASSERT_EQ(editor.count(), 2);
  // The drops turned the layout's buttons on at once.
  ASSERT_TRUE(panel->FindWidget(UI_PAGE_MainPage::ID_PRINT)->enabled);
  // The first image repeats across 8 mm, typed into its properties card.
  TypeIntoProperties(0, UI_PAGE_ImageProperties::ID_IMAGE_PROP_REP_X, "8");
  // The single digit typed, "8", must come out as a repeat of 8.
  EXPECT_EQ(editor.image(0).repeatX, 8);
  // The nesting button places the second image clear of the repeated first.
  TapWidget(UI_PAGE_MainPage::ID_PUZZLE);
  const EditorImage &first = editor.image(0), &second = editor.image(1);
  // The second image must start at or beyond the first's footprint, either across or down; on
  // failure both positions and the footprint are printed.
  EXPECT_TRUE(second.x >= first.x + first.footW || second.y >= first.y + first.footH)
      << second.x << "," << second.y << " " << first.x << "," << first.y << " " << first.footW << "x" << first.footH;
  panel->ShowPage(nullptr);
  touch->wait(t += 600);
  ASSERT_TRUE(panel->FindWidget(UI_PAGE_MainPage::ID_PRINT)->enabled);
  Shot("main_e2e_composed.png");

  // Print must leave exactly one queued job, whose id is read under the queue list lock.
  TapWidget(UI_PAGE_MainPage::ID_PRINT);
  std::string id;
  {
    QueueDb& queued = jobs->Queued();
    QueueListLock lock(queued);
    ASSERT_EQ(queued.Count(), 1);
    id = queued.Stored(0)->id;
  }
  // The automatic start of the next tick sends it to the substitute.
  for (int i = 0; i < 10 && printer.Summary(1).empty(); ++i) {
    touch->wait(t += 500);
    worker->Wait();
  }
  const std::string summary = printer.Summary(1);
  ASSERT_FALSE(summary.empty()) << printer.Log();

  // The proof is built from the queued job's stored layout, which must still hold both images,
  // with the first one's repeat width larger than its own width.
  std::unique_ptr<Layout> layout = Proof::LayoutOf(id.c_str(), *array_, modes_);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->images.size(), 2u);
  EXPECT_GT(layout->images[0].repeatWidth, layout->images[0].width);
  // Written at kPictureWidth with no marks, the width the substitute was capped at.
  ProofOptions plain;
  plain.width = kPictureWidth;
  plain.marks = false;
  const std::string proofPath = dir / "proof.png";
  ASSERT_EQ(Proof::WriteFile(*layout, modes_, *receiving_, plain, proofPath), Proof::kDone);
  platform::RgbImage proof, print;
  std::string error;
  ASSERT_TRUE(platform::LoadRgbImage(proofPath, proof, error)) << error;
  ASSERT_TRUE(platform::LoadRgbImage(printer.output() + "/print-0001.png", print, error)) << error;
  ASSERT_EQ(print.width, proof.width);
  // The print may be taller than the proof, so only the proof's rows are compared: width × 3 ×
  // height bytes, for example 100 × 3 × 40 = 12000.
  ASSERT_GE(print.height, proof.height);
  const size_t bytes = static_cast<size_t>(proof.width) * 3 * proof.height;
  size_t differing = 0;
  for (size_t i = 0; i < bytes; ++i) differing += print.pixels[i] != proof.pixels[i];
  EXPECT_EQ(differing, 0u) << "bytes of the print that differ from the proof";
  // The proof must not be all 255 bytes, because an all-white proof would make the byte comparison
  // say nothing.
  EXPECT_NE(proof.pixels, std::vector<uint8_t>(proof.pixels.size(), 255));
}

}  // namespace
