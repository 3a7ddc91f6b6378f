#pragma once
// ColumnTest: the main panel on a headless window with a manual clock, showing the main
// page over a started three-member array, with both queues, the layout editor's
// parameters and stored images to fill the columns. Touches go through a TouchDriver;
// questions are answered by AnsweringDialogs (installed for the queues and the panel).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/HVFparm.h"
#include "framework/platform/window/WindowHeadless.h"
#include "operator/BVpanel.h"
#include "operator/OperatorHost.h"
#include "print/PrintHost.h"
#include "print/PrintWorker.h"
#include "queues/OutQ.h"
#include "queues/OutQControl.h"
#include "queues/SourceQ.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"
#include "tests/support/AnsweringDialogs.h"
#include "tests/support/DefaultSkinTest.h"
#include "tests/support/QuietArrayHost.h"
#include "tests/support/TempDir.h"
#include "tests/support/TouchDriver.h"

class ColumnHost : public OperatorHost {
 public:
  bool EndRequested() override { return end.load(); }
  int WaitForEnd() override { return 0; }
  bool BootFinished() override { return true; }
  bool Offline() override { return false; }
  uint8_t LinkState() override { return 2; }
  uint32_t LinkRounds() override { return 1; }
  std::string PrinterAddress() override { return "127.0.0.2"; }
  std::string PrinterName() override { return "Line 4"; }
  std::string Version() override { return "2.24"; }
  std::string ExtendedCommands() override { return extended; }
  bool IsEmbedded() override { return true; }  // the skin beside the program only
  void ConfirmExit() override { ++exitAsked; }
  int exitAsked = 0;
  std::string extended = "XY";
  std::atomic<bool> end{false};  // the panel's loop ends at its next tick
};

class ColumnPrintHost : public PrintHost {
 public:
  std::string PrinterAddress() override { return "127.0.0.1"; }
  int PrinterDataPort() override { return 0; }
  int PrinterStatusPort() override { return 0; }
  bool NoPrinter() override { return true; }
  std::string ExtendedCommands() override { return ""; }
  void PostCommand(uint32_t) override {}
};

// The working values of the parameters the panel and the editor read.
struct ColumnParms {
  char layoutName[HVFparm::kTextSize] = {};
  uint8_t jobList = 0, jobView = 0, sourceList = 0, sourceView = 0, printMode = 0, direction = 0;
  int copies = 1, mediaWidth = 1000, nestX = 10, nestY = 10;
};

class ColumnTest : public DefaultSkinTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Stores a complete image (mode "Bquality", or "Cfast" with `letter` 'C') with a 100 x
  // 100 preview in colour `hue` (0..359) and appends its record to `into` (saved) when
  // given; returns its id.
  std::string StoreImage(const char* name, int width, int height, char letter = 'B', int hue = 200,
                         const char* profile = "Vinyl matt 720 dpi", QueueDb* into = nullptr);
  // Stores an image and adds it to recent.
  std::string AddRecent(const char* name, char letter = 'B', int hue = 200);
  // Queues a job record (no layout file) named `name` in `list` with `state`.
  void AddJobRecord(QueueDb& list, const char* name, uint8_t state, int copies = 1, int printed = 0,
                    int hue = 30, int32_t time = 1765000000, int32_t endTime = 0);
  // Makes the one-image job of a stored image in queued (a real layout file).
  void AddOneImageJob(const std::string& imageId);

  int Count(QueueDb& list);
  QueueRecord Record(QueueDb& list, int row);  // a copy of view row `row`
  // The panel's screen as a PNG under build/tests/screenshots.
  void Shot(const std::string& name);
  // Centre of view row `row` of the source column / the job column at x offset `dx` from
  // the column's left edge.
  int SourceRowY(int row);
  int JobRowY(int row);
  int SourceX(int dx) { return panel_->sourceColumn().x() + dx; }
  int JobX(int dx) { return panel_->region(BVpanel::kRegionJobs).x + dx; }
  // Redraws the main page as the tick does.
  void Refresh();

  std::unique_ptr<TempDir> tmp_;
  QuietArrayHost arrayHost_;
  std::unique_ptr<DiskArray> array_;
  PrintModeTable modes_;
  ColumnParms vars_;
  std::vector<std::unique_ptr<HVFparm>> parms_;
  AnsweringDialogs dialogs_;
  OutQControl control_;
  ColumnHost host_;
  ColumnPrintHost printHost_;
  std::unique_ptr<SourceQ> sources_;
  std::unique_ptr<OutQ> jobs_;
  std::unique_ptr<PrintWorker> worker_;
  std::unique_ptr<platform::WindowHeadless> window_;
  std::unique_ptr<BVpanel> panel_;
  std::unique_ptr<TouchDriver> touch_;
  uint64_t t_ = 0;  // the test's clock (ms)
  int stored_ = 0;
};
