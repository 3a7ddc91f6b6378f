// The boot sequence's printer link inside the test process: a BVapp boots against a
// scripted printer on loopback (or from reply files), and RIPs talk to its ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/BVapp.h"
#include "framework/core/HVFdialogs.h"
#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "framework/platform/Sockets.h"
#include "framework/platform/Time.h"
#include "framework/platform/Volumes.h"
#include "framework/system/HVFsys.h"
#include "print/PrintHost.h"
#include "queues/ParameterIds.h"
#include "storage/PrintModeTable.h"
#include "tests/channels/FakePrinter.h"
#include "tests/support/CommandLine.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/TempDir.h"

namespace {

// Records the operator messages the application raises.
class RecordingApp : public BVapp {
 public:
  // Each message is stored as code * 10 + the last digit of number1 before being passed on, so
  // Raised checks a code and variant as one number; code 244 with number1 2 is stored as 2442. The
  // mutex is needed because messages arrive from the boot thread while the test reads.
  bool FilterMessage(HVFmessage& m) override {
    std::lock_guard<std::mutex> lk(mutex);
    raised.push_back(m.code * 10 + m.number1 % 10);
    return BVapp::FilterMessage(m);
  }
  // A variant of 0 matches only messages whose number1 ends in 0.
  bool Raised(int code, int variant = 0) {
    std::lock_guard<std::mutex> lk(mutex);
    return std::find(raised.begin(), raised.end(), code * 10 + variant) != raised.end();
  }
  std::mutex mutex;
  std::vector<int> raised;  // code * 10 + variant
};

// Polls every 10 ms up to 2000 times, about 20 seconds, then checks once more so a condition that
// turns true at the very end still counts.
template <class Pred>
bool Eventually(Pred pred) {
  for (int i = 0; i < 2000; ++i) {
    if (pred()) return true;
    platform::SleepMs(10);
  }
  return pred();
}

// Lines written since `since` on `channel` that equal `text`.
int Count(uint32_t since, const char* channel, const std::string& text) {
  // Walks the log from since up to the current write count and counts entries whose text and
  // channel name both match exactly.
  int n = 0;
  for (uint32_t i = since; i != theLog().WriteCount(); ++i) {
    const HVFlog::Entry& e = theLog().EntryAt(i);
    if (text == e.text && std::strcmp(theLog().ChannelName(e.channel), channel) == 0) ++n;
  }
  return n;
}

class BootLink : public ::testing::Test {
 protected:
  // The working directory moves to the temporary folder and is restored in TearDown; since marks
  // the log so Count sees only this test's lines.
  void SetUp() override {
    HVFparm::Reset();
    HVFparm::EnableSaveThread(false);
    HVFparm::SetFolder(dir.path());
    platform::SetVolumeRoot(dir / "volumes");
    before_ = platform::WorkingDirectory();
    ASSERT_TRUE(platform::SetWorkingDirectory(dir.path()));
    since = theLog().WriteCount();
  }
  // RequestEnd(4) asks the application to stop. Online, the boot thread returns only after its
  // control link is gone, so the links are dropped every 20 ms until booted is set; offline tests
  // set booted themselves after Boot returns, which skips this loop.
  void TearDown() override {
    if (app) {
      app->RequestEnd(4);
      // The boot thread ends once its control link is gone.
      while (boot.joinable() && !booted.load()) {
        printer.DropLinks();
        platform::SleepMs(20);
      }
      if (boot.joinable()) boot.join();
      app.reset();
    }
    printer.Stop();
    // Clears the static settings, the default bind address and the switches so no test sees
    // another's.
    HVFparm::Reset();
    HVFsocket::SetDefaultBindAddress("");
    SetArgs({});
    platform::SetWorkingDirectory(before_);
  }
  // Boots on a thread of its own (online, the boot never returns by itself).
  void Start(std::vector<std::string> args) {
    // Settings are registered before Boot, which runs on its own thread; booted is set once it
    // returns.
    SetArgs(std::move(args));
    app = std::make_unique<RecordingApp>();
    app->RegisterSettings();
    boot = std::thread([this] {
      app->Boot();
      booted = true;
    });
  }
  std::vector<std::string> Online() {
    return {"-ip:127.0.0.2", "-printer_ports:" + std::to_string(printer.base), "-ports:0", "-bind:127.0.0.1", "-http:0"};
  }
  std::vector<int> Requests() {
    // Copies the request list under the fake printer's lock, since its thread appends to it.
    std::lock_guard<std::mutex> lk(printer.state->m);
    return printer.state->requests;
  }
  void WriteFile(const char* name, const std::vector<uint8_t>& body) {
    ASSERT_TRUE(platform::WriteFileAtomic(dir / name, body.data(), body.size()));
  }
  // Asks Brevant's status port one request as a RIP would; the reply body, or "none"
  // when the port did not answer.
  std::vector<uint8_t> AskStatus(int request) {
    // Sends one request byte, reads a two-byte little-endian length, then that many body bytes;
    // length bytes 0x40 and 0x00 give 64. Any failed connect, send or receive returns the single
    // byte 0xEE.
    HVFsocket rip;
    if (!rip.Connect("Rip", "127.0.0.1", app->statusReporter.LocalPort(), 5, false)) return {0xEE};
    uint8_t r = static_cast<uint8_t>(request);
    uint8_t len[2] = {};
    if (rip.Send(&r, 1) != 1 || rip.Receive(len, 2, true) != 2) return {0xEE};
    std::vector<uint8_t> body(static_cast<size_t>(len[0] | len[1] << 8));
    if (!body.empty() && rip.Receive(body.data(), static_cast<int>(body.size()), true) != static_cast<int>(body.size()))
      return {0xEE};
    return body;
  }
  // Sends a discovery request to Brevant's responder; the reply's address text.
  std::string Discover() {
    // Sends a "DODever"/"WhoRU" datagram from a loopback socket and waits up to 10 seconds; the
    // reply counts only if 64 bytes came back with the question "HereIM".
    platform::SocketHandle s = platform::CreateUdpSocket();
    platform::Endpoint at;
    platform::ParseIPv4("127.0.0.1", at.ip);
    platform::BindSocket(s, at);
    platform::SetRecvTimeoutMs(s, 10000);
    platform::Endpoint to = at;
    to.port = static_cast<uint16_t>(app->responder.LocalPort());
    DiscoveryDatagram d{};
    std::strcpy(d.signature, "DODever");
    std::strcpy(d.question, "WhoRU");
    platform::SendToSome(s, &d, sizeof d, to);
    DiscoveryDatagram reply{};
    long r = platform::RecvFromSome(s, &reply, sizeof reply, at);
    platform::CloseSocket(s);
    if (r != 64 || std::strcmp(reply.question, "HereIM") != 0) return "no reply";
    return reply.address;
  }

