// Drawing costs of the touch UI on a 1920 x 1080 screen, each beside a plain full-screen
// 32-bit copy measured in the same run (the cheapest thing a full-screen step can do).
// One figure per line: median milliseconds over the runs, the goal, and the ratio to the copy.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <filesystem>

#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFskin.h"
#include "framework/platform/Process.h"
#include "framework/platform/window/WindowHeadless.h"
#include "framework/core/HVFparm.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFfloatpage.h"
#include "framework/ui/HVFkeyboard.h"
#include "framework/ui/HVFmsgbox.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFwidget.h"
#include "operator/BVpanel.h"
#include "operator/OperatorHost.h"
#include "print/PrintHost.h"
#include "print/PrintWorker.h"
#include "queues/OutQ.h"
#include "queues/OutQControl.h"
#include "queues/QueueEntryInfo.h"
#include "queues/QueueListLock.h"
#include "queues/SourceQ.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"

namespace {

constexpr int kW = 1920, kH = 1080;

double NowMs(clockid_t clock = CLOCK_MONOTONIC) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Median of `runs` figures that `body` measures itself (milliseconds), after one warm-up.
double MedianOf(int runs, const std::function<double()>& body) {
  std::vector<double> t;
  body();
  for (int i = 0; i < runs; ++i) t.push_back(body());
  return Median(std::move(t));
}

// Wall time, or the processor time of a clock such as CLOCK_THREAD_CPUTIME_ID (the calling
// thread) or CLOCK_PROCESS_CPUTIME_ID (all threads); processor time is steadier on a busy
// machine.
double MedianMs(int runs, const std::function<void()>& body, clockid_t clock = CLOCK_MONOTONIC) {
  return MedianOf(runs, [&] {
    const double a = NowMs(clock);
    body();
    return NowMs(clock) - a;
  });
}

// Wall and process processor time of the same runs (medians of each): the machine may be
// shared, and processor time shows the work itself.
struct Timing {
  double wall = 0, cpu = 0;
};
Timing Measure(int runs, const std::function<void()>& body) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < runs; ++i) {
    const double w = NowMs(), c = NowMs(CLOCK_PROCESS_CPUTIME_ID);
    body();
    wall.push_back(NowMs() - w);
    cpu.push_back(NowMs(CLOCK_PROCESS_CPUTIME_ID) - c);
  }
  return Timing{Median(std::move(wall)), Median(std::move(cpu))};
}

void Line(const char* what, double ms, double goal, double copy) {
  std::printf("%-46s %8.3f ms   goal < %6.2f ms   %6.1f x copy\n", what, ms, goal, ms / copy);
}

struct BenchPanel : HVFpanel {
  void Execute(int, intptr_t, int) override {}
};

// A page like the main page: three framed columns of buttons, labels, values and LEDs.
struct BenchPage : HVFpage {
  BenchPage() : HVFpage("Bench") {}
  void Declare() override {
    Clear();
    for (int col = 0; col < 3; ++col) {
      double x = 0.3 + col * 8;
      int base = 100 + col * 100;
      DeclareWidgets(1, 0, 0, x, 0.5, 7.4, 16.8, nullptr, UI_FRAME | UI_FONT_MEDIUM, 0, "ID_FRAME", "<Column>");
      DeclareWidgets(8, 0, 1.1, x + 0.3, 1, 3.4, 1, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER, base, "ID_B",
                     "Button", nullptr);
      DeclareWidgets(8, 0, 1.1, x + 3.9, 1, 3.2, 1, nullptr, UI_LABEL | UI_FONT_SMALL | UI_LEFT_ELLIPSIS, base + 10,
                     "ID_L", "A label with a longer text", nullptr);
      DeclareWidgets(4, 0, 1.3, x + 0.3, 10, 3.4, 1.2, nullptr, UI_VALUE | UI_FONT_SMALL, base + 20, "ID_V",
                     "Value", nullptr);
      DeclareWidgets(4, 0, 0.6, x + 3.9, 10, 3, 0.5, nullptr, UI_LED | UI_FONT_SMALL | 1, base + 30, "ID_LED",
                     "Ready", nullptr);
      DeclareWidgets(1, 0, 0, x + 7, 1, 0.3, 15, nullptr, UI_SCROLLBAR, base + 40, "ID_S", "");
    }
    EndDeclarations();
  }
};

