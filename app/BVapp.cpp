#include "app/BVapp.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/AppArrayHost.h"
#include "app/AppChannelHost.h"
#include "app/AppOperatorHost.h"
#include "channels/DataPortFormat.h"
#include "framework/core/HVFdialogs.h"
#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "framework/platform/Sockets.h"
#include "framework/platform/Time.h"
#include "framework/system/HVFcrash.h"
#include "framework/system/HVFfbwf.h"
#include "framework/system/HVFsys.h"
#include "framework/web/HVFhttp.h"
#include "operator/BVpanel.h"
#include "operator/HttpPageSources.h"
#include "print/OneImageJob.h"
#include "queues/OutQ.h"
#include "queues/ParameterIds.h"
#include "queues/QueueListSaver.h"
#include "queues/SourceQ.h"
#include "storage/DiskArray.h"
#include "storage/PanelCommands.h"
#include "storage/PrintModeTable.h"

namespace {

const char* const kJobLists[] = {"<Queued>", "<Printed>", "<Archived>", "<Trashcan>", nullptr};
const char* const kSourceLists[] = {"<Recent>", "<Archived>", "<Trashcan>", nullptr};
const char* const kViewModes[] = {"<Large icons>", "<Small icons>", "<List>", nullptr};
const char* const kUnits[] = {"inch", "cm", "mm", nullptr};
const char* const kStepFractions[] = {"0", "1/2", "1/3", "1/4", "1/5", "1/6", "1/7", "1/8", "Other", nullptr};
// The panel sets the option lists of parameters 39, 26 and 27 (HVFparm::SetOptions) once
// it knows them; their range follows the list.
const char* const kPanelOptions[] = {nullptr};
// Characters the data-port key refuses: everything but hexadecimal digits.
const char* const kKeyRefused = " !\"#$%&'()*+,-./:;<=>?@GHIJKLMNOPQRSTUVWXYZ[\\]^_`ghijklmnopqrstuvwxyz{|}~";

// A whole number in lo..hi; false for anything else.
bool ParseNumber(const std::string& text, int lo, int hi, int& out) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  int v = std::atoi(text.c_str());
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

bool IsIPv4(const std::string& text) {
  uint8_t ip[4];
  return !text.empty() && platform::ParseIPv4(text.c_str(), ip);
}

// Prefix length of a dotted network mask; -1 when the text is no contiguous mask.
int MaskPrefix(const char* text) {
  uint8_t m[4];
  if (!*text || !platform::ParseIPv4(text, m)) return -1;
  uint32_t bits = uint32_t{m[0]} << 24 | uint32_t{m[1]} << 16 | uint32_t{m[2]} << 8 | m[3];
  int prefix = 0;
  while (prefix < 32 && (bits & (0x80000000u >> prefix))) ++prefix;
  if (prefix < 32 && (bits << prefix) != 0) return -1;
  return prefix;
}

}  // namespace

// --- the object graph ---

namespace {

// What the queues reach outside themselves: the array, the application's dialogs, and
// the application object for panel commands and operator messages.
QueueContext MakeQueueContext(DiskArray& array, HVFdialogs& dialogs) {
  QueueContext context{array};
  context.dialogs = &dialogs;
  context.postCommand = [](uint32_t command) {
    if (HVFapp* app = theApp()) app->PostCommand(command, 0);
  };
  context.raiseMessage = [](int code) {
    if (HVFapp* app = theApp()) app->RaiseMessage(code);
  };
  return context;
}

}  // namespace

AppObjects::AppObjects()
    : array(arrayHost),
      sources(MakeQueueContext(array, dialogs)),
      jobs(MakeQueueContext(array, dialogs), jobControl),
      printWorker(PrintContext{printHost, jobs, array, printModes, sources.Receiving()}) {
  // A rebuild of the array saves the queue lists at the end of each pass.
  arrayHost.SetQueueListSaver(QueueListSaver(sources, jobs));
  // A job whose layout names an image that is gone is filed as incomplete at the load.
  OneImageJob::InstallLayoutCheck(jobs, array);
  // The web pages show this array; they list the queues once these are loaded (LoadQueues).
  HttpPageSources pages;
  pages.array = &array;
  pages.jobArray = &array;
  pages.printModes = &printModes;
  pages.sourceReceiving = &sources.Receiving();
  HttpPageSources::Use(pages);
}

