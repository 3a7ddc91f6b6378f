// The print engine's pieces that need no printer: the data-port key setting.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/HVFparm.h"
#include "print/PrintEngine.h"
#include "tests/support/TempDir.h"

namespace {

TEST(PrintEngine, DataPortKeyComesFromItsSettingOrFallsBackToTheDefault) {
  uint8_t key[PrintEngine::kKeySize];
  uint8_t expected[PrintEngine::kKeySize];
  // No setting registered: the default key.
  PrintEngine::ReadKey(key);
  const char* hex = dataport::kDefaultKeyHex;
  for (int i = 0; i < PrintEngine::kKeySize; ++i) expected[i] = static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
  EXPECT_EQ(std::memcmp(key, expected, sizeof key), 0);

  static char value[HVFparm::kTextSize] = {};
  static HVFparm* setting = new HVFparm(dataport::kKeySetting, dataport::kDefaultKeyHex, value);
  TempDir folder;
  HVFparm::SetFolder(folder.path());
  HVFparm::Load();  // names are looked up once the parameters are loaded
  struct Case {
    const char* text;
    uint8_t first, last;
  } cases[] = {{"00112233445566778899aabbccddeeff00112233aBcD", 0x00, 0xcd},
               {"not a key", expected[0], expected[21]},
               {"00112233445566778899aabbccddeeff00112233aBcX", expected[0], expected[21]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(setting->SetText(c.text));
    PrintEngine::ReadKey(key);
    EXPECT_EQ(key[0], c.first);
    EXPECT_EQ(key[21], c.last);
  }
}

}  // namespace