  TempDir dir;
  fake::Printer printer;
  std::unique_ptr<RecordingApp> app;
  std::thread boot;
  std::atomic<bool> booted{false};
  uint32_t since = 0;

 private:
  std::string before_;
};

TEST_F(BootLink, BootReadsThePrinterAndHoldsTheControlLink) {
  ASSERT_TRUE(printer.open());
  Start(Online());
  // The checks below wait for printerLinkState 2 before reading what the link delivered.
  ASSERT_TRUE(Eventually([&] { return app->printerLinkState.load() == 2; }));

  // The printer saw requests 5, 6 and 7, each once and in this order.
  EXPECT_EQ(Requests(), (std::vector<int>{5, 6, 7}));
  {
    std::lock_guard<std::mutex> lk(printer.state->m);
    EXPECT_EQ(printer.state->version, "2.24");
  }
  EXPECT_EQ(Count(since, "Brevant", "List of printing modes:"), 1);
  for (const char* line : {"- Mode A", "- Mode B", "- Ds draft"}) EXPECT_EQ(Count(since, "Brevant", line), 1) << line;
  // At least one update is logged; more can follow while the link stays up.
  EXPECT_GE(Count(since, "Network", "Brevant data update"), 1);
  // The table: the printer's modes, "Ds draft" with a lower-case letter, then the zero entry.
  PrintModeTable::Snapshot modes = app->objects.printModes.Get();
  // Four entries: three modes from the printer plus the zero entry at the end.
  ASSERT_EQ(modes->size(), 4u);
  EXPECT_EQ((*modes)[0].letter, 'A');
  EXPECT_EQ((*modes)[1].letter, 'B');
  EXPECT_EQ((*modes)[2].letter, 'd');
  EXPECT_EQ((*modes)[3].letter, 0);
  EXPECT_EQ(app->ExtendedCommands(), "UYO");
  EXPECT_EQ(app->ServerAddress(), "127.0.0.3");
  EXPECT_EQ(app->PrinterName(), "Fake printer");
  // The print engine finds the same printer through its host.
  PrintHost* print = &app->objects.printHost;
  EXPECT_EQ(print->PrinterAddress(), "127.0.0.2");
  EXPECT_EQ(print->PrinterDataPort(), printer.base);
  EXPECT_EQ(print->PrinterStatusPort(), printer.statusPort());
  EXPECT_EQ(print->ExtendedCommands(), "UYO");
  EXPECT_FALSE(print->NoPrinter());
  // The media width takes the printer's range; a stored 0 becomes the maximum.
  HVFparm* width = HVFparm::ById(kParmMediaWidth);
  EXPECT_EQ(width->min(), 500);
  EXPECT_EQ(width->max(), 1600);
  EXPECT_EQ(app->settings.mediaWidth, 1600);

  // Every port is open, on loopback only.
  EXPECT_TRUE(app->controlChannel.IsOpen());
  EXPECT_TRUE(app->statusReporter.IsOpen());
  EXPECT_TRUE(app->responder.IsOpen());
  EXPECT_TRUE(app->dataReceiver.IsOpen());
  // Either no message was raised at all, or none of them has code 243.
  EXPECT_TRUE(app->raised.empty() || !app->Raised(243));

  // RIPs: the printer's state 5 reads as ready, request 6 is Brevant's own, and the
  // discovery reply carries the configured address.
  std::vector<uint8_t> status = AskStatus(1);
  ASSERT_EQ(status.size(), 64u);
  EXPECT_EQ(status[0], 8);
  std::vector<uint8_t> letters = AskStatus(6);
  EXPECT_EQ(std::string(letters.begin(), letters.end()), "NUOCI");
  EXPECT_EQ(Discover(), "127.0.0.3");
}

TEST_F(BootLink, ControlLinkDropClosesThePortsAndTheLoopStartsAgain) {
  ASSERT_TRUE(printer.open());
  Start(Online());
  ASSERT_TRUE(Eventually([&] { return app->printerLinkState.load() == 2; }));
  EXPECT_EQ(Count(since, "BV-ControlPort", "Disconnected"), 0);
  // A reader's table outlives the reconnection that replaces it.
  PrintModeTable::Snapshot held = app->objects.printModes.Get();

  {
    // The name is changed under the printer's lock before the links drop, so the reconnection
    // reads the new name.
    std::lock_guard<std::mutex> lk(printer.state->m);
    printer.state->name = "Renamed printer";
  }
  printer.DropLinks();
  // Two links made and one open shows the old control link closed and a new one came up.
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> lk(printer.state->m);
    return printer.state->links == 2 && printer.state->openLinks == 1;
  }));
  ASSERT_TRUE(Eventually([&] { return app->PrinterName() == "Renamed printer"; }));
  // The second round of the link loop is the one now holding the link.
  EXPECT_EQ(app->linkRounds.load(), 2u);
  EXPECT_EQ(app->printerLinkState.load(), 2);
  // The requests were asked again, the listeners closed and opened again.
  EXPECT_EQ(Requests(), (std::vector<int>{5, 6, 7, 5, 6, 7}));
  // Each port logs one disconnect, and the data port waits for a connection twice, once per round.
  EXPECT_EQ(Count(since, "BV-ControlPort", "Disconnected"), 1);
  EXPECT_EQ(Count(since, "BV-DataPort", "Disconnected"), 1);
  EXPECT_EQ(Count(since, "BV-DataPort", "waiting connection..."), 2);
  EXPECT_TRUE(app->statusReporter.IsOpen());
  EXPECT_TRUE(app->responder.IsOpen());
  EXPECT_EQ(AskStatus(1).size(), 64u);
  // The table was replaced, yet the held snapshot still has its four entries with "Ds draft" at
  // index 2.
  EXPECT_NE(app->objects.printModes.Get(), held);
  ASSERT_EQ(held->size(), 4u);
  EXPECT_STREQ((*held)[2].name, "Ds draft");
}