AppObjects& BVapp::Objects() {
  // Made during static initialisation (with the application object) and never destroyed.
  static AppObjects* objects = new AppObjects();
  return *objects;
}

BVapp::BVapp()
    : objects(Objects()),
      channelHost(*this),
      dataReceiver(objects.sources, objects.array, objects.printModes),
      statusReporter(channelHost),
      controlChannel(channelHost),
      responder(channelHost),
      perfFrequency(platform::PerfFrequency()) {
  std::strcpy(printerAddress, kDefaultPrinterAddress);
  // Known from the start, so that lines of any thread land on them (Run registers them
  // again, which keeps their numbers).
  brevantChannel = theLog().AddChannel("Brevant");
  networkChannel = theLog().AddChannel("Network");
}

// The listeners' own destructors close them, before the host they were given goes.
BVapp::~BVapp() = default;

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

void BVapp::ConfirmExit() {
  // Without the panel's dialogs installed nothing can be asked, and the answer is no.
  HVFdialogs* dialogs = HVFdialogs::Installed();
  if (!dialogs) {
    theLog().Write(brevantChannel, "Exit not confirmed: no dialog to ask with");
    return;
  }
  if (dialogs->AskYesNo("Do you really want to exit from the application?")) RequestEnd(4);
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
  // A fault from here on is reported: log, stack, the restart screen (exit code 3).
  HVFcrash::Install(true, nullptr);
  brevantChannel = theLog().AddChannel("Brevant");
  networkChannel = theLog().AddChannel("Network");
  RegisterMessages();

  // The main panel: it creates its window (headless with "-headless" or without a
  // display), cleans and opens the log, starts the framework (settings, then Boot on its
  // thread), installs its poster and runs the loop until the operator's exit, a stored
  // update (5) or an end asked for by a signal (4). An end asked for on another thread
  // reaches the loop through the panel's half-second tick, never by a call into the
  // window from that thread: the window may be going away at that moment.
  // A fresh program folder has no "Logs" yet; without it every line would stay in memory.
  platform::MakeDirs(theLog().folder());
  AppOperatorHost host(*this);
  OperatorContext context{host,           objects.sources,    objects.jobs, objects.array, objects.printWorker,
                          objects.printModes, &objects.dialogs};
  // Maintenance threads may end after the panel: they post through the application.
  context.postCommand = [](uint32_t command) {
    if (HVFapp* app = theApp()) app->PostCommand(command, 0);
  };
  auto panel = std::make_unique<BVpanel>(context);
  panel->SetScreen(1920, 1080, 24, 18);
  panel->swipeToLog = false;
  if (platform::HasSwitch("simulator")) panel->ShowCursorAlways();
  int panelCode = panel->Run();
  panel.reset();
  // Other threads (the boot thread's link loop) see the end from now on.
  HVFapp::RequestEnd(panelCode);
  theLog().Write(brevantChannel, "Application end (code %d)", panelCode);
  return MapEndCode(panelCode);
}

// --- what the printer reported ---

void BVapp::ResetPrinterInfo() {
  std::lock_guard<std::mutex> lk(infoMutex);
  std::memset(brevantConfig, 0, sizeof brevantConfig);
}

void BVapp::CopyBrevantConfig(uint8_t* out) const {
  std::lock_guard<std::mutex> lk(infoMutex);
  std::memcpy(out, brevantConfig, sizeof brevantConfig);
}

std::string BVapp::ServerAddress() const {
  std::lock_guard<std::mutex> lk(infoMutex);
  const char* text = reinterpret_cast<const char*>(brevantConfig);
  return std::string(text, strnlen(text, 32));
}

