#pragma once
// The print mode the storage, reception and queue tests use: letter 'B', "Bquality",
// 360 x 360 dpi, three drop levels (mask 15), modes A 2 and B 5. Installed as the whole table
// of the test's own print-mode table.
#include <cstring>
#include <memory>

#include "storage/JobHeader.h"
#include "storage/PrintModeTable.h"

inline void InstallTestPrintMode(PrintModeTable& modes) {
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
  modes.Replace(table);
}

// Sets the print-mode fields of an image header to match InstallTestPrintMode: 360 x 360 dpi,
// drop levels 1, 2, 3, modes A 2 and B 5.
inline void SetTestPrintMode(JobHeader& h) {
  h.resolutionX = 360;
  h.resolutionY = 360;
  h.dropLevelCount = 3;
  h.dropLevels[0] = 1;
  h.dropLevels[1] = 2;
  h.dropLevels[2] = 3;
  h.modeA = 2;
  h.modeB = 5;
}
