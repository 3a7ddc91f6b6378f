/*
 * Gives each storage test its own temporary tree of volume directories, made the platform volume
 * root in SetUp, so volumes can be added or removed by letter. Helpers write and read the DivIvi
 * marker and other files under a volume's Brevant folder, collect log entries on the Brevant
 * channel, and build random plane lines. StartArray and StoreJob drive a DiskArray over volumes e,
 * f and g through a ReceivedJob, from header to finish. SetUp must run first, since every path is
 * built from root_.
 */
#include "tests/storage/StorageFixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "tests/support/TestPrintMode.h"

void StorageTest::SetUp() {
  tmp_ = std::make_unique<TempDir>();
  root_ = *tmp_ / "volumes";
  platform::MakeDirs(root_);
  // The volume root points into the temporary directory before any volume exists, so later
  // AddVolume calls land there.
  platform::SetVolumeRoot(root_);
  InstallPrintModes();
}

void StorageTest::TearDown() { tmp_.reset(); }

std::string StorageTest::VolumeDir(char letter) const {
  // The letter is lower-cased, so 'E' and 'e' name the same directory.
  return root_ + "/" + std::string(1, static_cast<char>(std::tolower(letter)));
}

void StorageTest::AddVolume(char letter, bool bare) {
  platform::MakeDirs(VolumeDir(letter));
  // A bare volume has no Brevant folder, so marker and job paths under it do not exist.
  if (!bare) platform::MakeDirs(VolumeDir(letter) + "/Brevant");
}

void StorageTest::RemoveVolume(char letter) { platform::RemoveTree(VolumeDir(letter)); }

void StorageTest::WriteMarker(char letter, const std::string& text) {
  std::ofstream(VolumeDir(letter) + "/Brevant/DivIvi", std::ios::binary) << text;
}

std::string StorageTest::ReadMarker(char letter) const {
  std::string text;
  platform::ReadFile(VolumeDir(letter) + "/Brevant/DivIvi", text);
  return text;
}

bool StorageTest::HasMarker(char letter) const { return platform::FileExists(VolumeDir(letter) + "/Brevant/DivIvi"); }

std::string StorageTest::File(char letter, const std::string& relative) const {
  return VolumeDir(letter) + "/Brevant/" + relative;
}

std::string StorageTest::ReadBytes(const std::string& path) const {
  std::string data;
  platform::ReadFile(path, data);
  return data;
}

std::vector<std::string> StorageTest::LogSince(uint32_t from) const {
  HVFlog& log = HVFlog::Instance();
  std::vector<std::string> lines;
  // AddChannel is used here only to get the channel number to match; entries from `from` up to the
  // current write count are scanned.
  int channel = log.AddChannel("Brevant");
  for (uint32_t n = from; n != log.WriteCount(); ++n) {
    const HVFlog::Entry& e = log.EntryAt(n);
    if (e.channel == channel) lines.emplace_back(e.text);
  }
  return lines;
}

bool StorageTest::Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l == text) return true;
  return false;
}

void StorageTest::InstallPrintModes() {
  InstallTestPrintMode(modes_);
}

void StorageTest::MakeHeader(JobHeader& h, int width, int height) {
  h.Clear();
  std::strcpy(h.name, "test image");
  h.width = width;
  h.height = height;
  SetTestPrintMode(h);
}

TestLine StorageTest::RandomLine(std::mt19937& rng, int bytesPerPlaneLine, int planes) {
  TestLine line;
  // Eight planes are always made; those at or above `planes` stay empty.
  line.planes.resize(8);
  for (int p = 0; p < planes; ++p) {
    std::vector<uint8_t>& plane = line.planes[p];
    // Each plane is one byte longer than bytesPerPlaneLine and starts with 1, then alternates runs
    // of 0 to 23 zeros with 1 to 8 non-zero bytes.
    plane.assign(static_cast<size_t>(bytesPerPlaneLine) + 1, 0);
    plane[0] = 1;
    size_t i = 1;
    while (i < plane.size()) {
      i += rng() % 24;  // a run of zeros
      for (size_t n = 1 + rng() % 8; n && i < plane.size(); --n, ++i) plane[i] = static_cast<uint8_t>(1 + rng() % 255);
    }
  }
  return line;
}

std::unique_ptr<DiskArray> StorageTest::StartArray() {
  for (char c : {'e', 'f', 'g'}) AddVolume(c);
  auto array = std::make_unique<DiskArray>(host_);
  array->Start();
  return array;
}

std::string StorageTest::StoreJob(DiskArray& array, std::vector<TestLine>& lines, int width, int height) {
  ReceivedJob job(array, &modes_);
  job.Init(nullptr, false);
  // A negative height uses the number of lines given.
  MakeHeader(job.header, width, height < 0 ? static_cast<int>(lines.size()) : height);
  if (!job.CreateFiles()) return std::string();
  for (TestLine& l : lines) job.WriteLine(l.Pointers());
  job.Finish();
  // An empty string means either file creation failed or the job did not reach kComplete.
  return job.state == ReceivedJob::kComplete ? std::string(job.id) : std::string();
}
