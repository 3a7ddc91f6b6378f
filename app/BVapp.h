#pragma once
// The application object of Brevant: the one process-wide instance of HVFapp's derived
// class. It registers the application's log channels, messages and settings, runs the
// application until an end is requested and maps the end code to the exit code, and
// boots the server on its own thread, which then holds the printer link for the life of
// the process.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/AppChannelHost.h"
#include "app/AppObjects.h"
#include "channels/ControlChannel.h"
#include "channels/NetworkResponder.h"
#include "channels/PrinterStatusChannel.h"
#include "channels/StatusReporter.h"
#include "framework/core/HVFapp.h"
#include "framework/net/HVFsocket.h"
#include "receive/DataReceiver.h"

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
  double repeatWidth = 0;          // 49  image repeat width (mm, or inches with decimals)
  double repeatHeight = 0;         // 50  image repeat height
  int stepX = 0;                   // 51  image step X
  int stepY = 0;                   // 52  image step Y
  int tilingAcross = 0;            // 53
  int tilingDown = 0;              // 54
  uint8_t stepFractionX = 0;       // 55  "0", "1/2" .. "1/8", "Other"
  uint8_t stepFractionY = 0;       // 56
  char unitText[64] = {};          // 85  unit text of the image properties page
  char dataPortKey[64] = {};       // "Settings.Printer.DataPortKey": 44 hexadecimal digits
  uint8_t acceptAnyAnswer = 0;     // "Settings.DataPort.AcceptAnyAnswer": 1 lets RIPs skip the key
};

// Where Brevant listens and where it finds the printer, from the command line (read by
// Boot before the printer link starts; constant afterwards).
struct BVnetwork {
  std::string bindAddress;         // "-bind:ADDR": listeners' address; "" = every interface
  int dataPort = 9100;             // Brevant's listeners; "-ports:BASE" gives BASE, +1, +2
  int statusPort = 9101;           // TCP status port and UDP discovery
  int controlPort = 9102;
  int printerDataPort = 9100;      // the printer's ports; "-printer_ports:BASE" likewise
  int printerStatusPort = 9101;
  int printerControlPort = 9102;
  std::string webHost = "4.1.1.1"; // "-web:HOST[:PORT]": target of the web relay
  int webPort = 80;
  int httpPort = 80;               // "-http:PORT": Brevant's own web server
};

class BVapp : public HVFapp {
 public:
  static constexpr const char* kVersion = "2.24";
  static constexpr const char* kDefaultPrinterAddress = "4.1.1.1";
  static constexpr int kPrinterAddressLength = 15;
  static constexpr int kBrevantConfigSize = 256;
  static constexpr int kExtendedCommandsSize = 10;
  static constexpr int kUpdateRecordSize = 256;
  static constexpr int kPrinterNameOffset = 96;
  static constexpr int kLinkStateOffset = 128;
  static constexpr int kMaxMediaWidthOffset = 130;
  static constexpr int kMinMediaWidth = 500;
  static constexpr uint32_t kRetryPauseMs = 1000;   // after a connection that cannot be tried
  // Adapters of the data port on the embedded edition, the faster one first.
  static constexpr const char* kFastAdapter = "DataPort-10GbE";
  static constexpr const char* kSlowAdapter = "DataPort-1GbE";

  BVapp();
  ~BVapp() override;

  // Main thread: registers channels and messages, opens the log, starts the framework
  // (settings, Boot) and runs until an end is requested; returns the exit code.
  int Run() override;
  // Boot thread: version line, firmware commit, parameters, disk array, queues, switches,
  // then the printer link loop (returns only offline or once the run is ending).
  void Boot() override;
  void RegisterSettings() override;
  // Messages without buttons get "<Continue>"; every message is shown.
  bool FilterMessage(HVFmessage& record) override;

  // Exit code for the panel's end code: 0 -> 2, 3 and 7 -> 3, 5 -> 1, any other -> 0.
  static int MapEndCode(int panelCode);

  // The maintenance menu's "exit": asks the operator with the installed yes/no dialog
  // (HVFdialogs) and ends the run with code 4 on yes. Interface thread.
  void ConfirmExit();

