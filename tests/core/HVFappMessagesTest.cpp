/*
 * Tests the message table. Entries are registered per code and can be narrowed by up to three
 * numbers, a unit and an axis; a raised message is matched against them, expanded and posted to
 * the panel. RaiseMessage picks the best entry and expands its placeholders. It then lets
 * FilterMessage refuse the message, and otherwise hands an HVFmessage pointer to the panel poster
 * in lParam, or writes it to the log when no poster is set. The Raise helper captures that single
 * post and takes over the message. DumpErrors writes the whole table to a text file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/HVFapp.h"
#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "tests/support/TempDir.h"

namespace {

struct Posted {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Poster callback for the tests: appends each post to the vector given as context and returns
// true.
bool Capture(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  static_cast<std::vector<Posted>*>(context)->push_back({message, wParam, lParam});
  return true;
}

class MessageTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Framework entries such as 501, 510, 512 and 905 come from this call; the application's own
    // codes below sit beside them.
    app.AddFrameworkMessages();
    // A small table of the application's own.
    app.AddMessage(701, "Generic $1", 2);
    app.AddMessage(701, 5, "Specific", 1);
    app.AddMessage(701, 5, 6, "Two numbers", 3);
    app.AddMessage(702, "Hex", HVF_MSG_HEX);
    app.AddMessage(703, "Port ", 32);
    // "$z" is no placeholder and the final '$' has nothing after it; both drop out, leaving "ab".
    app.AddMessage(704, "a$zb$", 0);
    // $1 to $3 take the three numbers, and $e and $i both give the identifier.
    app.AddMessage(705, "$1/$2/$3 $e $i", 0);
    // The first argument names the unit, with -1 for any unit, as the 720 cases below show.
    app.AddDeviceMessage(3, -2, 720, 0, 0, 0, "unit three", 7);
    app.AddDeviceMessage(-1, -2, 720, 0, 0, 0, "any unit", 8);
    app.AddDeviceMessage(5, -2, 721, 0, 0, 0, "unit five only", 9);
    app.AddDeviceMessage(-1, 1, 722, 0, 0, 0, "axis one $a $u $c", 10);
  }

  std::unique_ptr<HVFmessage> Raise(int code, int n1 = 0, int n2 = 0, int n3 = 0, const char* text = nullptr) {
    std::vector<Posted> posted;
    // The poster writes into this local vector, so it is removed again before the vector goes out
    // of scope.
    app.SetPanelPoster(Capture, &posted);
    app.RaiseMessage(code, n1, n2, n3, text);
    app.SetPanelPoster(nullptr, nullptr);
    // Anything but exactly one post yields null, which the callers assert against.
    if (posted.size() != 1) return nullptr;
    EXPECT_EQ(posted[0].message, HVF_WM_MESSAGE);
    EXPECT_EQ(posted[0].wParam, HVF_MESSAGE_TAG);
    // The message arrives as a pointer in lParam; the unique_ptr takes over freeing it.
    return std::unique_ptr<HVFmessage>(reinterpret_cast<HVFmessage*>(posted[0].lParam));
  }

  HVFapp app;
};

TEST_F(MessageTable, RaisedMessagesPickTheBestEntryAndExpand) {
  struct Case {
    int code, n1, n2, n3;
    const char* text;
    const char* identifier;
    const char* expanded;
    int flags;
  };
  // Identifiers list only the nonzero numbers, so n1 = 7, n2 = 0, n3 = 9 gives "#1234,7,9", and
  // entries flagged HVF_MSG_HEX print them in hex. A code with no entry expands to "Error " plus
  // the identifier, with any raised text after a '|'.
  const Case cases[] = {
      {905, 0, 0, 0, "PrinterStatus", "#905", "PrinterStatus|Connection Lost!", 32},
      {1234, 7, 0, 0, nullptr, "#1234,7", "Error #1234,7", 0},
      {1234, 7, 0, 9, "disk", "#1234,7,9", "Error #1234,7,9|disk", 0},
      {512, 2, 0, 0, nullptr, "#512,2", "|<Max. limit switch reached>", 0},
      {512, 3, 0, 0, nullptr, "#512,3", "|<Limit switch reached>", 0},
      {513, 3, 0, 0, nullptr, "#513,3", "Error #513,3", 0},  // no generic entry
      {510, 0, 0, 0, nullptr, "#510", "|<Driver halted!>", 256},
      {701, 5, 6, 0, nullptr, "#701,5,6", "Two numbers", 3},
      {701, 5, 0, 0, nullptr, "#701,5", "Specific", 1},
      {701, 5, 7, 0, nullptr, "#701,5,7", "Specific", 1},  // 12 beats 8
      {701, 9, 0, 0, nullptr, "#701,9", "Generic 9", 2},
      {702, 255, 0, 16, nullptr, "#702,0xFF,0x10", "Hex", HVF_MSG_HEX},
      {703, 9100, 0, 0, "9100", "#703,9100", "Port 9100", 32},
      {704, 0, 0, 0, nullptr, "#704", "ab", 0},
      {705, 1, 2, 3, nullptr, "#705,1,2,3", "1/2/3 #705,1,2,3 #705,1,2,3", 0},
      {900, 0, 0, 0, "cost $5 and $m", "#900", "cost $5 and $m", 32},  // raised text kept as written
      {-1, 0, 0, 0, nullptr, "#-1", "<Username already taken>", 32},
      {-3, 0, 0, 0, nullptr, "#-3", "<Password mismatch>", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    // For 701,5,7 the entry for 5,6 does not match n2 = 7, so the entry for 5 alone wins over the
    // generic one.
    auto m = Raise(c.code, c.n1, c.n2, c.n3, c.text);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->identifier, c.identifier);
    EXPECT_EQ(m->text, c.expanded);
    EXPECT_EQ(m->flags, c.flags);
  }
}

TEST_F(MessageTable, UnitsAndAxesNarrowTheChoice) {
  struct Case {
    int unit;
    const char* unitName;
    int axis;
    const char* axisName;
    int code;
    const char* identifier;
    const char* expanded;
  };
  // A set unit adds ",U<unit>" and a set axis adds ":<axis>" to the identifier. Framework texts
  // get a "<name unit>" or "<unit:axis unit>" prefix, and in entry texts $a gives the axis name,
  // $u the unit name and $c the unit number.
  const Case cases[] = {
      {3, "Feeder", 1, "X", 507, "#507,U3:1", "<Feeder:X unit>|<Following error>"},
      {3, "Feeder", -1, nullptr, 501, "#501,U3", "<Feeder unit>|<Jog not started>"},
      {3, nullptr, -1, nullptr, 720, "#720,U3", "unit three"},
      {4, nullptr, -1, nullptr, 720, "#720,U4", "any unit"},
      // No entry applies to unit 4 or axis 0: the generic fallback takes the code's entry
      // with the fewest numbers, whatever unit or axis it names.
      {4, "Belt", -1, nullptr, 721, "#721,U4", "unit five only"},
      {2, "Belt", 1, "Y", 722, "#722,U2:1", "axis one <Y axis> <Belt unit> 2"},
      {2, "Belt", 0, "Z", 722, "#722,U2:0", "axis one <Z axis> <Belt unit> 2"},
      {2, "Belt", 0, "Z", 513, "#513,U2:0", "<Belt:Z unit>|Error #513"},  // no generic entry either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    HVFmessage r;
    r.unit = c.unit;
    r.unitName = c.unitName;
    r.axis = c.axis;
    r.axisName = c.axisName;
    r.code = c.code;
    // Returns a new message owned by the caller; the second argument asks for bracketed
    // placeholders where names are missing.
    std::unique_ptr<HVFmessage> m(app.ExpandMessage(r, false));
    EXPECT_EQ(m->identifier, c.identifier);
    EXPECT_EQ(m->text, c.expanded);
  }
}

TEST_F(MessageTable, PlaceholdersStandInForMissingNames) {
  HVFmessage r;
  r.code = 722;
  r.unit = -1;
  r.axis = 1;
  // With placeholders on, a missing axis name reads "[Axis]" and a missing unit name "[Unit]",
  // while $c still prints the unit number -1.
  std::unique_ptr<HVFmessage> m(app.ExpandMessage(r, true));
  EXPECT_EQ(m->text, "axis one [Axis] [Unit] -1");
  r = HVFmessage();
  r.code = 501;
  m.reset(app.ExpandMessage(r, true));
  // A default message with a framework code gets "[Unit:Axis]" before the entry text.
  EXPECT_EQ(m->text, "[Unit:Axis]|<Jog not started>");
}

class Refusing : public HVFapp {
 public:
  // Records the expanded text and refuses every message, so nothing should reach the poster.
  bool FilterMessage(HVFmessage& m) override {
    seen = m.text;
    return false;
  }
  std::string seen;
};

TEST(RaiseMessage, RefusedMessagesAreNotPosted) {
  Refusing app;
  app.AddFrameworkMessages();
  std::vector<Posted> posted;
  app.SetPanelPoster(Capture, &posted);
  app.RaiseMessage(905, 0, 0, 0, "Link");
  EXPECT_TRUE(posted.empty());
  // The filter sees the text after expansion: the raised text, '|', then the entry.
  EXPECT_EQ(app.seen, "Link|Connection Lost!");
}

TEST(RaiseMessage, WithoutPanelTheMessageIsLogged) {
  HVFapp app;
  app.RaiseMessage(4321, 7);
  // The log is shared by the whole process, so the check reads its newest entry rather than a
  // fixed slot.
  const HVFlog& log = theLog();
  const HVFlog::Entry& e = log.EntryAt(log.WriteCount() - 1);
  EXPECT_EQ(e.channel, 0);
  // The line on channel 0 is "Message ", the identifier, ": " and the expanded text.
  EXPECT_STREQ(e.text, "Message #4321,7: Error #4321,7");
}

TEST(RaiseMessage, CommandsGoThroughThePanelPoster) {
  HVFapp app;
  std::vector<Posted> posted;
  app.SetPanelPoster(Capture, &posted);
  // Commands go out as HVF_WM_COMMAND, with the command in wParam and its argument in lParam.
  app.PostCommand(40, 0);
  app.PostCommand(48, 2);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].message, HVF_WM_COMMAND);
  EXPECT_EQ(posted[0].wParam, 40u);
  EXPECT_EQ(posted[1].lParam, 2);
}

TEST_F(MessageTable, DumpWritesEveryEntrySortedAndTranslated) {
  TempDir dir;
  std::string path = dir / "errors.txt";
  app.DumpErrors(path.c_str());
  std::string text;
  ASSERT_TRUE(platform::ReadFile(path, text));
  std::vector<std::string> lines;
  // Each line is cut at '\n'; because the file ends in a line break, the last step sets p to the
  // size and ends the loop.
  for (size_t p = 0; p < text.size();) {
    size_t e = text.find('\n', p);
    lines.push_back(text.substr(p, e - p));
    p = e + 1;
  }
  // One line per registered entry.
  ASSERT_EQ(static_cast<int>(lines.size()), app.MessageCount());
  // Lines run in code order, from -3 first to 905 last. The identifier is padded to a fixed column
  // and the text is translated, so brackets go while $ placeholders stay as written.
  EXPECT_EQ(lines.front(), "#-3                     Password mismatch");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "#512,2                  $d|Max. limit switch reached"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "#720,U3                 unit three"), lines.end());
  EXPECT_EQ(lines.back(), "#905                    $m|Connection Lost!");
  // The table itself keeps its registration order (it decides ties).
  auto m = Raise(701, 9);
  EXPECT_EQ(m->text, "Generic 9");
}

}  // namespace