TEST_F(BootLink, UnusablePrinterAddressPausesTheLoopAndIsLoggedOnce) {
  // The loop keeps running, at least two rounds, while the message is logged only once.
  Start({"-ip:printer.local", "-bind:127.0.0.1", "-ports:0", "-http:0"});
  ASSERT_TRUE(Eventually([&] { return app->linkRounds.load() >= 2; }));
  EXPECT_EQ(Count(since, "Network", "Printer address printer.local cannot be connected"), 1);
  EXPECT_FALSE(app->statusReporter.IsOpen());  // nothing opens without the printer
}

TEST_F(BootLink, TakenDataPortRaises243AndTheOtherPortsOpen) {
  // other listens on the data port at base, so the application's data listener cannot open there.
  int base = fake::FreePortBase("127.0.0.1");
  HVFsocket other;
  ASSERT_TRUE(other.Listen("Other", base, true, false, "127.0.0.1"));
  SetArgs({"-no_printer", "-bind:127.0.0.1", "-ports:" + std::to_string(base), "-http:0"});
  app = std::make_unique<RecordingApp>();
  app->RegisterSettings();
  // Offline, Boot returns once the ports are open, so no thread is started here.
  app->Boot();  // offline: returns once the ports are open
  booted = true;
  EXPECT_TRUE(app->Raised(243));
  EXPECT_FALSE(app->Raised(244));
  EXPECT_FALSE(app->Raised(244, 2));
  EXPECT_FALSE(app->Raised(245));
  EXPECT_FALSE(app->dataReceiver.IsOpen());
  EXPECT_TRUE(app->statusReporter.IsOpen());
  EXPECT_TRUE(app->controlChannel.IsOpen());
  EXPECT_TRUE(app->responder.IsOpen());
  // The status and control listeners still open at base + 1 and base + 2.
  EXPECT_EQ(app->statusReporter.LocalPort(), base + 1);
  EXPECT_EQ(app->controlChannel.LocalPort(), base + 2);
}

