#include <gtest/gtest.h>

#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "storage/DiskArray.h"
#include "tests/storage/StorageFixture.h"

using Message = FakeArrayHost::Message;

class DiskArrayTest : public StorageTest {};

TEST_F(DiskArrayTest, FirstStartCreatesArrayOnEFG) {
  for (char c : {'e', 'f', 'g'}) AddVolume(c);
  uint32_t from = HVFlog::Instance().WriteCount();
  DiskArray array(host_);
  array.Start();

  EXPECT_EQ(ReadMarker('e'), "1 3");
  EXPECT_EQ(ReadMarker('f'), "2 3");
  EXPECT_EQ(ReadMarker('g'), "3 3");
  EXPECT_EQ(array.Letter(0), 'E');
  EXPECT_EQ(array.Letter(1), 'F');
  EXPECT_EQ(array.Letter(2), 'G');
  EXPECT_EQ(array.state(), DiskArray::kReady);
  EXPECT_EQ(array.memberCount(), 3);
  EXPECT_EQ(array.availableCount(), 3);
  EXPECT_EQ(array.dataMembers(), 2);
  EXPECT_EQ(array.paritySlot(), 2);
  for (char c : {'e', 'f', 'g'})
    for (const char* f : {"data", "source", "layout", "receiving"}) EXPECT_TRUE(platform::IsDirectory(File(c, f)));
  auto log = LogSince(from);
  for (const char* line : {"Creating the disks array", "..Total physical disks found: 3", "..Disk [E] => Index [1]",
                           "..Disk [F] => Index [2]", "..Disk [G] => Index [3]", "..Array configuration completed: 3",
                           "Array disk available/configured [3/3]"})
    EXPECT_TRUE(Contains(log, line)) << line;
  EXPECT_TRUE(host_.messages.empty());

  // The next start finds the same array through the markers.
  DiskArray again(host_);
  again.Start();
  EXPECT_EQ(again.state(), DiskArray::kReady);
  EXPECT_EQ(again.Letter(2), 'G');
}

TEST_F(DiskArrayTest, SmallArraysHaveNoParity) {
  struct Case {
    const char* volumes;
    int d, p;
  } cases[] = {{"e", 1, 0}, {"ef", 2, 0}, {"efgh", 3, 3}, {"efghi", 4, 4}};
  for (const Case& c : cases) {
    SetUp();
    for (const char* v = c.volumes; *v; ++v) AddVolume(*v);
    DiskArray array(host_);
    array.Start();
    EXPECT_EQ(array.state(), DiskArray::kReady) << c.volumes;
    EXPECT_EQ(array.dataMembers(), c.d) << c.volumes;
    EXPECT_EQ(array.paritySlot(), c.p) << c.volumes;
    EXPECT_EQ(array.DataMemberOf(7), 7 % c.d);
    EXPECT_EQ(array.StripeOf(7), 7 / c.d);
  }
}

TEST_F(DiskArrayTest, ScanStopsAtEightCandidatesAndArrayTakesFive) {
  for (char c = 'c'; c <= 'l'; ++c) AddVolume(c);  // ten volumes
  uint32_t from = HVFlog::Instance().WriteCount();
  DiskArray array(host_);
  array.Start();
  EXPECT_TRUE(Contains(LogSince(from), "..Total physical disks found: 8"));
  EXPECT_EQ(array.memberCount(), 5);
  EXPECT_EQ(ReadMarker('c'), "1 5");
  EXPECT_EQ(ReadMarker('g'), "5 5");
  EXPECT_FALSE(HasMarker('h'));
  EXPECT_EQ(array.state(), DiskArray::kReady);
}

TEST_F(DiskArrayTest, MarkerChecks) {
  struct Case {
    const char* marker;  // on F; E and G hold members 1 and 3 of 3
    bool kept;
  } cases[] = {{"2 3", true}, {"1 7", false}, {"0 3", false}, {"9 3", false}, {"garbage", false}, {"", false}};
  for (const Case& c : cases) {
    SetUp();
    host_.messages.clear();
    for (char v : {'e', 'f', 'g'}) AddVolume(v);
    WriteMarker('e', "1 3");
    WriteMarker('f', c.marker);
    WriteMarker('g', "3 3");
    DiskArray array(host_);
    array.Start();
    EXPECT_EQ(HasMarker('f'), c.kept) << c.marker;
    if (c.kept) {
      EXPECT_EQ(array.state(), DiskArray::kReady) << c.marker;
      EXPECT_EQ(array.Letter(1), 'F');
    } else {
      // The volume gives no member in this run (and is not taken as a replacement).
      EXPECT_EQ(array.state(), DiskArray::kDegradedData) << c.marker;
      EXPECT_EQ(array.Letter(1), 0);
      EXPECT_FALSE(array.rebuilding());
      EXPECT_EQ(host_.messages, (std::vector<Message>{{311, 2}})) << c.marker;
    }
  }
}