// A floating page like the image properties: a title, framed groups of value fields and a
// button.
struct BenchFloat : HVFpage {
  BenchFloat() : HVFpage("BenchFloat") { SetFloatingSize(5.8, 8.5); }
  void Declare() override {
    Clear();
    DeclareWidgets(1, 0, 0, 0, 0, 5.8, 1, nullptr, UI_LABEL | UI_FONT_BIG | UI_CENTER, 69, "ID_TEXT1",
                   "Image properties");
    DeclareWidgets(1, 0, 0, 0.5, 1.8, 4.8, 2, nullptr, UI_FRAME | UI_FONT_SMALL, 0, "", "Repeat");
    DeclareWidgets(2, 2.4, 0, 0.5, 2.0, 2.2, 1.2, nullptr, UI_VALUE | UI_FONT_SMALL, 49, "ID_REP", "X repeat",
                   "Y repeat", nullptr);
    DeclareWidgets(1, 0, 0, 0.5, 4.3, 4.8, 2, nullptr, UI_FRAME | UI_FONT_SMALL, 0, "", "Step");
    DeclareWidgets(2, 2.4, 0, 0.5, 4.5, 2.2, 1.2, nullptr, UI_VALUE | UI_FONT_SMALL, 51, "ID_STEP", "Step X",
                   "Step Y", nullptr);
    DeclareWidgets(1, 0, 0, 3.7, 7, 1.5, 0.75, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER, 61,
                   "ID_CLOSEWINDOW", "Close");
    EndDeclarations();
  }
};

// Overlays above a shown page. Opening one: the window and its buffers made, the screen
// copied and blurred, the overlay drawn and presented (its destruction is not counted).
// Then one key of the open keyboard tapped as a finger does: pressed (drawn pressed, the
// character entered, the value line redrawn, both presented) and released (drawn again).
void OverlayFigures(HVFpanel& panel, platform::WindowHeadless& window, double copy) {
  static const char* const kNoYes[] = {"<No>", "<Yes>", nullptr};
  static const char* const kIcons[] = {"HVF/Icon_Cancel[40,40]", "HVF/Icon_OK[40,40]", nullptr};
  char text[HVFparm::kTextSize] = "Job";
  HVFparm name("", "Job", text, 0, "%s");
  BenchFloat floating;
  double rep[4] = {120, 40, 0, 0};
  HVFparm p49("", 0, 120, 3200, &rep[0], 49), p50("", 0, 40, 10000, &rep[1], 50);
  HVFparm p51("", 0, 0, 10000, &rep[2], 51), p52("", 0, 0, 10000, &rep[3], 52);
  // Wall time, then the processor time of all threads (the blur runs on two): steadier on a
  // busy machine, and the wall time of an idle one with the blur's share counted twice.
  for (clockid_t clock : {CLOCK_MONOTONIC, CLOCK_PROCESS_CPUTIME_ID}) {
    const char* unit = clock == CLOCK_MONOTONIC ? "" : ", cpu time";
    char what[80];
    std::snprintf(what, sizeof what, "message box opened (blur 5 over the screen)%s", unit);
    Line(what, MedianOf(21, [&] {
           double a = NowMs(clock);
           auto* box = new HVFmsgbox(&panel, HVFmsgbox::kQuestion);
           box->Prepare("Do you really want to exit from the application?", nullptr, kNoYes, kIcons);
           box->ShowNow();
           double ms = NowMs(clock) - a;
           delete box;
           return ms;
         }), 20, copy);
    std::snprintf(what, sizeof what, "keyboard opened (blur 10 under the box)%s", unit);
    Line(what, MedianOf(21, [&] {
           double a = NowMs(clock);
           auto* kb = new HVFkeyboard(&panel, &name, "Job name", false);
           kb->Prepare();
           kb->ShowNow();
           double ms = NowMs(clock) - a;
           delete kb;
           name.CancelEdit();
           return ms;
         }), 20, copy);
    std::snprintf(what, sizeof what, "floating page opened (blur 10 under it)%s", unit);
    Line(what, MedianOf(21, [&] {
           double a = NowMs(clock);
           auto* card = new HVFfloatpage(&panel, &floating);
           card->Prepare(960, 540);
           card->ShowNow();
           double ms = NowMs(clock) - a;
           card->Close();
           delete card;
           return ms;
         }), 20, copy);
  }
  // Letters and backspace take turns, so the entry stays short.
  HVFkeyboard kb(&panel, &name, "Job name", false);
  kb.Prepare();
  kb.ShowNow();
  uint64_t t = window.Now64();
  int n = 0;
  Line("keyboard key tapped (press and release)", MedianOf(201, [&] {
         HVFwidget* key = kb.FindWidget(++n % 2 ? HVFkeyboard::KeyFor('a') : HVFkeyboard::kBackspace);
         int x = key->x + key->width / 2, y = key->y + key->height / 2;
         double a = NowMs();
         window.InjectDown(x, y, t += 100);
         window.AdvanceTo(t);
         window.InjectUp(x, y, t += 20);
         window.AdvanceTo(t);
         return NowMs() - a;
       }), 2, copy);
  kb.DestroyWindow();
  name.CancelEdit();
}