TEST_F(BootLink, NoPrinterAnswersFromReplyFiles) {
  std::vector<uint8_t> status(64, 0);
  status[0] = 5;
  WriteFile("XR_STATUS", status);
  WriteFile("XR_PRINTMODE_LIST", fake::ModeList({{'A', "Fine"}, {'B', "Bs quick"}, {'C', "Coarse"}}));
  WriteFile("XR_EXTENDED_COMMANDS", {'U', 'O'});
  WriteFile("XR_BREVANT_INFO", fake::BrevantInfo("127.0.0.9", "255.255.255.0", 0));
  SetArgs({"-ip:10.0.0.7 -no_printer", "-bind:127.0.0.1", "-ports:0", "-http:0"});
  app = std::make_unique<RecordingApp>();
  app->RegisterSettings();
  app->Boot();
  booted = true;

  EXPECT_STREQ(app->printerAddress, "10.0.0.7");
  EXPECT_TRUE(app->statusChannel.IsOffline());
  EXPECT_FALSE(app->printerControl.IsConnected());  // no control link offline
  EXPECT_EQ(app->printerLinkState.load(), 0);
  EXPECT_EQ(Count(since, "Brevant", "- Bs quick"), 1);
  // As with "Ds draft" online, this mode's letter comes out lower case.
  EXPECT_EQ(app->objects.printModes.Get()->at(1).letter, 'b');
  EXPECT_EQ(app->ExtendedCommands(), "UO");
  // A maximum of 0 gives the range 500..0, and the stored 0 stays.
  HVFparm* width = HVFparm::ById(kParmMediaWidth);
  EXPECT_EQ(width->min(), 500);
  EXPECT_EQ(width->max(), 0);
  EXPECT_EQ(app->settings.mediaWidth, 0);

  std::vector<uint8_t> reply = AskStatus(1);
  ASSERT_EQ(reply.size(), 64u);
  EXPECT_EQ(reply[0], 8);
  EXPECT_TRUE(AskStatus(2).empty());  // no "XR_INKCONFIG": an empty reply
  EXPECT_EQ(Discover(), "127.0.0.9");
  // Offline the control port answers 0 without a printer to relay to.
  HVFsocket rip;
  // Sends a 16-byte word and expects a single 0 byte back.
  ASSERT_TRUE(rip.Connect("Rip", "127.0.0.1", app->controlChannel.LocalPort(), 5, false));
  char word[16] = "local";
  ASSERT_EQ(rip.Send(word, 16), 16);
  uint8_t b = 0xEE;
  ASSERT_EQ(rip.Receive(&b, 1, true), 1);
  EXPECT_EQ(b, 0);
}

