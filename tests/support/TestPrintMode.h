#pragma once
// The print mode the storage, reception and queue tests use: letter 'B', "Bquality",
// 360 x 360 dpi, three drop levels (mask 15), modes A 2 and B 5. Installed as the whole table.
#include <cstring>
#include <memory>

#include "channels/PrintModeTable.h"

inline void InstallTestPrintMode() {
  auto table = std::make_shared<PrintModeTable::Entries>();
  PrintModeEntry e{};
  e.letter = 'B';
  std::strcpy(e.name, "Bquality");
  e.resolutionX = 360;
  e.resolutionY = 360;
  e.dropLevelCount = 3;
  e.modeA = 2;
  e.modeB = 5;
  e.dropLevelMask = 15;
  table->push_back(e);
  PrintModeTable::Instance().Replace(table);
}