TEST_F(DiskArrayTest, DegradedStartsRaiseTheirMessages) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, const char*>> markers;
    const char* unmarked;  // volumes with "Brevant" and no marker
    uint8_t state;
    std::vector<Message> messages;
  } cases[] = {
      {"data member missing", {{'e', "1 3"}, {'g', "3 3"}}, "", DiskArray::kDegradedData, {{311, 2}}},
      {"parity member missing", {{'e', "1 3"}, {'f', "2 3"}}, "", DiskArray::kDegradedParity, {{311, 3}}},
      {"two of two, one missing", {{'e', "1 2"}}, "h", DiskArray::kFailure, {{301, 0}}},
      {"two of four missing", {{'e', "1 4"}, {'f', "2 4"}}, "", DiskArray::kFailure, {{310, 0}}},
      {"one of one missing", {{'e', "2 1"}}, "", DiskArray::kFailure, {{301, 0}}},
  };
  for (const Case& c : cases) {
    SetUp();
    host_.messages.clear();
    for (auto& [letter, text] : c.markers) {
      AddVolume(letter);
      WriteMarker(letter, text);
    }
    for (const char* v = c.unmarked; *v; ++v) AddVolume(*v);
    uint32_t from = HVFlog::Instance().WriteCount();
    DiskArray array(host_);
    array.Start();
    EXPECT_EQ(array.state(), c.state) << c.name;
    EXPECT_EQ(host_.messages, c.messages) << c.name;
    EXPECT_TRUE(Contains(LogSince(from), "Array degraded!")) << c.name;
    EXPECT_FALSE(array.rebuilding()) << c.name;
    EXPECT_FALSE(HasMarker('h')) << c.name;
  }
}

TEST_F(DiskArrayTest, EmbeddedEditionNumbersTheFailedPhysicalDisk) {
  host_.embedded = true;
  // Physical disks 0 and 2 of list B are there, disk 1 is not: the failed disk is the
  // last slot below N without its physical disk.
  host_.physicalIds = {"PCI\\VEN_8086\\4&1DFE505E&0&040000", "PCI\\VEN_8086\\4&1DFE505E&0&020000"};
  AddVolume('c');  // never scanned on the embedded edition
  for (char c : {'d', 'e'}) AddVolume(c);
  WriteMarker('d', "1 3");
  WriteMarker('e', "3 3");
  AddVolume('f', true);  // a volume without "Brevant": it gets the folder (and becomes new)
  WriteMarker('c', "2 3");
  host_.physicalIds.push_back("USB\\5&E0C38A7&0&0.0.0");
  DiskArray array(host_);
  array.Start();
  EXPECT_TRUE(platform::IsDirectory(File('f', "")));
  EXPECT_TRUE(array.PhysicalSlotFound(0));
  EXPECT_FALSE(array.PhysicalSlotFound(1));
  EXPECT_TRUE(array.PhysicalSlotFound(2));
  // F is a new volume: it replaces member 2 and a rebuild runs (no message).
  EXPECT_EQ(array.Letter(1), 'F');
  array.WaitForRebuild();
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_EQ(ReadMarker('f'), "2 3");

  // Without a replacement the message carries the physical disk's number.
  SetUp();
  host_.messages.clear();
  for (char c : {'d', 'e'}) AddVolume(c);
  WriteMarker('d', "1 3");
  WriteMarker('e', "3 3");
  DiskArray second(host_);
  second.Start();
  EXPECT_EQ(second.state(), DiskArray::kDegradedData);
  EXPECT_EQ(host_.messages, (std::vector<Message>{{311, 2}}));
}