TEST_F(BootLink, SwitchesSetPortsBindAddressAndWebTarget) {
  struct Case {
    std::vector<std::string> args;
    BVnetwork expected;
  };
  BVnetwork defaults;
  BVnetwork shifted;
  // Every switch set to a non-default value, so each field shows whether its switch was read.
  shifted.bindAddress = "127.0.0.1";
  shifted.dataPort = 30000, shifted.statusPort = 30001, shifted.controlPort = 30002;
  shifted.printerDataPort = 31000, shifted.printerStatusPort = 31001, shifted.printerControlPort = 31002;
  shifted.webHost = "127.0.0.5", shifted.webPort = 8080, shifted.httpPort = 8081;
  BVnetwork hostOnly;
  hostOnly.webHost = "127.0.0.6";
  const Case cases[] = {
      {{}, defaults},
      {{"-bind:127.0.0.1", "-ports:30000", "-printer_ports:31000", "-web:127.0.0.5:8080", "-http:8081"}, shifted},
      {{"-web:127.0.0.6"}, hostOnly},
      // Malformed values are ignored (and logged): the defaults stay.
      {{"-bind:localhost", "-ports:70000", "-printer_ports:x", "-web:host:1", "-http:-1"}, defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "defaults" : c.args[0]);
    // Each case starts from an empty store and its own switches.
    HVFparm::Reset();
    HVFparm::EnableSaveThread(false);
    HVFparm::SetFolder(dir.path());
    std::vector<std::string> args = c.args;
    // "-no_printer" is added to every case.
    args.push_back("-no_printer");
    SetArgs(args);
    // The values are read by boot; no port is opened for this check.
    struct Reader : BVapp {
      // Derived only to call ReadSwitches, which the shown methods do not make public.
      void Read() { ReadSwitches(); }
    } reader;
    reader.Read();
    const BVnetwork& n = reader.network;
    EXPECT_EQ(n.bindAddress, c.expected.bindAddress);
    EXPECT_EQ(n.dataPort, c.expected.dataPort);
    EXPECT_EQ(n.statusPort, c.expected.statusPort);
    EXPECT_EQ(n.controlPort, c.expected.controlPort);
    EXPECT_EQ(n.printerDataPort, c.expected.printerDataPort);
    EXPECT_EQ(n.printerStatusPort, c.expected.printerStatusPort);
    EXPECT_EQ(n.printerControlPort, c.expected.printerControlPort);
    EXPECT_EQ(n.webHost, c.expected.webHost);
    EXPECT_EQ(n.webPort, c.expected.webPort);
    EXPECT_EQ(n.httpPort, c.expected.httpPort);
  }
}

