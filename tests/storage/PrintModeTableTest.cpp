/*
 * Tests the table of print modes: FromReply cuts a reply buffer into entries and ends them with a
 * zero entry, Replace installs a shared list and adds a zero entry where the last one is not, and
 * Get hands out a snapshot that a reader keeps using while another thread replaces the table.
 */
#include "storage/PrintModeTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

TEST(PrintModeTable, ReplyBecomesEntriesAndAZeroEntry) {
  // Records are 52 bytes, so 114 bytes give two whole records and 10 bytes of a third, which is
  // zero-padded; the zero entry appended after it makes four. Byte 113 is offset 9 of the third
  // record, which the test expects as name[8].
  uint8_t reply[52 * 2 + 10] = {};
  reply[0] = 'A';
  reply[52] = 'B';
  reply[104] = 'C';  // a partial third record is zero-padded
  reply[113] = 7;
  auto table = PrintModeTable::FromReply(reply, sizeof reply);
  ASSERT_EQ(table->size(), 4u);
  EXPECT_EQ((*table)[2].letter, 'C');
  EXPECT_EQ((*table)[2].name[8], 7);
  EXPECT_EQ((*table)[2].dropLevelMask, 0u);
  EXPECT_EQ((*table)[3].letter, 0);

  PrintModeTable modes;
  EXPECT_EQ(modes.Get()->size(), 1u);  // only the terminator before the first reply
  modes.Replace(table);
  EXPECT_EQ(modes.Get()->size(), 4u);
  auto noTerminator = std::make_shared<PrintModeTable::Entries>(1, PrintModeEntry{});
  (*noTerminator)[0].letter = 'X';
  modes.Replace(noTerminator);
  ASSERT_EQ(modes.Get()->size(), 2u);
  EXPECT_EQ(modes.Get()->back().letter, 0);
}

TEST(PrintModeTable, ReadersKeepTheirSnapshotWhileItIsReplaced) {
  PrintModeTable modes;
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  // Every table holds entries whose letter and resolution agree; a reader of a freed or
  // half-built table would see them disagree.
  std::thread reader([&] {
    while (!stop) {
      // The reader holds its own shared snapshot, so a Replace made during the loop must not free
      // or change the entries it walks.
      PrintModeTable::Snapshot s = modes.Get();
      for (const PrintModeEntry& e : *s) {
        if (e.letter == 0) break;
        ASSERT_EQ(e.resolutionX, static_cast<uint16_t>(e.letter * 10));
      }
      ++reads;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    auto table = std::make_shared<PrintModeTable::Entries>(static_cast<size_t>(1 + i % 17), PrintModeEntry{});
    for (PrintModeEntry& e : *table) {
      e.letter = static_cast<char>('A' + i % 26);
      e.resolutionX = static_cast<uint16_t>(e.letter * 10);
    }
    modes.Replace(table);
  }
  while (reads < 100) std::this_thread::yield();
  stop = true;
  reader.join();
}