  // The commands that make `ip` with the network mask `mask` the only IPv4 address of the
  // adapter `adapter` and bring its link up; none when the texts are no IPv4 address and
  // contiguous mask.
  static std::vector<std::string> AdapterCommands(const char* ip, const char* mask, const char* adapter);
  // Sets up the data-port adapter (kFastAdapter when it exists with IPv4 enabled, else
  // kSlowAdapter) with AdapterCommands, each run through `run` (its exit code back) and
  // written to "Network". False when the texts are refused or a command fails.
  using CommandRunner = std::function<int(const std::string& commandLine)>;
  static bool SetUpDataPort(const char* ip, const char* mask, const CommandRunner& run);

  // The 22 bytes of the data-port key setting; false when the setting is not 44
  // hexadecimal digits. Any thread.
  bool DataPortKey(uint8_t* key) const;
  // Copies of what the printer reported (any thread).
  void CopyBrevantConfig(uint8_t* out /* kBrevantConfigSize */) const;
  std::string ServerAddress() const;   // IP text at offset 0 of the configuration
  std::string PrinterName() const;
  std::string ExtendedCommands() const;

  // The process's objects below the interface (built once, by the first BVapp).
  static AppObjects& Objects();

  // Log channels "Brevant" (application events) and "Network" (network events).
  int brevantChannel = 0;
  int networkChannel = 0;

  // The print-mode table, the array, the queues and the print worker (Objects()).
  AppObjects& objects;
  // What the RIP channels below reach the application through (made before them).
  AppChannelHost channelHost;

  // Listeners and printer connections.
  DataReceiver dataReceiver;            // stores into the application's source queue and array
  StatusReporter statusReporter;
  ControlChannel controlChannel;
  PrinterStatusChannel statusChannel;   // the application's status channel (boot thread, status port)
  NetworkResponder responder;
  HVFsocket printerControl;             // the control link (boot thread only)
  int64_t perfFrequency = 0;            // counts per second of the performance counter

  // Process-wide state written here and read by the other subsystems.
  char printerAddress[32] = {};                      // at most 15 characters
  BVnetwork network;
  // infoMutex guards the next three: written by the boot thread, copied by readers.
  mutable std::mutex infoMutex;
  uint8_t brevantConfig[kBrevantConfigSize] = {};    // "XR_BREVANT_INFO" reply
  char extendedCommands[kExtendedCommandsSize] = {}; // "XR_EXTENDED_COMMANDS" reply
  char printerName[33] = {};                         // from the printer control link (32 bytes)
  std::atomic<uint8_t> printerLinkState{0};          // 0 while the link is down
  std::atomic<uint32_t> linkRounds{0};               // rounds of the printer link loop begun
  BVsettings settings;

 protected:
  void RegisterMessages();
  // Clears what the printer reports, before the storage and the printer link start.
  void ResetPrinterInfo();
  // Printer address from "-ip:" (at most 15 characters, up to a blank), else the default;
  // the listeners' and the printer's ports, the bind address and the web targets.
  void ReadSwitches();

  // --- the printer link loop (boot thread) ---
  void PrinterLink();
  // One round: status channel, requests 5, 6, 7, adapter, ports, web server, control
  // link. False when the loop ends (offline, or the run is ending).
  bool LinkRound();
  void LoadPrintModes();
  void LoadExtendedCommands();
  void LoadBrevantConfig();
  void SetUpAdapter();
  void OpenPorts();
  void ClosePorts();
  // Announces Brevant on the control link and takes update records until it ends.
  void HoldControlLink();
  void TakeUpdateRecord(const uint8_t* record);

  // --- hooks for parts that come later (each a no-op until then) ---
  // The panel's first page (the start page), shown while the printer link comes up;
  // nothing until the main panel exists.
  virtual void ShowStartPage();
  // The source-image queue and the job queue are loaded from the array.
  virtual void LoadQueues();
  // The web server for "/brevant/" on network.httpPort, relaying every other path to
  // network.webHost:network.webPort.
  virtual void StartWebServer();

 private:
  bool addressRefused_ = false;  // boot thread: the printer address was found unusable
};

// The process's application object.
inline BVapp* theBVapp() { return static_cast<BVapp*>(HVFapp::Get()); }
