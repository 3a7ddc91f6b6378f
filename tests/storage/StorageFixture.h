#pragma once
// Shared set-up of the storage tests: a volume map in a temporary folder, a host that
// records what the array raises and posts, and helpers to build and store jobs.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"
#include "storage/ReceivedJob.h"
#include "tests/support/TempDir.h"

class FakeArrayHost : public ArrayHost {
 public:
  void RaiseMessage(int code, int number) override { messages.push_back({code, number}); }
  void PostCommand(uint32_t command) override { commands.push_back(command); }
  bool IsEmbedded() override { return embedded; }
  std::vector<std::string> PhysicalDiskIds() override { return physicalIds; }
  bool SaveQueueLists() override {
    ++saves;
    if (onSave) onSave();
    return true;
  }

  struct Message {
    int code, number;
    bool operator==(const Message& o) const { return code == o.code && number == o.number; }
  };
  std::vector<Message> messages;
  std::vector<uint32_t> commands;
  bool embedded = false;
  std::vector<std::string> physicalIds;
  int saves = 0;
  std::function<void()> onSave;  // runs on the rebuild thread at the end of each pass
};

// One line of a test image: 8 planes, each a presence byte and the plane line.
struct TestLine {
  std::vector<std::vector<uint8_t>> planes;  // empty vector = absent plane
  const uint8_t* ptrs[8] = {};
  const uint8_t* const* Pointers() {
    for (int p = 0; p < 8; ++p) ptrs[p] = planes[p].empty() ? nullptr : planes[p].data();
    return ptrs;
  }
};

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string VolumeDir(char letter) const;
  // Creates volume `letter` (lower-case folder), with "Brevant" unless `bare`.
  void AddVolume(char letter, bool bare = false);
  void RemoveVolume(char letter);
  void WriteMarker(char letter, const std::string& text);
  std::string ReadMarker(char letter) const;  // "" when missing
  bool HasMarker(char letter) const;
  std::string File(char letter, const std::string& relative) const;  // <volume>/Brevant/<relative>
  std::string ReadBytes(const std::string& path) const;

  // Log lines of channel "Brevant" written since `from` (HVFlog::Instance().WriteCount()).
  std::vector<std::string> LogSince(uint32_t from) const;
  static bool Contains(const std::vector<std::string>& lines, const std::string& text);

  // Installs one mode matching MakeHeader's job as the whole of modes_.
  void InstallPrintModes();
  // A header of `width` pixels by `height` lines that matches InstallPrintModes.
  static void MakeHeader(JobHeader& h, int width, int height);

  // A halftone-like line: planes of which about 70 % of the bytes are zero, in runs.
  static TestLine RandomLine(std::mt19937& rng, int bytesPerPlaneLine, int planes = 8);

  // Starts an array on volumes E, F, G (three members) and returns it.
  std::unique_ptr<DiskArray> StartArray();
  // Receives a job of `lines` on `array`; returns its id ("" on failure).
  std::string StoreJob(DiskArray& array, std::vector<TestLine>& lines, int width, int height = -1);

  std::unique_ptr<TempDir> tmp_;
  std::string root_;
  FakeArrayHost host_;
  PrintModeTable modes_;  // the printer's print modes the jobs are matched against
};