TEST_F(BootLink, DataPortKeyIsASettingWithTheSharedDefault) {
  SetArgs({"-no_printer"});
  BVapp a;
  a.RegisterSettings();
  uint8_t key[dataport::kKeySize] = {};
  // DataPortKey fills kKeySize bytes from the setting; the checks at indices 0 and 21 cover the
  // first and last byte.
  ASSERT_TRUE(a.DataPortKey(key));
  EXPECT_EQ(key[0], 0x9c);
  EXPECT_EQ(key[21], 0x3e);
  // Load comes after RegisterSettings, which registers the named settings looked up below.
  HVFparm::Load();
  HVFparm* setting = HVFparm::ByName("Settings.Printer.DataPortKey");
  ASSERT_FALSE(setting->IsDummy());
  EXPECT_STREQ(setting->text(), dataport::kDefaultKeyHex);
  HVFparm* any = HVFparm::ByName("Settings.DataPort.AcceptAnyAnswer");
  ASSERT_FALSE(any->IsDummy());
  EXPECT_EQ(any->Value(), 0);  // the key is checked unless a technician says otherwise
  // 44 hex digits read pairwise into 22 bytes: the second pair "11" gives key[1] 0x11, the last
  // pair "ff" gives key[21] 0xff.
  ASSERT_TRUE(setting->SetText("00112233445566778899aabbccddeeff0011223344ff"));
  ASSERT_TRUE(a.DataPortKey(key));
  EXPECT_EQ(key[1], 0x11);
  EXPECT_EQ(key[21], 0xff);
  for (const char* bad : {"0011", "zz112233445566778899aabbccddeeff0011223344ff"}) {
    // The result of SetText is not checked; only DataPortKey's refusal is.
    setting->SetText(bad);
    EXPECT_FALSE(a.DataPortKey(key)) << bad;  // not 44 hexadecimal digits
  }
}

}  // namespace

namespace {

TEST(BVappAdapter, CommandsAreBuiltFromAWellFormedAddressAndMask) {
  struct Case {
    const char* ip;
    const char* mask;
    const char* address;  // the address the commands give, nullptr when refused
  };
  const Case cases[] = {
      {"192.168.7.2", "255.255.255.0", "192.168.7.2/24"},
      {"10.0.0.1", "255.0.0.0", "10.0.0.1/8"},
      {"10.0.0.1", "255.255.255.255", "10.0.0.1/32"},
      {"10.0.0.1", "255.0.255.0", nullptr},                   // not contiguous
      {"10.0.0.1 dev lo", "255.0.0.0", nullptr},              // extra words
      {"10.0.0.1", "255.0.0.0; reboot", nullptr},
      {"", "255.0.0.0", nullptr},
      {"10.0.0.256", "255.0.0.0", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ip) + " " + c.mask);
    std::vector<std::string> commands = BVapp::AdapterCommands(c.ip, c.mask, BVapp::kFastAdapter);
    if (!c.address) {
      EXPECT_TRUE(commands.empty());
      continue;
    }
    // The address replaces whatever the adapter had, and the link comes up.
    EXPECT_EQ(commands, (std::vector<std::string>{
                            "ip -4 address flush dev DataPort-10GbE",
                            std::string("ip address add ") + c.address + " brd + dev DataPort-10GbE",
                            "ip link set dev DataPort-10GbE up",
                        }));
  }
}

