/*
 * Tests text translation from a language table in CSV form, and the time formatter. Keys in angle
 * brackets are looked up in the loaded table and replaced. Translate returns a check code telling
 * whether the text had no keys, had all its keys found, or had one missing, but only while
 * checkLocalization is set. Without a table each key is shown as written, minus its brackets.
 * FormatTime builds dates, times and durations from bit flags into a small set of rotating static
 * buffers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "framework/core/HVFapp.h"
#include "tests/support/TempDir.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // ASSERT_TRUE in a void helper returns only from this helper; the fixture then fails at
  // LoadLanguages.
  ASSERT_TRUE(f);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

class Languages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows mix ',' and ';' between fields, CRLF and LF endings, a '#' after a key and a line
    // that starts with '#', so loading meets each form.
    WriteText(dir / "Languages.csv",
              "\xEF\xBB\xBFKey;English,Deutsch\r\n"
              "Key,English,Deutsch Sprache\r\n"
              "Printing,Printing,Drucken\r\n"
              "Exit to shell;Exit to shell,\r\n"
              "Gr\xC3\xB6\xC3\x9F" "e,Size,Gr\xC3\xB6\xC3\x9F" "e\n"
              "Two|Lines,Two|Lines\n"
              "Comment#not part of the key,x,y\n"
              "#only a comment,x,y\n");
    ASSERT_TRUE(app.LoadLanguages((dir / "Languages.csv").c_str()));
    app.checkLocalization = true;
  }
  TempDir dir;
  HVFapp app;
};

TEST_F(Languages, TranslateReplacesKeysAndReportsTheCheckCode) {
  struct Case {
    const char* text;
    const wchar_t* expected;
    int check;
  };
  // Inside a key '|' becomes a line break, even when the key is not found, while '|' between keys
  // stays. An unclosed '<' leaves the whole text as written, the found key before it included, and
  // reports a missing key.
  const Case cases[] = {
      {"plain text", L"plain text", HVFapp::kCheckNoKeys},
      {"<Printing>", L"Printing", HVFapp::kCheckAllFound},
      {"x <Printing> y", L"x Printing y", HVFapp::kCheckAllFound},
      {"<Printing>|<Exit to shell>", L"Printing|Exit to shell", HVFapp::kCheckAllFound},
      {"<Two|Lines>", L"Two\nLines", HVFapp::kCheckAllFound},
      {"<Comment>", L"Comment", HVFapp::kCheckAllFound},
      {"<Gr\xC3\xB6\xC3\x9F" "e>", L"Gr\u00f6\u00dfe", HVFapp::kCheckAllFound},
      {"<Printing> <Unknown|key>", L"Printing Unknown\nkey", HVFapp::kCheckMissing},
      {"<printing>", L"printing", HVFapp::kCheckMissing},  // keys are case-sensitive
      {"<Printing> a < b", L"<Printing> a < b", HVFapp::kCheckMissing},  // unclosed '<'
      {"caf\xE9 <Printing>", L"caf\u00e9 Printing", HVFapp::kCheckAllFound},  // 8-bit byte as Latin-1
      {"<Deutsch>", L"Deutsch Sprache - Deutsch", HVFapp::kCheckAllFound},  // column names are keys
      {"", L"", HVFapp::kCheckNoKeys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::wstring out;
    EXPECT_EQ(app.Translate(c.text, out), c.check);
    EXPECT_EQ(out, c.expected);
  }
  // Counts the key column too: Key, English and Deutsch give 3.
  EXPECT_EQ(app.LanguageColumns(), 3);
}

TEST_F(Languages, CheckCodeOnlyWhileTheCheckIsOn) {
  app.checkLocalization = false;
  std::wstring out;
  // With the check off the result is 0 even for an unknown key, which still loses its brackets.
  EXPECT_EQ(app.Translate("<Unknown>", out), 0);
  EXPECT_EQ(out, L"Unknown");
}

TEST_F(Languages, Utf8FormForDrawing) {
  // Both the translated key and the stray 8-bit byte come out in UTF-8 form.
  EXPECT_EQ(app.TranslateUtf8("<Gr\xC3\xB6\xC3\x9F" "e>: caf\xE9"), "Gr\xC3\xB6\xC3\x9F" "e: caf\xC3\xA9");
}

TEST(LanguagesMissing, WithoutTheFileKeysShowAsWritten) {
  HVFapp app;
  EXPECT_FALSE(app.LoadLanguages("/nonexistent/Languages.csv"));
  std::wstring out;
  // Without a table each key only loses its brackets, and the '|' between keys stays.
  app.Translate("<Printing>|<Exit>", out);
  EXPECT_EQ(out, L"Printing|Exit");
}

TEST(FormatTime, FlagsSelectTheParts) {
  const int64_t t = 1616594709;  // 24/03/2021 14:05:09 UTC
  struct Case {
    int flags;
    int64_t seconds;
    int ms;
    const char* expected;
  };
  // Flags combine: 0x01 gives the date with a two-digit year and a trailing space, 0x20 the
  // four-digit one, 0x02 hh:mm:ss, 0x04 adds milliseconds, 0x40 hh:mm and 0x10 yymmdd, so 0x03
  // gives "24/03/21 14:05:09". 0x08 reads seconds as a duration: 90061 = 1 day, 1 h, 1 min, 1 s
  // gives "1:01:01:01".
  const Case cases[] = {
      {0x41, t, 0, "24/03/21 14:05"},
      {0x01, t, 0, "24/03/21 "},
      {0x20, t, 0, "24/03/2021 "},
      {0x02, t, 0, "14:05:09"},
      {0x06, t, 7, "14:05:09.007"},
      {0x03, t, 0, "24/03/21 14:05:09"},
      {0x10, t, 0, "210324"},
      {0x12, t, 0, "14:05:09210324"},
      {0x01, 0, 0, "00/00/00 "},
      {0x22, 0, 0, "00/00/0000 00:00:00"},
      {0x08, 3725, 0, "1:02:05"},
      {0x08, 59, 0, "0:00:59"},
      {0x08, 90061, 0, "1:01:01:01"},
      {0x0B, 90061, 0, "1:01:01:01"},  // a duration ignores the other flags
      {0x00, t, 0, ""},
      {0x7F & ~0x08, t, 999, "24/03/21 24/03/2021 14:05:09.9992103241"},  // cut at 39 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // The last case, 0x77, asks for every part but the duration: 9 + 11 + 12 + 7 = 39 characters
    // are kept and the rest is cut.
    EXPECT_STREQ(HVFapp::FormatTime(c.flags, c.seconds, c.ms, true), c.expected);
  }
}

TEST(FormatTime, TenResultsCanBeUsedAtOnce) {
  const char* results[HVFapp::kTimeBuffers];
  // Durations of 0 to 9 seconds give "0:00:00" to "0:00:09", one per buffer.
  for (int i = 0; i < HVFapp::kTimeBuffers; ++i) results[i] = HVFapp::FormatTime(0x08, i, 0, true);
  std::set<const char*> distinct(results, results + HVFapp::kTimeBuffers);
  // All ten pointers differ, so no call overwrote an earlier result while ten were in use.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(HVFapp::kTimeBuffers));
  for (int i = 0; i < HVFapp::kTimeBuffers; ++i) EXPECT_EQ(results[i], "0:00:0" + std::to_string(i));
  // The eleventh call reuses the oldest buffer.
  const char* again = HVFapp::FormatTime(0x08, 0, 0, true);
  EXPECT_TRUE(distinct.count(again));
}

}  // namespace
