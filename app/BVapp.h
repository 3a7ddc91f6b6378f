#pragma once
// The application object of Brevant: the one process-wide instance of HVFapp's derived
// class. It registers the application's log channels, messages and settings, runs the
// application until an end is requested and maps the end code to the exit code, and
// boots the server on its own thread.
#include <atomic>
#include <cstdint>

#include "framework/core/HVFapp.h"

// The application's settings and the working values shared between the panel pages,
// bound to parameters by BVapp::RegisterSettings (parameter id in the comment).
struct BVsettings {
  char layoutName[64] = {};        // 13  layout name field
  int copies = 1;                  // 28  copies of the layout being composed
  uint8_t jobListShown = 0;        // 2   queued / printed / archived / trashcan
  uint8_t jobListView = 0;         // 3   "Settings.OutQ.ViewMode"
  uint8_t sourceListShown = 0;     // 15  recent / archived / trashcan
  uint8_t sourceListView = 0;      // 16  "Settings.SourceQ.ViewMode"
  uint8_t panelChoice = 0;         // 39  option list held by the panel
  uint8_t layoutPrintMode = 0;     // 26  option list held by the panel
  uint8_t printDirection = 0;      // 27  option list held by the panel
  uint8_t layoutGrid = 0;          // 14  "Settings.Layout.Grid": grid lines on
  int mediaWidth = 0;              // 63  "Settings.Layout.MediaWidth", mm
  uint8_t layoutUnit = 1;          // 64  "Settings.Layout.Unit": 0 inches, 1 metric
  int gridXspacing = 10;           // 65  in the layout unit
  int gridYspacing = 10;           // 66
  int nestingXspacing = 10;        // 67
  int nestingYspacing = 10;        // 68
  int repeatWidth = 0;             // 49  image repeat width
  int repeatHeight = 0;            // 50  image repeat height
  int stepX = 0;                   // 51  image step X
  int stepY = 0;                   // 52  image step Y
  int tilingAcross = 0;            // 53
  int tilingDown = 0;              // 54
  uint8_t stepFractionX = 0;       // 55  "0", "1/2" .. "1/8", "Other"
  uint8_t stepFractionY = 0;       // 56
  char unitText[64] = {};          // 85  unit text of the image properties page
};

class BVapp : public HVFapp {
 public:
  static constexpr const char* kVersion = "2.24";
  static constexpr const char* kDefaultPrinterAddress = "4.1.1.1";
  static constexpr int kPrinterAddressLength = 15;
  static constexpr int kBrevantConfigSize = 256;
  static constexpr int kExtendedCommandsSize = 10;
  // Parameter ids of the settings table.
  enum SettingId {
    ID_JOB_LIST = 2, ID_JOB_VIEW = 3, ID_LAYOUT_NAME = 13, ID_LAYOUT_GRID = 14, ID_SOURCE_LIST = 15,
    ID_SOURCE_VIEW = 16, ID_PRINT_MODE = 26, ID_PRINT_DIRECTION = 27, ID_COPIES = 28, ID_PANEL_CHOICE = 39,
    ID_REPEAT_WIDTH = 49, ID_REPEAT_HEIGHT = 50, ID_STEP_X = 51, ID_STEP_Y = 52, ID_TILING_ACROSS = 53,
    ID_TILING_DOWN = 54, ID_STEP_FRACTION_X = 55, ID_STEP_FRACTION_Y = 56, ID_MEDIA_WIDTH = 63,
    ID_LAYOUT_UNIT = 64, ID_GRID_X = 65, ID_GRID_Y = 66, ID_NESTING_X = 67, ID_NESTING_Y = 68, ID_UNIT_TEXT = 85,
  };

  BVapp();

  // Main thread: registers channels and messages, opens the log, starts the framework
  // (settings, Boot) and runs until an end is requested; returns the exit code.
  int Run() override;
  // Boot thread: version line, firmware commit, parameters, printer address.
  void Boot() override;
  void RegisterSettings() override;
  // Messages without buttons get "<Continue>"; every message is shown.
  bool FilterMessage(HVFmessage& record) override;

  // Exit code for the panel's end code: 0 -> 2, 3 and 7 -> 3, 5 -> 1, any other -> 0.
  static int MapEndCode(int panelCode);

  // Log channels "Brevant" (application events) and "Network" (network events).
  int brevantChannel = 0;
  int networkChannel = 0;

  // Process-wide state written here and read by the other subsystems.
  char printerAddress[32] = {};                      // at most 15 characters
  uint8_t brevantConfig[kBrevantConfigSize] = {};    // "XR_BREVANT_INFO" reply
  char extendedCommands[kExtendedCommandsSize] = {}; // "XR_EXTENDED_COMMANDS" reply
  char printerName[32] = {};                         // from the printer control link
  std::atomic<uint8_t> printerLinkState{0};          // 0 while the link is down
  BVsettings settings;

 protected:
  void RegisterMessages();
  // Clears what the printer reports, before the storage and the printer link start.
  void ResetPrinterInfo();
  // Printer address from "-ip:" (at most 15 characters, up to a blank), else the default.
  void ReadPrinterAddress();
};

// The process's application object.
inline BVapp* theBVapp() { return static_cast<BVapp*>(HVFapp::Get()); }