// The application's main page with 500 source images and 200 jobs: a scroll frame of each
// column, a drag frame of three images with their drag image, and showing the page.
struct ColumnHost : OperatorHost {
  bool EndRequested() override { return false; }
  int WaitForEnd() override { return 0; }
  bool BootFinished() override { return true; }
  bool Offline() override { return true; }
  uint8_t LinkState() override { return 2; }
  uint32_t LinkRounds() override { return 1; }
  std::string PrinterAddress() override { return "127.0.0.2"; }
  std::string PrinterName() override { return "bench"; }
  std::string Version() override { return "bench"; }
  std::string ExtendedCommands() override { return ""; }
  bool IsEmbedded() override { return false; }
  void ConfirmExit() override {}
};
struct NoArrayHost : ArrayHost {
  void RaiseMessage(int, int) override {}
  void PostCommand(uint32_t) override {}
  bool IsEmbedded() override { return false; }
  std::vector<std::string> PhysicalDiskIds() override { return {}; }
  bool SaveQueueLists() override { return true; }
};
struct NoPrintHost : PrintHost {
  std::string PrinterAddress() override { return "127.0.0.1"; }
  int PrinterDataPort() override { return 0; }
  int PrinterStatusPort() override { return 0; }
  bool NoPrinter() override { return true; }
  std::string ExtendedCommands() override { return ""; }
  void PostCommand(uint32_t) override {}
};

