// The data-port key parser that Brevant's settings and the tools' --key share.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "channels/DataPortFormat.h"

// Each case starts from a key filled with 0xA5. ParseKey must return true and write the bytes only
// for exactly 44 hexadecimal digits in either case. A short or long text, a non-hex character, a
// space or an embedded NUL must return false and leave every byte as it was.
TEST(DataPortFormat, KeyIs44HexDigitsOfEitherCaseAndAnythingElseLeavesTheKeyAlone) {
  // The bytes that ParseKey must produce from kDefaultKeyHex, in either letter case.
  const uint8_t kDefault[dataport::kKeySize] = {0x9c, 0x46, 0x69, 0x02, 0x2c, 0xcb, 0xd1, 0x23, 0xe8, 0x97, 0x61,
                                                0x68, 0x04, 0x11, 0x1b, 0x4f, 0xe1, 0xd4, 0x33, 0x74, 0xcc, 0x3e};
  const std::string lower = dataport::kDefaultKeyHex;
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {lower, true},
      {upper, true},
      {lower.substr(0, 43), false},            // one digit short
      {lower + "0", false},                    // one digit over
      {"", false},
      {"g" + lower.substr(1), false},          // not a hexadecimal digit
      {lower.substr(0, 42) + " e", false},
      {std::string(lower.data(), 20) + std::string(1, '\0') + lower.substr(21), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t key[dataport::kKeySize];
    // The 0xA5 fill shows whether a refused parse wrote anything.
    std::memset(key, 0xA5, sizeof key);
    EXPECT_EQ(dataport::ParseKey(c.text, key), c.valid);
    if (c.valid) {
      EXPECT_EQ(std::memcmp(key, kDefault, sizeof key), 0);
    } else {
      for (uint8_t b : key) ASSERT_EQ(b, 0xA5);  // untouched
    }
  }
}
