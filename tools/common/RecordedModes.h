#pragma once
// The printer's print-mode list is known only to the running program. Stored images are
// read against it, so the service tools rebuild it from the modes the recent source images
// were matched with at their reception (the records of "Source.db").
#include <algorithm>
#include <cstring>
#include <memory>

#include "queues/QueueDb.h"
#include "queues/QueueRecord.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"

namespace tooltext {

inline void UseRecordedPrintModes(DiskArray& array, PrintModeTable& modes) {
  auto table = std::make_shared<PrintModeTable::Entries>();
  QueueDb recent(array);
  recent.Load(kSourceDbFile, false);
  recent.Lock();
  for (int i = 0; i < recent.Count(); ++i) {
    const PrintModeEntry& mode = recent.Stored(i)->printMode;
    if (!mode.letter) continue;
    const bool known = std::any_of(table->begin(), table->end(), [&mode](const PrintModeEntry& e) {
      return std::memcmp(&e, &mode, sizeof e) == 0;
    });
    if (!known) table->push_back(mode);
  }
  recent.Unlock();
  modes.Replace(table);
}

}  // namespace tooltext