void ColumnFigures(const platform::WindowOptions& o, double copy) {
  NoArrayHost arrayHost;
  DiskArray array(arrayHost);  // not started: the lists stay in memory
  PrintModeTable modes;
  OutQControl control;
  SourceQ sources{QueueContext{array}};
  OutQ jobs{QueueContext{array}, control};
  NoPrintHost printHost;
  PrintWorker worker{PrintContext{printHost, jobs, array, modes, sources.Receiving()}};
  ColumnHost host;
  // Records with previews (a gradient per row), names long enough to be cut.
  std::vector<uint8_t> rgb(100 * 100 * 3);
  JobHeader h;
  h.Clear();
  h.width = 7200, h.height = 3600, h.resolutionX = 360, h.resolutionY = 360, h.previewWidth = 100,
  h.previewHeight = 100;
  PrintModeEntry mode{};
  mode.letter = 'B';
  std::strcpy(mode.name, "Bquality");
  for (int i = 0; i < 500; ++i) {
    for (size_t k = 0; k < rgb.size(); ++k) rgb[k] = static_cast<uint8_t>(k * 7 + i * 13);
    std::snprintf(h.name, sizeof h.name, "Source image %d with a rather long name for the row.tif", i);
    std::strcpy(h.profile, "Vinyl matt 720 dpi");
    char id[24];
    std::snprintf(id, sizeof id, "%d-%d", 1700000000 + i, i % 256);
    QueueImageInfo info;
    info.id = id, info.header = &h, info.printMode = &mode, info.previewRgb = rgb.data();
    sources.Recent().AddReceived(info, false);
  }
  std::vector<uint8_t> bgr(100 * 100 * 4, 0x80);
  for (int i = 0; i < 200; ++i) {
    QueueLayoutInfo info;
    std::snprintf(info.id, sizeof info.id, "%d-%d", 1710000000 + i, i % 256);
    std::snprintf(info.name, sizeof info.name, "Layout %d of the bench with several images", i);
    std::strcpy(info.profile, "Banner 510 g");
    info.printMode = mode;
    info.copies = 3;
    info.width = 1200, info.height = 800;
    info.preview = bgr.data();
    jobs.Queued().AddLayout(info, i == 0 ? JOB_PAUSE : JOB_PLAY, false);
    jobs.Printed().AddLayout(info, JOB_COMPLETED, false);
  }
  platform::WindowHeadless window(o);
  BVpanel panel(OperatorContext{host, sources, jobs, array, worker, modes});
  panel.SetScreen(1920, 1080, 24, 18);
  if (!panel.Start(&window)) return;
  uint64_t t = 1000;
  window.AdvanceTo(t);
  // Each figure twice: wall time, and the processor time of the whole process.
  auto lines = [&](const char* what, const Timing& t, double goal) {
    Line(what, t.wall, goal, copy);
    Line("  the same, processor time of the process", t.cpu, goal, copy);
  };
  panel.ShowPage("MainPage");  // warm up: pictures loaded, rows drawn once
  lines("main page shown (500 source rows, 200 jobs)", Measure(11, [&] { panel.ShowPage("MainPage"); }), 30);
  // The first showing draws every visible row (nothing kept yet).
  lines("main page shown, rows not drawn before", Measure(5, [&] {
          panel.sourceColumn().ForgetRowPictures();
          panel.jobColumn().ForgetRowPictures();
          panel.ShowPage("MainPage");
        }),
        30);
  // A finger scrolls each column: one frame per move (the column redrawn and presented).
  // Back and forth over four rows: the rows' pictures are kept.
  auto scrollFrames = [&](int x, int y) {
    window.InjectDown(x, y, t += 1000);
    window.AdvanceTo(t);
    int dy = 0, step = 12;
    const Timing ms = Measure(101, [&] {
      dy += step;
      if (dy > 400 || dy < 12) step = -step;
      window.InjectMove(x, y - dy, true, ++t);
      window.AdvanceTo(t);
    });
    window.InjectUp(x, y - dy, ++t);
    window.AdvanceTo(t);
    return ms;
  };
  // Fast scroll at the right edge: about one row never shown before comes in per frame.
  auto fastFrames = [&](int x, int y) {
    window.InjectDown(x, y, t += 1000);
    window.AdvanceTo(t);
    int dy = 0;
    const Timing ms = Measure(101, [&] {
      dy += 2;
      window.InjectMove(x, y + dy, true, ++t);
      window.AdvanceTo(t);
    });
    window.InjectUp(x, y + dy, ++t);
    window.AdvanceTo(t);
    return ms;
  };
  const SourceColumn& sc = panel.sourceColumn();
  lines("source column scroll frame (redraw and present)", scrollFrames(sc.x() + 200, sc.y() + 600), 4);
  uint64_t drawn = sc.rowCache().paints();
  lines("source column fast-scroll frame, new rows", fastFrames(sc.x() + sc.width() - 20, sc.y() + 100), 4);
  std::printf("  (%d rows drawn anew in 101 frames)\n", static_cast<int>(sc.rowCache().paints() - drawn));
  const BVpanel::Region& jr = panel.region(BVpanel::kRegionJobs);
  lines("job column scroll frame (redraw and present)", scrollFrames(jr.x + 200, jr.y + 600), 4);
  // Fast scroll is not offered in the queued list: the printed list holds the 200 jobs.
  panel.jobColumn().Command(OutQ::ID_JOBS_FILTER, OutQ::kPrinted);
  drawn = panel.jobColumn().rowCache().paints();
  lines("job column fast-scroll frame, new rows", fastFrames(jr.x + jr.w - 20, jr.y + 160), 4);
  std::printf("  (%d rows drawn anew in 101 frames)\n",
              static_cast<int>(panel.jobColumn().rowCache().paints() - drawn));
  // Three selected images dragged over the layout: one frame per move.
  panel.Execute(SourceQ::ID_SOURCEQ_SELECT_ALL, 0, 0);
  for (int i = 3; i < 500; ++i) {
    QueueListLock lock(sources.Recent());
    sources.Recent().Item(i)->selected = 0;
  }
  const int y = sc.y() + 50;
  window.InjectDown(sc.x() + 200, y, t += 1000);
  window.InjectMove(sc.x() + 170, y, true, ++t);
  window.InjectMove(sc.x() - 300, y, true, ++t);
  window.AdvanceTo(t);
  int dx = 0, step = 9;
  lines("drag frame, 3 images with drag image and shadow", Measure(101, [&] {
          dx += step;
          if (dx > 500 || dx < 9) step = -step;
          window.InjectMove(sc.x() - 300 - dx, y + dx / 3, true, ++t);
          window.AdvanceTo(t);
        }),
        8);
  window.InjectUp(sc.x() + 100, y, ++t);  // let go over the column: no drop
  window.AdvanceTo(t);
  panel.DestroyWindow();
}

}  // namespace