std::string BVapp::PrinterName() const {
  std::lock_guard<std::mutex> lk(infoMutex);
  return printerName;
}

std::string BVapp::ExtendedCommands() const {
  std::lock_guard<std::mutex> lk(infoMutex);
  return std::string(extendedCommands, strnlen(extendedCommands, sizeof extendedCommands));
}

bool BVapp::DataPortKey(uint8_t* key) const {
  HVFparm* p = HVFparm::ByName(dataport::kKeySetting);
  const char* text = p->IsDummy() ? dataport::kDefaultKeyHex : p->text();
  return dataport::ParseKey(std::string_view(text, strnlen(text, HVFparm::kTextSize)), key);
}

// --- switches ---

void BVapp::ReadSwitches() {
  std::string address = kDefaultPrinterAddress;
  if (platform::HasSwitch("-ip:")) address = platform::SwitchValue("-ip:", kPrinterAddressLength);
  std::memset(printerAddress, 0, sizeof printerAddress);
  std::memcpy(printerAddress, address.data(), std::min<size_t>(address.size(), kPrinterAddressLength));

  BVnetwork n;
  int value = 0;
  auto bad = [this](const char* sw, const std::string& text) {
    theLog().Write(brevantChannel, "Switch %s%s ignored", sw, text.c_str());
  };
  if (platform::HasSwitch("-bind:")) {
    std::string text = platform::SwitchValue("-bind:", 15);
    if (IsIPv4(text)) n.bindAddress = text;
    else bad("-bind:", text);
  }
  if (platform::HasSwitch("-ports:")) {
    std::string text = platform::SwitchValue("-ports:", 5);
    if (ParseNumber(text, 0, 65533, value)) {
      // Base 0: every listener on a port the system chooses (tests read them back).
      n.dataPort = value;
      n.statusPort = value ? value + 1 : 0;
      n.controlPort = value ? value + 2 : 0;
    } else {
      bad("-ports:", text);
    }
  }
  if (platform::HasSwitch("-printer_ports:")) {
    std::string text = platform::SwitchValue("-printer_ports:", 5);
    if (ParseNumber(text, 1, 65533, value)) {
      n.printerDataPort = value;
      n.printerStatusPort = value + 1;
      n.printerControlPort = value + 2;
    } else {
      bad("-printer_ports:", text);
    }
  }
  if (platform::HasSwitch("-web:")) {
    std::string text = platform::SwitchValue("-web:", 21);
    size_t colon = text.find(':');
    std::string host = text.substr(0, colon);
    int port = 80;
    bool ok = IsIPv4(host) && (colon == std::string::npos || ParseNumber(text.substr(colon + 1), 1, 65535, port));
    if (ok) {
      n.webHost = host;
      n.webPort = port;
    } else {
      bad("-web:", text);
    }
  }
  if (platform::HasSwitch("-http:")) {
    std::string text = platform::SwitchValue("-http:", 5);
    if (ParseNumber(text, 0, 65535, value)) n.httpPort = value;
    else bad("-http:", text);
  }
  network = n;
  HVFsocket::SetDefaultBindAddress(network.bindAddress.c_str());
}

// --- boot ---

void BVapp::ShowStartPage() {}

void BVapp::LoadQueues() {
  SourceQ& sources = objects.sources;
  OutQ& jobs = objects.jobs;
  sources.Load();
  jobs.Load();
  // The web pages list the loaded queues from now on.
  HttpPageSources::Use(HttpPageSources::Of(objects.array, sources, jobs, &objects.printModes));
}

void BVapp::StartWebServer() {
  // Started again at every round of the link loop: a server that listens already stays.
  const char* bind = network.bindAddress.empty() ? nullptr : network.bindAddress.c_str();
  if (!HVFhttp::Start("/brevant/", network.httpPort, bind)) RaiseMessage(246);
  HVFhttp::SetForward("*", network.webHost.c_str(), network.webPort);
}