// The set-up against real adapters, in a network namespace of the test's own.
TEST(BVappAdapter, SetUpGivesTheDataPortAdapterOnlyTheNewAddressAndBringsItUp) {
  // Each case creates tap adapters with their addresses inside a network namespace, runs the
  // set-up, then inspects and deletes each adapter.
  struct Adapter {
    const char* name;
    std::vector<std::string> addresses;  // before the set-up
  };
  struct Case {
    const char* what;
    std::vector<Adapter> adapters;
    const char* chosen;  // the adapter that gets 192.168.7.2/24
  };
  const Case cases[] = {
      {"configured fast adapter",
       {{"DataPort-10GbE", {"10.9.9.9/24", "10.8.8.8/16"}}, {"DataPort-1GbE", {"172.16.0.5/16"}}},
       "DataPort-10GbE"},
      {"unconfigured fast adapter", {{"DataPort-10GbE", {}}, {"DataPort-1GbE", {"172.16.0.5/16"}}}, "DataPort-10GbE"},
      {"only the slow adapter", {{"DataPort-1GbE", {}}}, "DataPort-1GbE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why, skip;
    bool ran = netns::Run([&] {
      for (const Adapter& a : c.adapters) {
        std::string name = a.name;
        // Tap adapters that cannot be created skip the case instead of failing it.
        if (platform::Spawn("ip tuntap add dev " + name + " mode tap", true) != 0) {
          skip = "no tap adapters in a network namespace here";
          return;
        }
        for (const std::string& address : a.addresses)
          ASSERT_EQ(platform::Spawn("ip address add " + address + " dev " + name, true), 0);
      }
      std::vector<std::string> commands;
      // The runner records each command and executes it, so the test checks both the commands and
      // their effect on the adapters.
      EXPECT_TRUE(BVapp::SetUpDataPort("192.168.7.2", "255.255.255.0", [&](const std::string& command) {
        commands.push_back(command);
        return HVFsys::Exec(command.c_str(), true);
      }));
      EXPECT_EQ(commands.size(), 3u);
      // The chosen adapter holds only the new address and is up; every other adapter keeps its
      // addresses and stays down.
      for (const Adapter& a : c.adapters) {
        netns::Seen seen = netns::Inspect(a.name);
        if (std::strcmp(a.name, c.chosen) == 0) {
          EXPECT_EQ(seen.addresses, std::vector<std::string>{"192.168.7.2/24"}) << a.name;
          EXPECT_TRUE(seen.up) << a.name;
        } else {
          EXPECT_EQ(seen.addresses, a.addresses) << a.name;  // the other adapter is left alone
          EXPECT_FALSE(seen.up) << a.name;
        }
        // Deleting the adapters lets the next case start without them.
        platform::Spawn(std::string("ip link del dev ") + a.name, true);
      }
    }, why);
    if (!ran) GTEST_SKIP() << why;
    if (!skip.empty()) GTEST_SKIP() << skip;
  }
}

TEST(BVappExit, ConfirmExitEndsTheRunOnlyOnYes) {
  struct Dialogs : HVFdialogs {
    bool AskYesNo(const char* text) override {
      asked = text;
      return answer;
    }
    void Inform(const char*) override {}
    std::string asked;
    bool answer = false;
  } dialogs;
  BVapp app;
  // With no dialogs installed, ConfirmExit asks nothing and the run does not end.
  HVFdialogs::Install(nullptr);
  app.ConfirmExit();  // no dialog yet: nothing happens
  EXPECT_FALSE(app.EndRequested());
  HVFdialogs::Install(&dialogs);
  app.ConfirmExit();
  EXPECT_EQ(dialogs.asked, "Do you really want to exit from the application?");
  EXPECT_FALSE(app.EndRequested());
  dialogs.answer = true;
  app.ConfirmExit();
  // The local dialogs are uninstalled before the ASSERT, so they are not left installed if it ends
  // the test.
  HVFdialogs::Install(nullptr);
  ASSERT_TRUE(app.EndRequested());
  // WaitForEnd returns the end code 4 once the end was requested, and MapEndCode turns 4 into 0.
  EXPECT_EQ(app.WaitForEnd(), 4);
  EXPECT_EQ(BVapp::MapEndCode(app.WaitForEnd()), 0);
}

}  // namespace
