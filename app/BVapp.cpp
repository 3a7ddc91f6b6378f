#include "app/BVapp.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "framework/system/HVFfbwf.h"

namespace {

const char* const kJobLists[] = {"<Queued>", "<Printed>", "<Archived>", "<Trashcan>", nullptr};
const char* const kSourceLists[] = {"<Recent>", "<Archived>", "<Trashcan>", nullptr};
const char* const kViewModes[] = {"<Large icons>", "<Small icons>", "<List>", nullptr};
const char* const kUnits[] = {"inch", "cm", "mm", nullptr};
const char* const kStepFractions[] = {"0", "1/2", "1/3", "1/4", "1/5", "1/6", "1/7", "1/8", "Other", nullptr};
// The panel sets the option lists of parameters 39, 26 and 27 (HVFparm::SetOptions) once
// it knows them; their range follows the list.
const char* const kPanelOptions[] = {nullptr};

}  // namespace

BVapp::BVapp() { std::strcpy(printerAddress, kDefaultPrinterAddress); }

int BVapp::MapEndCode(int panelCode) {
  switch (panelCode) {
    case 0: return 2;
    case 3:
    case 7: return 3;
    case 5: return 1;
    default: return 0;  // 4: the operator's exit
  }
}

bool BVapp::FilterMessage(HVFmessage& record) {
  if (record.flags == 0) record.flags = HVF_MSG_CONTINUE;
  return true;
}

void BVapp::RegisterMessages() {
  AddMessage(243, "<Can't open data port>", 32);
  AddMessage(244, "<Can't open status port>", 32);
  AddMessage(244, 2, "<Can't open status port> (UDP)", 32);
  AddMessage(245, "<Can't open control port>", 32);
  AddMessage(246, "<Can't open HTTP port>", 32);
  AddMessage(301, "<RAID0 critical failure>", 1056);
  AddMessage(310, "<RAID4 critical failure>", 1056);
  AddMessage(311, "<Disk #$1 failure>\n<Replace disk as soon as possible>", 32);
}

int BVapp::Run() {
  brevantChannel = theLog().AddChannel("Brevant");
  networkChannel = theLog().AddChannel("Network");
  RegisterMessages();

  // The run loop stands in for the main panel: it opens the log as the panel does when
  // its window exists, starts the framework (settings, then Boot on its thread) and runs
  // until an end is requested (the operator's exit, SIGTERM or SIGINT: code 4).
  // A fresh program folder has no "Logs" yet; without it every line would stay in memory.
  platform::MakeDirs(theLog().folder());
  theLog().Clean(false);
  if (!platform::HasSwitch("-no_logs")) theLog().Open(false);
  StartFramework();
  int panelCode = WaitForEnd();
  theLog().Write(brevantChannel, "Application end (code %d)", panelCode);
  return MapEndCode(panelCode);
}

void BVapp::ResetPrinterInfo() { std::memset(brevantConfig, 0, sizeof brevantConfig); }

void BVapp::ReadPrinterAddress() {
  std::string address = kDefaultPrinterAddress;
  if (platform::HasSwitch("-ip:")) address = platform::SwitchValue("-ip:", kPrinterAddressLength);
  std::memset(printerAddress, 0, sizeof printerAddress);
  std::memcpy(printerAddress, address.data(), std::min<size_t>(address.size(), kPrinterAddressLength));
}

void BVapp::Boot() {
  theLog().Write(brevantChannel, "Booting Version %s", kVersion);
  HVFfbwf::CommitFolder("\\Firmware");
  HVFparm::Load();
  // The disk array and the queues start here, between the parameters and the printer
  // address; the printer link loop follows the address.
  ResetPrinterInfo();
  ReadPrinterAddress();
}

void BVapp::RegisterSettings() {
  BVsettings& s = settings;
  // Working values (no name) are reachable by id only and never saved. The parameters live
  // for the whole process.
  new HVFparm("", "", s.layoutName, ID_LAYOUT_NAME, "%s");
  new HVFparm("", 1, 1, 5000, &s.copies, ID_COPIES);
  new HVFparm("", 0, 0, 0, &s.jobListShown, ID_JOB_LIST, kJobLists);
  new HVFparm("Settings.OutQ.ViewMode", 0, 0, 0, &s.jobListView, ID_JOB_VIEW, kViewModes);
  new HVFparm("", 0, 0, 0, &s.sourceListShown, ID_SOURCE_LIST, kSourceLists);
  new HVFparm("Settings.SourceQ.ViewMode", 0, 0, 0, &s.sourceListView, ID_SOURCE_VIEW, kViewModes);
  new HVFparm("", 0, 0, 0, &s.panelChoice, ID_PANEL_CHOICE, kPanelOptions);
  new HVFparm("", 0, 0, 0, &s.layoutPrintMode, ID_PRINT_MODE, kPanelOptions);
  new HVFparm("", 0, 0, 0, &s.printDirection, ID_PRINT_DIRECTION, kPanelOptions);
  new HVFparm("Settings.Layout.Grid", 0, 0, 1, &s.layoutGrid, ID_LAYOUT_GRID);
  // The range of the media width is reset from the printer's configuration.
  new HVFparm("Settings.Layout.MediaWidth", 10, 0, 1800, &s.mediaWidth, ID_MEDIA_WIDTH);
  // Inches and centimetres only, although the list names three units.
  new HVFparm("Settings.Layout.Unit", 0, 1, 1, &s.layoutUnit, ID_LAYOUT_UNIT, kUnits);
  new HVFparm("Settings.Grid.Xspacing", 0, 10, 3200, &s.gridXspacing, ID_GRID_X);
  new HVFparm("Settings.Grid.Yspacing", 0, 10, 3200, &s.gridYspacing, ID_GRID_Y);
  new HVFparm("Settings.Nesting.Xspacing", 0, 10, 3200, &s.nestingXspacing, ID_NESTING_X);
  new HVFparm("Settings.Nesting.Yspacing", 0, 10, 3200, &s.nestingYspacing, ID_NESTING_Y);
  new HVFparm("", 0, 0, 3200, &s.repeatWidth, ID_REPEAT_WIDTH);
  new HVFparm("", 0, 0, 10000000, &s.repeatHeight, ID_REPEAT_HEIGHT);
  new HVFparm("", 0, 0, 10000, &s.stepX, ID_STEP_X);
  new HVFparm("", 0, 0, 10000, &s.stepY, ID_STEP_Y);
  new HVFparm("", 0, 0, 100, &s.tilingAcross, ID_TILING_ACROSS);
  new HVFparm("", 0, 0, 10000000, &s.tilingDown, ID_TILING_DOWN);
  new HVFparm("", 0, 0, 0, &s.stepFractionX, ID_STEP_FRACTION_X, kStepFractions);
  new HVFparm("", 0, 0, 0, &s.stepFractionY, ID_STEP_FRACTION_Y, kStepFractions);
  new HVFparm("", "", s.unitText, ID_UNIT_TEXT, "%s");
}