int main() {
  HVFbitmap* screen = HVFbitmap::Create(kW, kH);
  HVFbitmap* other = HVFbitmap::Create(kW, kH);
  std::mt19937 rng(1);
  uint32_t* p = screen->Pixels();
  for (int i = 0; i < kW * kH; ++i) p[i] = 0xFF000000u | (rng() & 0xFFFFFF);
  screen->Changed();

  double copy = MedianMs(30, [&] {
    std::memcpy(other->Pixels(), screen->Pixels(), static_cast<size_t>(kW) * kH * 4);
  });
  std::printf("%-46s %8.3f ms   (reference)\n", "full-screen 32-bit memcpy", copy);

  for (int sigma : {10, 5}) {
    char what[80];
    std::snprintf(what, sizeof what, "full-screen blur sigma %d, two row bands", sigma);
    Line(what, MedianMs(15, [&] { HVFdc::BlurColors(screen, 0, 0, 0, 0, sigma, true); }), 15, copy);
    std::snprintf(what, sizeof what, "full-screen blur sigma %d, two bands, cpu time", sigma);
    Line(what, MedianMs(15, [&] { HVFdc::BlurColors(screen, 0, 0, 0, 0, sigma, true); }, CLOCK_PROCESS_CPUTIME_ID),
         15, copy);
    std::snprintf(what, sizeof what, "full-screen blur sigma %d, one thread", sigma);
    Line(what, MedianMs(9, [&] { HVFdc::BlurColors(screen, 0, 0, 0, 0, sigma, false); }), 15, copy);
    std::snprintf(what, sizeof what, "full-screen blur sigma %d, one thread, cpu time", sigma);
    Line(what, MedianMs(9, [&] { HVFdc::BlurColors(screen, 0, 0, 0, 0, sigma, false); }, CLOCK_THREAD_CPUTIME_ID), 15,
         copy);
  }

  // Shadow of a message box (drawn once per dialog).
  HVFdc dc(other);
  Line("rect shadow 800 x 400, radius 10", MedianMs(15, [&] { dc.DrawRectShadow(560, 340, 800, 400, 10, 1, 255); }),
       15, copy);
  delete screen;
  delete other;

  // Page build and present, and one widget redrawn, with the default skin beside the program.
  // The benchmark sits in build/bench, the program and its skin in build/bin.
  std::string bin = platform::ProgramFolder() + "/../bin";
  if (!std::filesystem::exists(bin + "/Skins/Default/Fonts.txt")) {
    std::printf("page figures skipped: no default skin in %s\n", bin.c_str());
    return 0;
  }
  std::filesystem::current_path(bin);
  const char* argv[] = {"bench", "-no_logs"};
  platform::SetCommandLine(2, const_cast<char**>(argv));
  platform::WindowOptions o;
  o.headless = true;
  o.manualClock = true;
  {
  platform::WindowHeadless window(o);
  BenchPanel panel;
  BenchPage page;
  panel.SetScreen(1920, 1080, 24, 18);
  if (!panel.Start(&window)) return 1;
  Line("page build and present (111 widgets, 3 frames)", MedianMs(21, [&] { panel.ShowPage("Bench"); }), 8, copy);
  Line("page build and present, cpu time",
       MedianMs(21, [&] { panel.ShowPage("Bench"); }, CLOCK_THREAD_CPUTIME_ID), 8, copy);
  HVFwidget* w = panel.FindWidget(101);
  int n = 0;
  Line("one widget redrawn (button text) and presented",
       MedianMs(201, [&] { w->SetText("Job %d", ++n); }), 0.2, copy);
  HVFwidget* v = panel.FindWidget(120);
  Line("one value field redrawn and presented", MedianMs(201, [&] { v->SetText("%d mm", ++n); }), 0.2, copy);
  OverlayFigures(panel, window, copy);
  panel.DestroyWindow();
  }
  ColumnFigures(o, copy);
  return 0;
}
