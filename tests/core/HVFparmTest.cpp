/*
 * Tests the HVFparm parameter store by binding parameters to local variables, changing them
 * through SetText, Set, assignment or direct writes, and checking the variable, the display and
 * file text, and the .par files written into a temporary folder. The registry, folder and
 * save-thread switch are static and shared by every parameter, so the fixture resets them around
 * each test. A test that registers a second time repeats Reset, SetFolder and EnableSaveThread in
 * the fixture's order. Named parameters are registered before Load, and saving then runs through
 * SaveAll, SaveThreadStep or the real thread, with the log searched for what a save reported.
 */
#include "framework/core/HVFparm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "tests/support/FileFaultSweep.h"
#include "tests/support/TempDir.h"

namespace {

// Every test starts with an empty store whose files go to a fresh folder, and drives the
// save thread by hand unless it says otherwise.
class HVFparmTest : public ::testing::Test {
 protected:
  // Reset comes first so the folder and thread switch apply to a store holding nothing from an
  // earlier test; with the thread off, each test decides when saves happen by calling SaveAll or
  // SaveThreadStep itself.
  void SetUp() override {
    HVFparm::Reset();
    HVFparm::SetFolder(dir_.path());
    HVFparm::EnableSaveThread(false);
  }
  // Resets again so the next test does not start with this test's registrations.
  void TearDown() override { HVFparm::Reset(); }

  // An unreadable file gives the marker "<missing>" instead of an empty string, so a comparison
  // with expected file text fails rather than matching.
  std::string Read(const char* file) {
    std::string text;
    if (!platform::ReadFile(dir_ / file, text)) return "<missing>";
    return text;
  }
  // An ASSERT inside a void helper only returns from the helper; the calling test goes on after a
  // failed write, with the failure recorded.
  void Write(const char* file, const std::string& text) {
    ASSERT_TRUE(platform::WriteFileAtomic(dir_ / file, text.data(), text.size()));
  }

  // Every .par file a test writes lands in this folder.
  TempDir dir_;
};

// The variables a numeric test parameter may be bound to.
struct Vars {
  signed char i8 = 0;
  unsigned char u8 = 0;
  short i16 = 0;
  unsigned short u16 = 0;
  int i32 = 0;
  unsigned int u32 = 0;
  float f = 0;
  double d = 0;