void BVapp::Boot() {
  theLog().Write(brevantChannel, "Booting Version %s", kVersion);
  HVFfbwf::CommitFolder("\\Firmware");
  HVFparm::Load();
  // A rebuild started by the array saves the queue lists at the end of each pass.
  objects.array.Start();
  ResetPrinterInfo();
  ShowStartPage();
  LoadQueues();
  ReadSwitches();
  PrinterLink();
}

void BVapp::PrinterLink() {
  while (LinkRound()) {
  }
}

bool BVapp::LinkRound() {
  if (EndRequested()) return false;
  linkRounds.fetch_add(1, std::memory_order_acq_rel);
  // The status channel, or the reply files.
  if (platform::HasSwitch("-no_printer") || statusChannel.IsOffline()) {
    statusChannel.SetOffline();
  } else if (!statusChannel.ConnectLocked("PrinterStatus", printerAddress, network.printerStatusPort, 0, false)) {
    // Only an address that no attempt can reach fails here: retrying at once would spin
    // (and fill the log), so the loop pauses and says so once.
    if (!addressRefused_) theLog().Write(networkChannel, "Printer address %s cannot be connected", printerAddress);
    addressRefused_ = true;
    platform::SleepMs(kRetryPauseMs);
    return true;
  }
  // What the printer knows.
  LoadPrintModes();
  LoadExtendedCommands();
  LoadBrevantConfig();
  // The data-port adapter (embedded edition).
  SetUpAdapter();
  // The ports and the web server.
  OpenPorts();
  StartWebServer();
  // Offline: the ports stay open and the boot thread ends.
  if (statusChannel.IsOffline()) return false;
  // The control link, held until it ends.
  if (EndRequested()) return false;
  if (!printerControl.Connect("PrinterControl", printerAddress, network.printerControlPort, 0, true)) {
    platform::SleepMs(kRetryPauseMs);
    ClosePorts();
    return true;
  }
  HoldControlLink();
  printerLinkState.store(0, std::memory_order_release);
  ClosePorts();
  return true;
}

void BVapp::LoadPrintModes() {
  int length = 0;
  std::unique_ptr<uint8_t[]> reply = statusChannel.Request(PrinterStatusChannel::XR_PRINTMODE_LIST, length);
  if (!reply) return;
  std::shared_ptr<PrintModeTable::Entries> table = PrintModeTable::FromReply(reply.get(), static_cast<size_t>(length));
  theLog().Write(brevantChannel, "List of printing modes:");
  for (PrintModeEntry& e : *table) {
    if (e.letter == 0) break;
    // A mode whose name has "s" as its second character carries a lower-case letter.
    if (e.name[1] == 's') e.letter = static_cast<char>(std::tolower(static_cast<unsigned char>(e.letter)));
    theLog().Write(brevantChannel, "- %.39s", e.name);
  }
  objects.printModes.Replace(std::move(table));
}

void BVapp::LoadExtendedCommands() {
  int length = 0;
  std::unique_ptr<uint8_t[]> reply = statusChannel.Request(PrinterStatusChannel::XR_EXTENDED_COMMANDS, length);
  if (!reply) return;
  std::lock_guard<std::mutex> lk(infoMutex);
  std::memset(extendedCommands, 0, sizeof extendedCommands);
  std::memcpy(extendedCommands, reply.get(), std::min<size_t>(static_cast<size_t>(length), sizeof extendedCommands));
}

void BVapp::LoadBrevantConfig() {
  int length = 0;
  std::unique_ptr<uint8_t[]> reply = statusChannel.Request(PrinterStatusChannel::XR_BREVANT_INFO, length);
  if (!reply) return;
  int maxWidth = 0;
  {
    std::lock_guard<std::mutex> lk(infoMutex);
    // A shorter reply leaves no bytes of the previous configuration behind it.
    std::memset(brevantConfig, 0, sizeof brevantConfig);
    std::memcpy(brevantConfig, reply.get(), std::min<size_t>(static_cast<size_t>(length), sizeof brevantConfig));
    maxWidth = brevantConfig[kMaxMediaWidthOffset] | brevantConfig[kMaxMediaWidthOffset + 1] << 8;
  }
  HVFparm* width = HVFparm::ById(kParmMediaWidth);
  width->SetRange(kMinMediaWidth, maxWidth);
  if (width->Value() == 0) width->Set(maxWidth);
  PostCommand(kPanelPrinterInfo, 0);
}

