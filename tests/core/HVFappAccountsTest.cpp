/*
 * Tests the account files and logins of HVFapp. MakeAccount builds fixed-size records with
 * scrambled passwords, and the tests write them raw into an admin file and a user file.
 * LoadAccounts must then be called before Authenticate can find them. Authenticate returns an
 * access level and fills in the account name when the name is empty. Service passwords are derived
 * from serviceSecret and the calendar date.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "framework/core/HVFapp.h"
#include "framework/platform/Files.h"
#include "tests/support/TempDir.h"

namespace {

// Fails the calling test if MakeAccount refuses the record.
HVFaccount Account(const char* name, const char* password, uint8_t storedLevel) {
  HVFaccount a;
  EXPECT_TRUE(HVFapp::MakeAccount(name, password, storedLevel, a));
  return a;
}

// Writes the records byte for byte, sizeof(HVFaccount) each, then extraBytes of 'x' to imitate a
// cut-off record.
void WriteAccounts(const std::string& path, const std::vector<HVFaccount>& list, size_t extraBytes = 0) {
  std::string data(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(HVFaccount));
  data.append(extraBytes, 'x');
  ASSERT_TRUE(platform::WriteFileAtomic(path, data.data(), data.size()));
}

TEST(Accounts, ScramblingIsStable) {
  // Account files outlive program versions: the scrambled bytes of a few characters,
  // among them one above 127 (taken as a negative 8-bit value), are fixed.
  HVFaccount a = Account("n", "a\xE9Z", 0);
  // The length is 3 because the \xE9 character is a single byte in this literal.
  EXPECT_EQ(a.length, 3);
  EXPECT_EQ(a.password[0], 0xAC);
  EXPECT_EQ(a.password[1], 0x6B);
  EXPECT_EQ(a.password[2], 0x76);
  HVFaccount tooLong;
  // A 31-character password and a 32-character name are both refused.
  EXPECT_FALSE(HVFapp::MakeAccount("n", "0123456789012345678901234567890", 1, tooLong));
  EXPECT_FALSE(HVFapp::MakeAccount("a name of thirty-two characters!", "pw", 1, tooLong));
}

class AccountFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stored levels are 2 and 1 for the users and 2 and 3 for the admins; the users' and admins'
    // first records share a password.
    WriteAccounts(dir / "users.dat", {Account("alice", "secret", 2), Account("bob", "Pass123", 1)});
    WriteAccounts(dir / "admins.dat", {Account("root", "secret", 2), Account("hv", "hvpass", 3)});
    app.LoadAccounts((dir / "admins.dat").c_str(), (dir / "users.dat").c_str());
  }
  TempDir dir;
  HVFapp app;
};

TEST_F(AccountFiles, PasswordsIdentifyTheAccount) {
  struct Case {
    const char* nameIn;
    const char* password;
    int level;
    const char* nameOut;
  };
  // An empty name searches every account and takes the matched name; a user gets its stored level
  // and an admin its stored level + 1. A given name matches only the account with exactly that
  // name. A failed match returns 0 and leaves the name as given.
  const Case cases[] = {
      {"", "secret", 3, "root"},    // an admin record wins over a user record; stored level + 1
      {"", "Pass123", 1, "bob"},
      {"", "hvpass", 4, "hv"},      // admin stored 3 gives HV-Admin
      {"", "pass123", 0, ""},       // case-sensitive
      {"", "Pass12", 0, ""},        // a prefix is not the password
      {"", "Pass1234", 0, ""},      // nor is a longer text
      {"", "", 0, ""},
      {"alice", "secret", 2, "alice"},  // a given name only matches its own account
      {"root", "secret", 3, "root"},
      {"mallory", "secret", 0, "mallory"},
      {"bob", "hvpass", 0, "bob"},
      {"ali", "secret", 0, "ali"},      // names compare whole: no prefix,
      {"alicex", "secret", 0, "alicex"},  // no longer name,
      {"Alice", "secret", 0, "Alice"},  // and letter case counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    char name[32] = {};
    std::strcpy(name, c.nameIn);
    EXPECT_EQ(app.Authenticate(name, c.password), c.level);
    EXPECT_STREQ(name, c.nameOut);
  }
}

TEST_F(AccountFiles, EmptyPasswordNeverMatches) {
  // The user file is replaced by one record whose stored password is empty, and the empty password
  // must not match it.
  WriteAccounts(dir / "users.dat", {Account("blank", "", 1)});
  app.LoadAccounts((dir / "admins.dat").c_str(), (dir / "users.dat").c_str());
  char name[32] = {};
  EXPECT_EQ(app.Authenticate(name, ""), 0);
}

// The user file holds two 64-byte records plus 10 stray bytes. Loading keeps the 2 whole records,
// rewrites the file to 128 bytes, and creates the missing admin file empty.
TEST(AccountFilesLoad, MissingFilesAreCreatedAndPartialRecordsDropped) {
  TempDir dir;
  WriteAccounts(dir / "users.dat", {Account("a", "one", 1), Account("b", "two", 2)}, 10);
  HVFapp app;
  app.LoadAccounts((dir / "admins.dat").c_str(), (dir / "users.dat").c_str());
  EXPECT_EQ(app.UserCount(), 2);
  EXPECT_EQ(app.AdminCount(), 0);
  EXPECT_EQ(platform::FileSize(dir / "admins.dat"), 0);
  EXPECT_EQ(platform::FileSize(dir / "users.dat"), 128);
  char name[32] = {};
  EXPECT_EQ(app.Authenticate(name, "two"), 2);
  EXPECT_STREQ(name, "b");
}

TEST(AccountFilesLoad, UnterminatedNamesAreCut) {
  TempDir dir;
  HVFaccount a = Account("x", "pw", 1);
  // Fills the whole name field with no terminating NUL; loading cuts it to 31 characters.
  std::memset(a.name, 'N', sizeof a.name);
  WriteAccounts(dir / "users.dat", {a});
  HVFapp app;
  app.LoadAccounts((dir / "admins.dat").c_str(), (dir / "users.dat").c_str());
  char name[32] = {};
  EXPECT_EQ(app.Authenticate(name, "pw"), 1);
  EXPECT_EQ(std::string(name), std::string(31, 'N'));
}

class ServiceLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixing the time zone to UTC fixes where each day's service password changes.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  HVFapp app;
  const time_t noon = 1616587200;  // 24/03/2021 12:00 UTC
};

// With no secret set, the service password is empty and nothing is accepted, not even an empty
// text.
TEST_F(ServiceLogin, NoSecretNoServiceLogin) {
  EXPECT_EQ(app.ServicePassword(noon), "");
  EXPECT_FALSE(app.IsServicePassword("", noon));
  EXPECT_FALSE(app.IsServicePassword("abcdeK12A", noon));
}

TEST_F(ServiceLogin, PasswordChangesDailyAndDependsOnTheSecret) {
  std::strcpy(app.serviceSecret, "correct horse");
  std::string today = app.ServicePassword(noon);
  // The shape is five lowercase letters, one capital, two to four digits, then a capital.
  EXPECT_TRUE(std::regex_match(today, std::regex("[a-z]{5}[A-Z][0-9]{2,4}[A-Z]"))) << today;
  EXPECT_TRUE(app.IsServicePassword(today.c_str(), noon));
  // Eleven hours after noon is still the same UTC day, while twenty-four hours later is the next
  // day and is refused.
  EXPECT_TRUE(app.IsServicePassword(today.c_str(), noon + 11 * 3600));  // same date
  EXPECT_FALSE(app.IsServicePassword(today.c_str(), noon + 24 * 3600));
  EXPECT_FALSE(app.IsServicePassword(today.substr(0, today.size() - 1).c_str(), noon));
  std::string other = app.ServicePassword(noon + 24 * 3600);
  EXPECT_NE(other, today);
  std::strcpy(app.serviceSecret, "battery staple");
  EXPECT_NE(app.ServicePassword(noon), today);
}

}  // namespace