  // Returns the member that matches the type, widened to double, so one table can compare all
  // eight variable kinds; TYPE_DOUBLE and any unlisted type fall through to d.
  double Of(HVFparm::Type t) const {
    switch (t) {
      case HVFparm::TYPE_INT8: return i8;
      case HVFparm::TYPE_UINT8: return u8;
      case HVFparm::TYPE_INT16: return i16;
      case HVFparm::TYPE_UINT16: return u16;
      case HVFparm::TYPE_INT32: return i32;
      case HVFparm::TYPE_UINT32: return u32;
      case HVFparm::TYPE_FLOAT: return f;
      default: return d;
    }
  }
};

// The constructor overload is picked by the pointer type, which is how the parameter learns its
// variable's kind; every parameter made here is unnamed, so none of them reaches a file.
std::unique_ptr<HVFparm> Make(HVFparm::Type t, double min, double def, double max, Vars& v) {
  switch (t) {
    case HVFparm::TYPE_INT8: return std::make_unique<HVFparm>("", min, def, max, &v.i8);
    case HVFparm::TYPE_UINT8: return std::make_unique<HVFparm>("", min, def, max, &v.u8);
    case HVFparm::TYPE_INT16: return std::make_unique<HVFparm>("", min, def, max, &v.i16);
    case HVFparm::TYPE_UINT16: return std::make_unique<HVFparm>("", min, def, max, &v.u16);
    case HVFparm::TYPE_INT32: return std::make_unique<HVFparm>("", min, def, max, &v.i32);
    case HVFparm::TYPE_UINT32: return std::make_unique<HVFparm>("", min, def, max, &v.u32);
    case HVFparm::TYPE_FLOAT: return std::make_unique<HVFparm>("", min, def, max, &v.f);
    default: return std::make_unique<HVFparm>("", min, def, max, &v.d);
  }
}

// Checks only the last 200 log entries, or all of them when fewer were written; with WriteCount
// 350 it looks at entries 150 to 349. The loop uses != because the indices are unsigned and count
// up to end.
bool LogHas(const std::string& text) {
  HVFlog& log = theLog();
  uint32_t end = log.WriteCount();
  for (uint32_t n = end > 200 ? end - 200 : 0; n != end; n++)
    if (text == log.EntryAt(n).text) return true;
  return false;
}

TEST_F(HVFparmTest, ParsesEntriesAndRefusesOutOfRange) {
  // One row per entry: the limits, the text typed, whether SetText accepts it, and the variable,
  // display text and file text afterwards.
  struct Case {
    const char* label;
    HVFparm::Type type;
    double min, def, max;
    const char* entry;
    bool accepted;
    double variable;  // the bound variable afterwards
    const char* display;
    const char* file;  // GetText for saving
  };
  // A minimum and maximum of 0 leave the value unlimited, as the rows accepting 4000000000 or
  // "abc" show, and a refused entry leaves the default in the variable. Reals display as whole
  // numbers but are saved with six decimals, so 0.5 displays "0" and saves "0.500000". A bare sign
  // reads as 0 while the display keeps the sign: "-" shows "-0" and saves "0".
  const Case cases[] = {
      {"limits: below", HVFparm::TYPE_INT16, 1, 10, 100, "0", false, 10, "10", "10"},
      {"limits: above", HVFparm::TYPE_INT16, 1, 10, 100, "101", false, 10, "10", "10"},
      {"limits: inside", HVFparm::TYPE_INT16, 1, 10, 100, "50", true, 50, "50", "50"},
      {"limits: edge", HVFparm::TYPE_INT16, 1, 10, 100, "100", true, 100, "100", "100"},
      {"on", HVFparm::TYPE_UINT8, 0, 0, 1, "on", true, 1, "1", "1"},
      {"off", HVFparm::TYPE_UINT8, 0, 1, 1, "off", true, 0, "0", "0"},
      {"off below limits", HVFparm::TYPE_INT32, 1, 5, 9, "off", false, 5, "5", "5"},
      {"truncates toward zero", HVFparm::TYPE_INT32, 0, 0, 0, "-12.9", true, -12, "-12", "-12"},
      {"leading plus", HVFparm::TYPE_INT32, 0, 0, 0, "+7", true, 7, "7", "7"},
      {"unreadable is zero", HVFparm::TYPE_INT32, 0, 3, 0, "abc", true, 0, "0", "0"},
      {"bare minus", HVFparm::TYPE_INT32, 0, 3, 0, "-", true, 0, "-0", "0"},
      {"bare plus", HVFparm::TYPE_INT8, 0, 3, 0, "+", true, 0, "+0", "0"},
      {"unsigned 8 above", HVFparm::TYPE_UINT8, 0, 0, 255, "300", false, 0, "0", "0"},
      {"unsigned 8 negative", HVFparm::TYPE_UINT8, 0, 0, 255, "-1", false, 0, "0", "0"},
      {"unsigned 16", HVFparm::TYPE_UINT16, 0, 0, 0, "65535", true, 65535, "65535", "65535"},
      {"unsigned 32 beyond int", HVFparm::TYPE_UINT32, 0, 0, 0, "4000000000", true, 4000000000.0, "4000000000",
       "4000000000"},
      {"float", HVFparm::TYPE_FLOAT, 0, 0, 1, "0.5", true, 0.5, "0", "0.500000"},
      {"double six decimals", HVFparm::TYPE_DOUBLE, 0, 0, 0, "2.25", true, 2.25, "2", "2.250000"},
      {"not a number value", HVFparm::TYPE_DOUBLE, 0, 4, 0, "nan", true, 0, "0", "0.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Vars v;
    auto p = Make(c.type, c.min, c.def, c.max, v);
    // Each row's default is compared before the entry, so a row where the entry is refused shows
    // the variable unchanged.
    EXPECT_EQ(v.Of(c.type), c.def) << "the default is pushed at registration";
    EXPECT_EQ(p->SetText(c.entry), c.accepted);
    EXPECT_EQ(v.Of(c.type), c.variable);
    // Display and file text are checked separately because they differ for reals and bare signs.
    EXPECT_STREQ(p->GetText(true), c.display);
    EXPECT_STREQ(p->GetText(false), c.file);
  }
}

TEST_F(HVFparmTest, RefusedCharactersFollowKindAndRange) {
  int i = 0;
  double d = 0;
  char t[HVFparm::kTextSize] = {};
  HVFparm nonNegativeInt("", 0, 0, 100, &i);
  HVFparm signedInt("", -10, 0, 10, &i);
  HVFparm nonNegativeReal("", 0, 0, 1, &d);
  HVFparm freeReal("", 0, 0, 0, &d);
  // A text parameter with the format "%s" and a refused set of slash and backslash.
  HVFparm pathText("", "", t, 0, "%s", "/\\");
  HVFparm freeText("", "", t);
  struct Case {
    const HVFparm* parm;
    const char* label;
    const char* refused;
    const char* allowed;
  };
  // The refused characters follow the kind and the range: a minimum of 0 refuses both signs, a
  // non-negative real still allows '.', a real without limits refuses 'e', and text refuses only
  // its own set.
  const Case cases[] = {
      {&nonNegativeInt, "int 0..100", ".+-a ", "0123456789"},
      {&signedInt, "int -10..10", ".a", "+-09"},
      {&nonNegativeReal, "real 0..1", "+-x", ".09"},
      {&freeReal, "real no limits", "e", "+-.09"},
      {&pathText, "text with refused set", "/\\", "aZ.+-( "},
      {&freeText, "text", "", "/\\aZ.+-( "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* s = c.refused; *s; s++) EXPECT_TRUE(c.parm->IsRefusedChar(*s)) << *s;
    for (const char* s = c.allowed; *s; s++) EXPECT_FALSE(c.parm->IsRefusedChar(*s)) << *s;
    // The terminating zero counts as refused for every kind checked here.
    EXPECT_TRUE(c.parm->IsRefusedChar('\0'));
  }
  EXPECT_TRUE(nonNegativeInt.NumericEntry());
  // A numeric entry allows 20 characters and a text entry 63, the same length that over-long text
  // is cut to in the next test.
  EXPECT_EQ(nonNegativeInt.MaxEntryLength(), 20);
  EXPECT_FALSE(freeText.NumericEntry());
  EXPECT_EQ(freeText.MaxEntryLength(), 63);

  // A new range changes what is refused.
  signedInt.SetRange(0, 5);
  // With the minimum raised to 0, '-' becomes refused, so the refused set follows the current
  // range rather than the one given at construction.
  EXPECT_TRUE(signedInt.IsRefusedChar('-'));
}

TEST_F(HVFparmTest, TextParameterDropsRefusedCharactersAndStaysOneLine) {
  char var[HVFparm::kTextSize] = {};
  char free[HVFparm::kTextSize] = {};
  HVFparm path("", "start", var, 0, "%s", "/\\");
  HVFparm plain("", "", free, 0, "[%s]");
  EXPECT_STREQ(var, "start");

  // Refused characters are dropped from the entry instead of refusing it, so "a/b\\c" becomes
  // "abc" and SetText still reports success.
  EXPECT_TRUE(path.SetText("a/b\\c"));
  EXPECT_STREQ(var, "abc");
  // A 100-character entry is cut to 63 characters and still accepted.
  EXPECT_TRUE(plain.SetText(std::string(100, 'x').c_str()));
  EXPECT_EQ(strlen(free), 63u);
  // Text ends at the first line end, so an entry cannot add a second Key=value line to the saved
  // file.
  EXPECT_TRUE(plain.SetText("one\nTwo.Key=1"));
  EXPECT_STREQ(free, "one");
  // The format "[%s]" applies to the display text only; the file text is the bare value.
  EXPECT_STREQ(plain.GetText(true), "[one]");
  EXPECT_STREQ(plain.GetText(false), "one");
  // ResetToDefault restores the registration default, here the empty string.
  plain.ResetToDefault();
  EXPECT_STREQ(free, "");
}

TEST_F(HVFparmTest, EnumerationTakesOptionTextOrNumber) {
  static const char* const views[] = {"<Large icons>", "<Small icons>", "<List>", nullptr};
  unsigned char v = 0;
  // Minimum and maximum are both 0, so the range comes from the list: three options up to the null
  // end give max 2.
  HVFparm view("", 0, 0, 0, &v, 3, views);
  EXPECT_EQ(view.OptionCount(), 3);
  EXPECT_EQ(view.max(), 2) << "a choice without a maximum takes its range from its options";

  EXPECT_TRUE(view.SetText("<List>"));
  EXPECT_EQ(view.Value(), 2);
  EXPECT_EQ(v, 2);
  EXPECT_STREQ(view.GetText(true), "<List>");
  EXPECT_STREQ(view.GetText(false), "2");

  EXPECT_TRUE(view.SetText("1"));
  EXPECT_EQ(v, 1);
  EXPECT_STREQ(view.GetText(true), "<Small icons>");

  EXPECT_FALSE(view.SetText("3")) << "no fourth option";
  EXPECT_EQ(v, 1);
  // No option matches "<list>", so it is read as a number, and unreadable text reads as 0, which
  // lies inside 0..2.
  EXPECT_TRUE(view.SetText("<list>")) << "options match case-sensitively; the text then reads as a number";
  EXPECT_EQ(v, 0);

  // The panel replaces option lists at run time; the derived range follows.
  static const char* const two[] = {"Uni", "Bidi", nullptr};
  // SetOptions derives the range again from the new list: two options give max 1.
  view.SetOptions(two);
  EXPECT_EQ(view.max(), 1);
  EXPECT_TRUE(view.SetText("Bidi"));
  EXPECT_EQ(v, 1);

  // A list that arrives after registration sets the range as well.
  unsigned char mode = 0;
  // Registered with no list, the range stays open until SetOptions supplies one; afterwards "3"
  // lies beyond max 2.
  HVFparm later("", 0, 0, 0, &mode, 26, nullptr);
  EXPECT_TRUE(later.SetText("7")) << "no list yet, no limits";
  later.SetOptions(views);
  EXPECT_FALSE(later.SetText("3"));
  EXPECT_TRUE(later.SetText("<Small icons>"));
  EXPECT_EQ(mode, 1);

  // An explicit range stays (the unit offers three names but allows two).
  static const char* const units[] = {"inch", "cm", "mm", nullptr};
  unsigned char unit = 0;
  // An explicit range 0..1 with default 1 is kept: the three names do not widen it, so option
  // index 2 is refused.
  HVFparm unitParm("", 0, 1, 1, &unit, 64, units);
  EXPECT_EQ(unit, 1);
  EXPECT_FALSE(unitParm.SetText("2"));
}

// Comparisons, arithmetic and the bool conversion read the bound variable; assignment writes it,
// truncating like an entry, so 2.9 stores 2.
TEST_F(HVFparmTest, ParametersActAsNumbers) {
  int v = 0;
  HVFparm p("", 0, 4, 0, &v);
  EXPECT_TRUE(p == 4);
  EXPECT_EQ(p + 1, 5);
  EXPECT_EQ(p * 2.5, 10.0);
  EXPECT_TRUE(p > 3);
  EXPECT_TRUE(static_cast<bool>(p));
  p = 0;
  EXPECT_FALSE(p);
  EXPECT_EQ(v, 0);
  p = 2.9;
  EXPECT_EQ(v, 2);
}

TEST_F(HVFparmTest, FilesAreNamedAfterTheFirstWordAndWrittenInNameOrder) {
  int b = 0, a = 0, solo = 0, work = 0;
  short timer = 0;
  double ratio = 0;
  // The file is named after the text before the first '.', so Settings.B.x, Settings.a.y and
  // Settings.Ratio all go to Settings.par.
  HVFparm pb("Settings.B.x", 0, 2, 10, &b);
  HVFparm pa("Settings.a.y", 0, 1, 10, &a, 65);
  HVFparm ps("Solo", 0, 3, 10, &solo);
  HVFparm pt("HVF.AdminsLogoutTimer", 1, 10, 100, &timer);
  HVFparm pr("Settings.Ratio", 0, 0.25, 1, &ratio);
  // Unnamed, so it counts neither in NamedCount nor in any file.
  HVFparm unnamed("", 0, 9, 10, &work, 28);

  // Load returns false when no file was found and marks each parameter of a missing file as
  // changed; Settings.par holds three parameters, so pb reports 3.
  EXPECT_FALSE(HVFparm::Load()) << "no file exists yet";
  EXPECT_EQ(pb.PendingChanges(), 3) << "a missing file is written whole at the next save";
  // Five named parameters: b, a, solo, timer and ratio; the unnamed one is left out.
  ASSERT_EQ(HVFparm::NamedCount(), 5);
  EXPECT_STREQ(HVFparm::NamedAt(0)->name(), "HVF.AdminsLogoutTimer");
  EXPECT_STREQ(HVFparm::NamedAt(1)->name(), "Settings.B.x") << "byte-wise: 'B' sorts before 'R' and 'a'";

  EXPECT_TRUE(HVFparm::SaveAll(false));
  // One Key=value line per parameter in byte order of the names; the real keeps six decimals, the
  // integers none.
  EXPECT_EQ(Read("Settings.par"), "Settings.B.x=2\nSettings.Ratio=0.250000\nSettings.a.y=1\n");
  EXPECT_EQ(Read("Solo.par"), "Solo=3\n");
  EXPECT_EQ(Read("HVF.par"), "HVF.AdminsLogoutTimer=10\n");
  EXPECT_TRUE(LogHas("saving Settings.par (3 items modified)"));
  EXPECT_FALSE(platform::FileExists(dir_ / ".par")) << "unnamed parameters are never saved";

  // A change marks only its own file.
  EXPECT_TRUE(ps.SetText("7"));
  EXPECT_EQ(ps.PendingChanges(), 1);
  EXPECT_EQ(pb.PendingChanges(), 0);
  EXPECT_TRUE(HVFparm::SaveAll(false));
  EXPECT_EQ(Read("Solo.par"), "Solo=7\n");
  EXPECT_EQ(ps.PendingChanges(), 0);
}

TEST_F(HVFparmTest, LoadReadsKnownKeysAndSkipsTheRest) {
  // The file holds a line without '=', an unregistered key, a CRLF line end, a value containing a
  // space, a 300-digit value and one outside 0..10.
  Write("Settings.par", "no equals sign\nUnknown.Key=5\nSettings.A=7\r\nSettings.Name=hello world\n" +
                            std::string("Settings.B=") + std::string(300, '9') + "\nSettings.C=500\n");
  int a = 0, b = 1, c = 0;
  char name[HVFparm::kTextSize] = {};
  HVFparm pa("Settings.A", 0, 0, 10, &a);
  HVFparm pb("Settings.B", 0, 1, 10, &b);
  HVFparm pc("Settings.C", 0, 2, 10, &c);
  HVFparm pn("Settings.Name", "", name);

  // Load returns true once a file was read, and IsLoading is false after it returns.
  EXPECT_TRUE(HVFparm::Load());
  EXPECT_FALSE(HVFparm::IsLoading());
  EXPECT_EQ(a, 7) << "the line end is removed";
  EXPECT_STREQ(name, "hello world");
  EXPECT_EQ(b, 1) << "an over-long value is refused by the range";
  EXPECT_EQ(c, 2) << "a stored value outside the range leaves the default in the variable";
  EXPECT_EQ(pa.PendingChanges(), 0) << "loading marks nothing for saving";
  // A key found in a file but never registered maps to the dummy, the same object ByName returns
  // for any unknown name.
  EXPECT_TRUE(HVFparm::ByName("Unknown.Key")->IsDummy());
  EXPECT_EQ(HVFparm::ByName("Settings.A"), &pa);

  // The scan brings the refused value back in step with the variable and saves it.
  EXPECT_TRUE(HVFparm::SaveAll(true));
  // The file is rebuilt from the registered parameters in name order, so the line without '=' and
  // Unknown.Key are gone and the refused values read 1 and 2 again.
  EXPECT_EQ(Read("Settings.par"), "Settings.A=7\nSettings.B=1\nSettings.C=2\nSettings.Name=hello world\n");
}

TEST_F(HVFparmTest, ValuesSurviveSaveAndLoad) {
  {
    unsigned char grid = 0;
    int width = 0;
    char label[HVFparm::kTextSize] = {};
    HVFparm pg("Settings.Layout.Grid", 0, 0, 1, &grid, 14);
    HVFparm pw("Settings.Layout.MediaWidth", 10, 0, 1800, &width, 63);
    HVFparm pl("Settings.Label", "x", label);
    double big = 0, small = 0;
    HVFparm pbig("Settings.Big", 0, 0, 0, &big);
    HVFparm psmall("Settings.Small", 0, 0, 0, &small);
    HVFparm::Load();
    EXPECT_TRUE(pbig.SetText("-1e300"));
    EXPECT_TRUE(psmall.SetText("0.0000004"));
    EXPECT_TRUE(pg.SetText("on"));
    EXPECT_TRUE(pw.SetText("1200"));
    EXPECT_TRUE(pl.SetText("a b=c"));
    EXPECT_TRUE(HVFparm::SaveAll(false));
  }
  // Repeats the fixture's set-up so the second registration starts from an empty store.
  HVFparm::Reset();
  HVFparm::SetFolder(dir_.path());
  HVFparm::EnableSaveThread(false);
  unsigned char grid = 0;
  int width = 0;
  char label[HVFparm::kTextSize] = {};
  HVFparm pg("Settings.Layout.Grid", 0, 0, 1, &grid, 14);
  HVFparm pw("Settings.Layout.MediaWidth", 10, 0, 1800, &width, 63);
  HVFparm pl("Settings.Label", "x", label);
  // small starts at 1, so reading 0 afterwards shows the load wrote it.
  double big = 0, small = 1;
  HVFparm pbig("Settings.Big", 0, 0, 0, &big);
  HVFparm psmall("Settings.Small", 0, 0, 0, &small);
  EXPECT_TRUE(HVFparm::Load());
  EXPECT_EQ(big, -1e300) << "a long real is written in full";
  // 0.0000004 saved with six decimals becomes 0.000000, which loads as 0.
  EXPECT_EQ(small, 0) << "reals keep six decimals";
  EXPECT_EQ(grid, 1);
  EXPECT_EQ(width, 1200);
  EXPECT_STREQ(label, "a b=c") << "only the first '=' splits";
  // ById finds the parameter registered with id 63 on the second pass and reads its variable.
  EXPECT_EQ(HVFparm::ById(63)->Value(), 1200);
}

TEST_F(HVFparmTest, HeldEditKeepsVariableAndFileUntilEnded) {
  int v = 0, other = 0;
  char text[HVFparm::kTextSize] = {};
  HVFparm p("Settings.V", 0, 10, 100, &v);
  HVFparm q("Settings.W", 0, 0, 100, &other);
  HVFparm t("Settings.T", "old", text);
  HVFparm::Load();
  ASSERT_TRUE(HVFparm::SaveAll(false));

  // A numeric edit starts from empty text; a text edit starts from the current text, as checked at
  // the end of the test.
  EXPECT_STREQ(p.BeginEdit(), "");
  EXPECT_TRUE(p.held());
  // While the edit is held, SetText checks the entry against the range (420 is refused) but keeps
  // it in the edit only: the variable, Value and pending count stay as before.
  EXPECT_TRUE(p.SetText("42"));
  EXPECT_FALSE(p.SetText("420"));
  EXPECT_TRUE(p.SetText("42"));
  EXPECT_EQ(v, 10);
  EXPECT_EQ(p.Value(), 10) << "readers see the value from before the edit";
  EXPECT_EQ(p.PendingChanges(), 0);
  // Another change rewrites the file, and the scan runs, while the edit is held.
  q.Set(5);
  // Settings.W shares Settings.par, so this save rewrites the file while V still holds 10.
  EXPECT_TRUE(HVFparm::SaveAll(true));
  EXPECT_NE(Read("Settings.par").find("Settings.V=10\n"), std::string::npos);
  EXPECT_STREQ(p.GetText(true), "42") << "neither the scan nor GetText undoes the entry";

  // CancelEdit drops the entry, and the display goes back to the variable's value.
  p.CancelEdit();
  EXPECT_FALSE(p.held());
  EXPECT_EQ(v, 10);
  EXPECT_EQ(p.Value(), 10);
  EXPECT_STREQ(p.GetText(true), "10");

  p.BeginEdit();
  p.SetText("43");
  // EndEdit puts the entry into the variable and marks the file, like an entry made without an
  // edit.
  p.EndEdit();
  EXPECT_EQ(v, 43);
  EXPECT_EQ(p.PendingChanges(), 1);
  EXPECT_TRUE(HVFparm::SaveAll(false));
  EXPECT_NE(Read("Settings.par").find("Settings.V=43\n"), std::string::npos);

  // A text edit starts from the current text; cancelling restores it.
  EXPECT_STREQ(t.BeginEdit(), "old");
  t.SetText("new");
  EXPECT_STREQ(text, "old");
  t.CancelEdit();
  EXPECT_STREQ(t.text(), "old");
}

TEST_F(HVFparmTest, SaveThreadStepSavesSignalledChangesAndScansOnTimeOut) {
  short timer = 0;
  HVFparm p("HVF.AdminsLogoutTimer", 1, 10, 100, &timer);
  // A delay of 0 and a 10 ms period keep each step short; a step returns Timeout when the period
  // ran out with no change signalled, and Signaled when an entry woke it.
  HVFparm::SetSaveTiming(0, 10);
  HVFparm::Load();

  // The missing file was marked but nothing signalled: the period ends and the scan saves.
  EXPECT_EQ(HVFparm::SaveThreadStep(), platform::WaitResult::Timeout);
  EXPECT_EQ(Read("HVF.par"), "HVF.AdminsLogoutTimer=10\n");

  // Both entries lie outside 1..100 and leave the variable at 10.
  EXPECT_FALSE(p.SetText("0"));
  EXPECT_FALSE(p.SetText("101"));
  EXPECT_EQ(timer, 10);
  EXPECT_TRUE(p.SetText("50"));
  EXPECT_EQ(HVFparm::SaveThreadStep(), platform::WaitResult::Signaled);
  EXPECT_EQ(Read("HVF.par"), "HVF.AdminsLogoutTimer=50\n");

  // The program changes the variable directly; only the periodic scan notices.
  timer = 77;
  // The direct write skips SetText, so only the scan of a timed-out step finds the difference,
  // saves it and brings Value in step.
  EXPECT_EQ(HVFparm::SaveThreadStep(), platform::WaitResult::Timeout);
  EXPECT_EQ(Read("HVF.par"), "HVF.AdminsLogoutTimer=77\n");
  EXPECT_EQ(p.Value(), 77);
}

// The save thread itself, with the real one-second delay after a change and a short scan
// period for the directly changed variable.
TEST_F(HVFparmTest, SaveThreadWritesChangesWithinAboutASecond) {
  short timer = 0;
  int direct = 0;
  HVFparm p("HVF.AdminsLogoutTimer", 1, 10, 100, &timer);
  HVFparm d("Direct", 0, 0, 0, &direct);
  // The real thread is enabled, then the timing set, then Load called, before any change is made.
  HVFparm::EnableSaveThread(true);
  HVFparm::SetSaveTiming(HVFparm::kSaveDelayMs, 200);
  HVFparm::Load();
  // Polls every 100 ms up to 100 times and returns true as soon as the file holds exactly the
  // text.
  auto waitFor = [&](const char* file, const std::string& text) {
    for (int i = 0; i < 100; i++) {  // up to 10 s; no speed is asserted
      if (Read(file) == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  EXPECT_TRUE(waitFor("HVF.par", "HVF.AdminsLogoutTimer=10\n"));
  EXPECT_TRUE(p.SetText("50"));
  EXPECT_TRUE(waitFor("HVF.par", "HVF.AdminsLogoutTimer=50\n"));
  // The save thread reads the variable meanwhile: a numeric variable is set as a whole.
  std::atomic_ref<int>(direct).store(12, std::memory_order_relaxed);
  // direct is never changed through SetText, so only the 200 ms scan can write Direct.par.
  EXPECT_TRUE(waitFor("Direct.par", "Direct=12\n"));
}

TEST_F(HVFparmTest, NamedRegistrationAfterLoadThrows) {
  int v = 0;
  HVFparm early("Settings.Early", 0, 0, 0, &v);
  HVFparm::Load();
  try {
    // After Load a named numeric constructor throws std::logic_error with this exact message, so
    // the object is never made.
    HVFparm late("Settings.Late", 0, 0, 0, &v);
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Cannot create new named parms after 'Load()'");
  }
  char text[HVFparm::kTextSize];
  // The text constructor throws the same type after Load.
  EXPECT_THROW(HVFparm("Settings.LateText", "", text), std::logic_error);
  // Working values without a name come and go at any time.
  HVFparm temporary("", 1, 3, 5000, &v, 40);
  EXPECT_EQ(HVFparm::ById(40), &temporary);
  EXPECT_EQ(v, 3);
}

TEST_F(HVFparmTest, IdTableAndDummy) {
  int v = 0;
  // Id 100 is filled; ById returns the dummy for the empty id 116, for 5000, for 0 and for -3.
  HVFparm named("Settings.Id", 0, 1, 0, &v, 100);
  EXPECT_EQ(HVFparm::ById(100), &named);
  EXPECT_TRUE(HVFparm::ById(116)->IsDummy()) << "within the spare slots, but empty";
  EXPECT_TRUE(HVFparm::ById(5000)->IsDummy());
  EXPECT_TRUE(HVFparm::ById(0)->IsDummy());
  EXPECT_TRUE(HVFparm::ById(-3)->IsDummy());
  {
    int work = 0;
    // Bound to this block, so its destructor runs before the check below.
    HVFparm temporary("", 0, 0, 0, &work, 101);
    EXPECT_EQ(HVFparm::ById(101), &temporary);
  }
  EXPECT_TRUE(HVFparm::ById(101)->IsDummy()) << "a destroyed parameter leaves the table";

  // Reading or setting through the dummy does no harm.
  HVFparm* dummy = HVFparm::ById(999);
  // Set and SetText on the dummy report success and leave the registered variable at 1.
  EXPECT_TRUE(dummy->Set(5));
  EXPECT_TRUE(dummy->SetText("7"));
  EXPECT_EQ(v, 1);
  HVFparm::Load();
  // Load puts the one named parameter into the name index, and an unknown name still gets the
  // dummy.
  EXPECT_EQ(HVFparm::NamedCount(), 1) << "named parameters of the id table enter the name index";
  EXPECT_TRUE(HVFparm::ByName("Settings.Nothing")->IsDummy());
}

// A writer killed at any moment leaves the file either as it was or completely new.
TEST_F(HVFparmTest, AtomicRewriteSurvivesKilledWriter) {
  // 400 parameters make a save long enough for a kill to land in the middle of it.
  constexpr int kCount = 400;
  std::vector<std::unique_ptr<HVFparm>> parms;
  std::vector<int> vars(kCount);
  for (int i = 0; i < kCount; i++) {
    char name[32];
    // The three-digit suffix makes name order equal number order, so line n must start with
    // Crash.P followed by n in three digits.
    snprintf(name, sizeof(name), "Crash.P%03d", i);
    parms.push_back(std::make_unique<HVFparm>(name, 0, 0, 0, &vars[i]));
  }
  HVFparm::Load();
  ASSERT_TRUE(HVFparm::SaveAll(false));

  // A fixed seed gives the same kill times on every run.
  std::mt19937 rng(12345);
  int lastSeen = 0;
  for (int round = 0; round < 25; round++) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child loops until it is killed: each pass sets every parameter to the next value and
    // saves, so a complete file shows one value on all lines.
    if (child == 0) {
      for (int value = lastSeen + 1;; value++) {
        for (auto& p : parms) p->Set(value);
        HVFparm::SaveAll(false);
      }
    }
    // Lets the child write for 0 to 19999 microseconds before SIGKILL.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    std::string text = Read("Crash.par");
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n');
    int lines = 0, first = -1;
    size_t at = 0;
    bool same = true;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at);
      char expected[32];
      snprintf(expected, sizeof(expected), "Crash.P%03d=", lines);
      // rfind at position 0 is a prefix test: line n must begin with the nth name.
      ASSERT_EQ(line.rfind(expected, 0), 0u) << "round " << round << " line " << lines;
      int value = atoi(line.c_str() + strlen(expected));
      if (first < 0) first = value;
      // Every line holding the same value shows the file came from one whole save, not a mix of
      // two.
      same = same && value == first;
      lines++;
      at = end + 1;
    }
    EXPECT_EQ(lines, kCount) << "round " << round;
    EXPECT_TRUE(same) << "round " << round;
    // The value never goes back: each round finds the previous round's file or a newer one, and
    // the next child starts above it.
    EXPECT_GE(first, lastSeen);
    lastSeen = first;
  }
  EXPECT_GT(lastSeen, 0) << "the writer never finished a file; the test proved nothing";
}

}  // namespace

// Every open, write, fsync and rename of a save of two files failing in turn: each file
// holds its old or its new content, the failure is logged, nothing else is left in the
// folder, and the changes of a file not written stay pending until a later save writes it.
TEST_F(HVFparmTest, SaveFailingAtAnyFileOperationKeepsOldOrNewFiles) {
  // Two parameters in two files, so a fault can strike either file's save.
  int a = 0, b = 0;
  HVFparm pa("Settings.A", 0, 1, 100, &a);
  HVFparm pb("Machine.B", 0, 2, 100, &b);
  HVFparm::Load();
  ASSERT_TRUE(HVFparm::SaveAll(false));
  // SnapshotTree gives each file in the folder with its content; after the first save it must hold
  // exactly the two .par files.
  const std::map<std::string, std::string> oldFiles = SnapshotTree(dir_.path());
  ASSERT_EQ(oldFiles.size(), 2u);
  std::map<std::string, std::string> newFiles = {{"Settings.par", "Settings.A=11\n"}, {"Machine.par", "Machine.B=12\n"}};
  uint32_t from = 0;
  bool saved = false;
  // The first callback restores both old files and makes both changes, the second is the save
  // under test, and the third checks the folder afterwards.
  SweepFileFaults(
      [&] {
        // Each case starts from the same files on disk and the same two pending changes.
        for (const auto& [name, content] : oldFiles) Write(name.c_str(), content);
        ASSERT_TRUE(pa.SetText("11"));
        ASSERT_TRUE(pb.SetText("12"));
        // Marks the log so only this save's messages are searched.
        from = theLog().WriteCount();
      },
      [&] { saved = HVFparm::SaveAll(false); },
      [&](const FileFaultCase&) {
        const auto files = SnapshotTree(dir_.path());
        ASSERT_EQ(files.size(), 2u) << "no temporary file is left";
        bool allNew = true;
        for (const auto& [name, content] : files) {
          // Each file must hold its new content or, failing that, its old content unchanged.
          if (content != newFiles[name]) {
            EXPECT_EQ(content, oldFiles.at(name)) << name;
            allNew = false;
          }
        }
        // A failed write is reported by the save; the commit after a whole write (a second
        // sync) only logs its failure.
        if (saved) {
          // A save that reports success wrote both files, so a commit failure is all it can log.
          EXPECT_TRUE(allNew);
          EXPECT_TRUE(LoggedSince(from, "Commit failed"));
        } else {
          EXPECT_TRUE(LoggedSince(from, "cannot write " + (dir_ / "")));
        }
        // Whatever is not on the disk yet goes there at the next save.
        EXPECT_TRUE(pa.PendingChanges() + pb.PendingChanges() > 0 || allNew);
        // A save without faults must leave exactly the two new files, with nothing else in the
        // folder.
        EXPECT_TRUE(HVFparm::SaveAll(false));
        EXPECT_EQ(SnapshotTree(dir_.path()), newFiles);
      });
}