std::vector<std::string> BVapp::AdapterCommands(const char* ip, const char* mask, const char* adapter) {
  // Both texts come from the printer and end up on a command line: only a well-formed
  // address and a contiguous mask are taken, and the command is built from their numbers.
  uint8_t address[4];
  int prefix = MaskPrefix(mask);
  if (!*ip || !platform::ParseIPv4(ip, address) || prefix < 0) return {};
  // The adapter keeps no address from before (a set address replaces them all), and it
  // may never have been brought up: its link comes up last.
  char add[160];
  std::snprintf(add, sizeof add, "ip address add %s/%d brd + dev %s", platform::FormatIPv4(address).c_str(), prefix,
                adapter);
  return {std::string("ip -4 address flush dev ") + adapter, add, std::string("ip link set dev ") + adapter + " up"};
}

bool BVapp::SetUpDataPort(const char* ip, const char* mask, const CommandRunner& run) {
  const int channel = theLog().AddChannel("Network");
  std::wstring found;
  HVFsys::AdapterId(kFastAdapter, &found);
  std::vector<std::string> commands = AdapterCommands(ip, mask, found.empty() ? kSlowAdapter : kFastAdapter);
  if (commands.empty()) {
    theLog().Write(channel, "Adapter not set: %.31s/%.31s is no address and mask", ip, mask);
    return false;
  }
  for (const std::string& command : commands) {
    int rc = run(command);
    theLog().Write(channel, "%s", command.c_str());
    if (rc != 0) {
      theLog().Write(channel, "Adapter set-up failed (%d)", rc);
      return false;
    }
  }
  return true;
}

void BVapp::SetUpAdapter() {
  if (!HVFsys::IsEmbedded()) return;
  char ip[32], mask[32];
  {
    std::lock_guard<std::mutex> lk(infoMutex);
    std::memcpy(ip, brevantConfig, 32);
    std::memcpy(mask, brevantConfig + 32, 32);
  }
  ip[31] = mask[31] = 0;
  if (!ip[0] || !mask[0]) return;
  SetUpDataPort(ip, mask, [](const std::string& command) { return HVFsys::Exec(command.c_str(), true); });
}

void BVapp::OpenPorts() {
  const BVnetwork& n = network;
  if (!controlChannel.Listen("BV-ControlPort", n.controlPort, false, true)) RaiseMessage(245, n.controlPort);
  if (!statusReporter.Listen("BV-StatusPort", n.statusPort, true, false)) RaiseMessage(244);
  if (!responder.OpenUDP("BV-Responder", n.statusPort, false)) RaiseMessage(244, 2);
  if (!dataReceiver.Listen("BV-DataPort", n.dataPort, true, true)) RaiseMessage(243);
}

void BVapp::ClosePorts() {
  controlChannel.Close();
  statusReporter.Close();
  dataReceiver.Close();
  printerControl.Close();
  responder.Close();
}

void BVapp::HoldControlLink() {
  uint8_t announce[32] = {};
  std::memcpy(announce, "bv_connect", 10);
  std::memcpy(announce + 16, kVersion, std::strlen(kVersion));
  if (printerControl.Send(announce, sizeof announce) != static_cast<int>(sizeof announce)) return;
  uint8_t record[kUpdateRecordSize];
  while (printerControl.Receive(record, kUpdateRecordSize, true) == kUpdateRecordSize) TakeUpdateRecord(record);
}