TEST_F(DiskArrayTest, StartRemovesInterruptedReceptions) {
  auto array = StartArray();
  for (char c : {'e', 'f', 'g'}) {
    std::FILE* f = std::fopen(File(c, "receiving/1-1.data").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fclose(f);
  }
  DiskArray again(host_);
  again.Start();
  for (char c : {'e', 'f', 'g'}) EXPECT_FALSE(platform::FileExists(File(c, "receiving/1-1.data")));
}

// The test volumes are folders on one file system, as the demo's are: it counts once,
// so the array offers that file system's space (not two data members of its size, less
// three times its use, which left nothing free on a disk more than two thirds full).
TEST_F(DiskArrayTest, CapacityCountsASharedFileSystemOnce) {
  auto array = StartArray();
  double total = 0, freeSpace = 0;
  array->Capacity(total, freeSpace);
  uint64_t volFree = 0, volTotal = 0;
  ASSERT_TRUE(platform::VolumeSpace('e', volFree, volTotal));
  const double mib = 1024.0 * 1024.0;
  EXPECT_NEAR(total, static_cast<double>(volTotal) / mib, 1.0);
  // Other programs write to the same file system meanwhile.
  EXPECT_NEAR(freeSpace, static_cast<double>(volFree) / mib, 512.0);
  EXPECT_GT(freeSpace, 0.0);
}

TEST_F(DiskArrayTest, CapacityOfMembersOnSeparateAndSharedFileSystems) {
  using Space = DiskArray::MemberSpace;
  constexpr uint64_t M = 1 << 20;
  // Member (slot, file system, total, free) in MiB.
  auto member = [](int slot, uint64_t device, uint64_t total, uint64_t free) {
    return Space{slot, device, total * M, free * M};
  };
  struct Case {
    const char* name;
    int members, paritySlot;
    std::vector<Space> space;
    double total, free;
  } cases[] = {
      // Disks of their own: the data members times the smallest, less all the space used.
      {"three disks", 3, 2, {member(0, 1, 100, 90), member(1, 2, 100, 80), member(2, 3, 100, 70)}, 200, 140},
      {"three disks, one smaller", 3, 2, {member(0, 1, 100, 90), member(1, 2, 80, 70), member(2, 3, 120, 110)}, 160,
       130},
      {"parity disk missing", 3, 2, {member(0, 1, 100, 90), member(1, 2, 100, 90)}, 100, 80},
      {"two disks, no parity", 2, 0, {member(0, 1, 100, 90), member(1, 2, 100, 90)}, 200, 180},
      {"file systems unknown", 3, 2, {member(0, 0, 100, 90), member(1, 0, 100, 80), member(2, 0, 100, 70)}, 200, 140},
      {"nearly full disks", 3, 2, {member(0, 1, 100, 20), member(1, 2, 100, 20), member(2, 3, 100, 20)}, 200, 0},
      // Shared file systems count once.
      {"one file system", 3, 2, {member(0, 7, 300, 200), member(1, 7, 300, 200), member(2, 7, 300, 200)}, 300, 200},
      {"data shared, parity alone", 3, 2, {member(0, 7, 100, 80), member(1, 7, 100, 80), member(2, 8, 100, 95)}, 100,
       75},
      {"parity beside data", 3, 2, {member(0, 7, 100, 80), member(1, 8, 100, 95), member(2, 7, 100, 80)}, 200, 175},
      {"two members, one file system", 2, 0, {member(0, 7, 100, 40), member(1, 7, 100, 40)}, 100, 40},
  };
  for (const Case& c : cases) {
    double total = -1, freeSpace = -1;
    DiskArray::CapacityOf(c.space.data(), static_cast<int>(c.space.size()), c.members, c.paritySlot, total,
                          freeSpace);
    EXPECT_DOUBLE_EQ(total, c.total) << c.name;
    EXPECT_DOUBLE_EQ(freeSpace, c.free) << c.name;
  }
}

TEST_F(DiskArrayTest, MemberFilesRefuseNamesThatLeaveTheirFolder) {
  auto array = StartArray();
  EXPECT_FALSE(array->MemberFile(0, "data", "1-2", ".data").empty());
  for (const char* bad : {"../1", "a/b", "a\\b", "..", ".hidden", "C:x"})
    EXPECT_TRUE(array->MemberFile(0, "data", bad, ".data").empty()) << bad;
  EXPECT_TRUE(array->MemberFile(5, "data", "1-2", ".data").empty());
}

// A service tool reads the array beside the running program: attaching changes nothing
// (no array made, no reception cleaned, no marker deleted, no rebuild, no message).
TEST_F(DiskArrayTest, AttachReadsTheMarkersAndChangesNothing) {
  DiskArray none(host_);
  AddVolume('e');
  EXPECT_FALSE(none.Attach()) << "no marker: no array";
  EXPECT_FALSE(platform::FileExists(File('e', "DivIvi")));

  SetUp();
  auto array = StartArray();
  std::FILE* f = std::fopen(File('e', "receiving/1-1.data").c_str(), "wb");
  ASSERT_TRUE(f);
  std::fclose(f);
  RemoveVolume('f');
  AddVolume('h');  // a new volume the program would rebuild onto
  host_.messages.clear();
  DiskArray attached(host_);
  ASSERT_TRUE(attached.Attach());
  EXPECT_EQ(attached.state(), DiskArray::kDegradedData);
  EXPECT_EQ(attached.missingSlot(), 1);
  EXPECT_EQ(attached.Letter(0), 'E');
  EXPECT_EQ(attached.Letter(1), 0);
  EXPECT_EQ(attached.paritySlot(), 2);
  EXPECT_FALSE(attached.rebuilding());
  EXPECT_TRUE(platform::FileExists(File('e', "receiving/1-1.data")));
  EXPECT_FALSE(platform::FileExists(File('h', "DivIvi")));
  EXPECT_TRUE(host_.messages.empty());

  RemoveVolume('g');
  DiskArray twoMissing(host_);
  EXPECT_FALSE(twoMissing.Attach());
  EXPECT_EQ(twoMissing.state(), DiskArray::kFailure);
}
