// Accounts: the two account files, password matching and the date-dependent service login.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/HVFapp.h"
#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "framework/platform/Hmac.h"
#include "framework/platform/Time.h"
#include "framework/system/HVFfbwf.h"

namespace {

// Key of the password scrambling. Account files written with another key cannot be read,
// so this table never changes once files exist.
constexpr uint8_t kPasswordKey[32] = {
    0x7F, 0x56, 0xC8, 0xED, 0x84, 0x79, 0xFB, 0x2E, 0x6D, 0x04, 0x76, 0xC2, 0x51, 0xCD, 0xDC, 0xA8,
    0x4B, 0xEA, 0x54, 0x53, 0x0D, 0xF2, 0xC6, 0x4C, 0x05, 0x8D, 0xA2, 0xD8, 0x4D, 0xFF, 0x7B, 0x1E,
};

constexpr size_t kMaxPassword = sizeof(HVFaccount::password);

// Scrambles `length` bytes of `password` into `out` (the same for storing and checking).
void Scramble(const char* password, size_t length, uint8_t* out) {
  for (size_t i = 0; i < length; ++i) {
    int32_t product = static_cast<int32_t>(static_cast<int8_t>(password[i])) * 989;
    uint32_t quotient = static_cast<uint32_t>(product) / 13u;
    out[i] = static_cast<uint8_t>(quotient & 0xFF) ^ kPasswordKey[i % 32];
  }
}

// Reads the records of `path` into `list`. A missing file leaves the list as it is and
// may be created; a file that exists but cannot be read is left alone (false in
// `writable`) so that the write-back cannot empty it.
void LoadList(const std::string& path, std::vector<HVFaccount>& list, bool& writable) {
  writable = true;
  if (!platform::FileExists(path)) return;
  std::string data;
  if (!platform::ReadFile(path, data)) {
    theLog().Write(0, "Can't read %s", path.c_str());
    writable = false;
    return;
  }
  size_t count = data.size() / sizeof(HVFaccount);
  if (data.size() % sizeof(HVFaccount))
    theLog().Write(0, "%s: %d bytes after the last record ignored", path.c_str(),
                   static_cast<int>(data.size() % sizeof(HVFaccount)));
  list.assign(count, HVFaccount{});
  if (count) std::memcpy(list.data(), data.data(), count * sizeof(HVFaccount));
  for (HVFaccount& a : list) a.name[sizeof a.name - 1] = 0;
}

bool SaveList(const std::string& path, const std::vector<HVFaccount>& list, bool writable) {
  if (!writable) return false;
  if (!platform::WriteFileAtomic(path, list.data(), list.size() * sizeof(HVFaccount))) {
    theLog().Write(0, "Can't write %s", path.c_str());
    return false;
  }
  HVFfbwf::CommitFile(path.c_str());
  return true;
}

// Finds the account of `list` whose password is `scrambled` (and whose name is `name`
// unless that is empty).
const HVFaccount* Match(const std::vector<HVFaccount>& list, const char* name, const uint8_t* scrambled,
                        size_t length) {
  for (const HVFaccount& a : list) {
    if (a.length != length || std::memcmp(a.password, scrambled, length) != 0) continue;
    if (name[0] && std::strncmp(name, a.name, sizeof a.name) != 0) continue;
    return &a;
  }
  return nullptr;
}

}  // namespace

bool HVFapp::MakeAccount(const char* name, const char* password, uint8_t storedLevel, HVFaccount& record) {
  std::memset(&record, 0, sizeof record);
  size_t nameLength = std::strlen(name), length = std::strlen(password);
  if (nameLength >= sizeof record.name || length > kMaxPassword) return false;
  std::memcpy(record.name, name, nameLength);
  Scramble(password, length, record.password);
  record.length = static_cast<uint8_t>(length);
  record.level = storedLevel;
  return true;
}

void HVFapp::LoadAccounts(const char* adminsFile, const char* usersFile) {
  adminsFile_ = adminsFile;
  usersFile_ = usersFile;
  LoadList(adminsFile_, admins_, adminsWritable_);
  LoadList(usersFile_, users_, usersWritable_);
  SaveAccounts();
}

bool HVFapp::SaveAccounts() {
  bool admins = SaveList(adminsFile_, admins_, adminsWritable_);
  bool users = SaveList(usersFile_, users_, usersWritable_);
  return admins && users;
}

int HVFapp::Authenticate(char* name, const char* password) const {
  if (!name || !password) return 0;
  size_t length = std::strlen(password);
  // An empty password identifies nobody, not even a record whose password is empty.
  if (length == 0 || length > kMaxPassword) return 0;
  uint8_t scrambled[kMaxPassword];
  Scramble(password, length, scrambled);
  int level = 0;
  const HVFaccount* found = Match(users_, name, scrambled, length);
  if (found) level = found->level;
  // An administrator record wins over a user record with the same password.
  if (const HVFaccount* admin = Match(admins_, name, scrambled, length)) {
    found = admin;
    level = admin->level + 1;
  }
  if (found && !name[0]) {
    std::strncpy(name, found->name, sizeof found->name - 1);
    name[sizeof found->name - 1] = 0;
  }
  return level;
}

std::string HVFapp::ServicePassword(time_t now) const {
  std::string secret(serviceSecret, strnlen(serviceSecret, sizeof serviceSecret));
  if (secret.empty()) return {};
  std::tm tm{};
  platform::BreakDown(now, false, tm);
  char date[64];
  std::snprintf(date, sizeof date, "service %04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  std::array<uint8_t, 32> h = platform::HmacSha256(secret, date);
  // Five lower-case letters, a letter of the weekday table, two numbers and a letter of
  // the month table: 9 to 11 characters, new every day and unknown without the secret.
  static const char kWeekdayLetters[7] = {'K', 'R', 'T', 'V', 'W', 'X', 'Z'};
  static const char kMonthLetters[12] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'J', 'M', 'N', 'P'};
  std::string pw;
  for (int i = 0; i < 5; ++i) pw += static_cast<char>('a' + h[i] % 26);
  pw += kWeekdayLetters[(tm.tm_wday + h[5]) % 7];
  pw += std::to_string(h[6] % 100);
  pw += std::to_string(h[7] % 100);
  pw += kMonthLetters[(tm.tm_mon + h[8]) % 12];
  return pw;
}

bool HVFapp::IsServicePassword(const char* text, time_t now) const {
  if (!text) return false;
  std::string expected = ServicePassword(now);
  if (expected.empty()) return false;
  return platform::ConstantTimeEquals(text, expected);
}