void BVapp::TakeUpdateRecord(const uint8_t* record) {
  theLog().Write(networkChannel, "Brevant data update");
  printerLinkState.store(record[kLinkStateOffset], std::memory_order_release);
  const char* name = reinterpret_cast<const char*>(record + kPrinterNameOffset);
  bool changed = false;
  {
    std::lock_guard<std::mutex> lk(infoMutex);
    if (std::strncmp(name, printerName, 32) != 0) {
      std::memset(printerName, 0, sizeof printerName);
      std::memcpy(printerName, name, strnlen(name, 32));
      changed = true;
    }
  }
  if (changed) PostCommand(kPanelPrinterInfo, 0);
}

void BVapp::RegisterSettings() {
  BVsettings& s = settings;
  // Working values (no name) are reachable by id only and never saved. The parameters live
  // for the whole process.
  new HVFparm("", "", s.layoutName, kParmLayoutName, "%s");
  new HVFparm("", 1, 1, 5000, &s.copies, kParmCopies);
  new HVFparm("", 0, 0, 0, &s.jobListShown, kParmJobList, kJobLists);
  new HVFparm("Settings.OutQ.ViewMode", 0, 0, 0, &s.jobListView, kParmJobView, kViewModes);
  new HVFparm("", 0, 0, 0, &s.sourceListShown, kParmSourceList, kSourceLists);
  new HVFparm("Settings.SourceQ.ViewMode", 0, 0, 0, &s.sourceListView, kParmSourceView, kViewModes);
  new HVFparm("", 0, 0, 0, &s.panelChoice, kParmPanelChoice, kPanelOptions);
  new HVFparm("", 0, 0, 0, &s.layoutPrintMode, kParmPrintMode, kPanelOptions);
  new HVFparm("", 0, 0, 0, &s.printDirection, kParmDirection, kPanelOptions);
  new HVFparm("Settings.Layout.Grid", 0, 0, 1, &s.layoutGrid, kParmLayoutGrid);
  // The range of the media width is reset from the printer's configuration.
  new HVFparm("Settings.Layout.MediaWidth", 10, 0, 1800, &s.mediaWidth, kParmMediaWidth);
  // Inches and centimetres only, although the list names three units.
  new HVFparm("Settings.Layout.Unit", 0, 1, 1, &s.layoutUnit, kParmLayoutUnit, kUnits);
  new HVFparm("Settings.Grid.Xspacing", 0, 10, 3200, &s.gridXspacing, kParmGridX);
  new HVFparm("Settings.Grid.Yspacing", 0, 10, 3200, &s.gridYspacing, kParmGridY);
  new HVFparm("Settings.Nesting.Xspacing", 0, 10, 3200, &s.nestingXspacing, kParmNestingX);
  new HVFparm("Settings.Nesting.Yspacing", 0, 10, 3200, &s.nestingYspacing, kParmNestingY);
  new HVFparm("", 0, 0, 3200, &s.repeatWidth, kParmRepeatWidth);
  new HVFparm("", 0, 0, 10000000, &s.repeatHeight, kParmRepeatHeight);
  new HVFparm("", 0, 0, 10000, &s.stepX, kParmStepX);
  new HVFparm("", 0, 0, 10000, &s.stepY, kParmStepY);
  new HVFparm("", 0, 0, 100, &s.tilingAcross, kParmTilingAcross);
  new HVFparm("", 0, 0, 10000000, &s.tilingDown, kParmTilingDown);
  new HVFparm("", 0, 0, 0, &s.stepFractionX, kParmStepFractionX, kStepFractions);
  new HVFparm("", 0, 0, 0, &s.stepFractionY, kParmStepFractionY, kStepFractions);
  new HVFparm("", "", s.unitText, kParmUnitText, "%s");
  // The key shared with the printer for the data port's challenge; never logged.
  new HVFparm(dataport::kKeySetting, dataport::kDefaultKeyHex, s.dataPortKey, 0, "%s", kKeyRefused);
  // For RIPs that cannot answer the data port's challenge; off unless a technician sets it.
  new HVFparm("Settings.DataPort.AcceptAnyAnswer", 0, 0, 1, &s.acceptAnyAnswer);
}
