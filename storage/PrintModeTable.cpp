/*
 * Holds the print-mode table behind a mutex-guarded shared pointer: FromReply builds a writable
 * table, Replace terminates and publishes it, and Get hands out the current one.
 */
#include "storage/PrintModeTable.h"

#include <cstring>

PrintModeTable::PrintModeTable() : table_(std::make_shared<const Entries>(1, PrintModeEntry{})) {}

std::shared_ptr<PrintModeTable::Entries> PrintModeTable::FromReply(const void* reply, size_t length) {
  // Rounds up to whole records: 53 bytes give 2 entries and the terminator makes 3, with every
  // byte past the reply left zero.
  size_t count = (length + sizeof(PrintModeEntry) - 1) / sizeof(PrintModeEntry);
  auto table = std::make_shared<Entries>(count + 1, PrintModeEntry{});
  if (length) std::memcpy(table->data(), reply, length);
  return table;
}

void PrintModeTable::Replace(std::shared_ptr<Entries> table) {
  if (!table) table = std::make_shared<Entries>();
  if (table->empty() || table->back().letter != 0) table->push_back(PrintModeEntry{});
  std::shared_ptr<const Entries> published(std::move(table));
  std::lock_guard<std::mutex> lock(mutex_);
  table_.swap(published);
  // The old table is released after the lock, by whoever drops its last snapshot.
}

PrintModeTable::Snapshot PrintModeTable::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return table_;
}
