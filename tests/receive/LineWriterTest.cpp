// The line writer's coder threads store a job exactly as ReceivedJob::WriteLine does line
// after line: the same records, line index, parity blocks and parity index, whichever
// coder finishes first.
#include "receive/LineWriter.h"

#include <cstring>

#include "framework/platform/Files.h"
#include "storage/JobFiles.h"
#include "storage/ReceivedJob.h"
#include "tests/receive/ReceiveFixture.h"

namespace {

// Each entry holds one plane of one line at index line * 8 + plane, starting with a presence byte
// of 1 and followed by `bytes` plane bytes. This is the same pointer layout that WriteLine takes
// in the direct run below.
struct Image {
  int bytes = 0;
  std::vector<std::vector<uint8_t>> planes;  // line * 8 + p: presence byte + plane line; empty = absent
};

Image MakeImage(int height, int bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  Image img;
  img.bytes = bytes;
  img.planes.resize(static_cast<size_t>(height) * 8);
  for (int n = 0; n < height; ++n) {
    if (n % 37 == 5) continue;  // an empty line
    for (int p = 0; p < 8; ++p) {
      if ((n + p) % 5 == 0) continue;  // absent
      std::vector<uint8_t>& plane = img.planes[static_cast<size_t>(n) * 8 + p];
      plane.push_back(1);
      if ((n * 8 + p) % 23 == 0) {
        plane.resize(static_cast<size_t>(bytes) + 1, 0);  // present but empty
      } else {
        std::vector<uint8_t> data = (n % 11 == 3) ? std::vector<uint8_t>(static_cast<size_t>(bytes), 7)
                                                   : std::vector<uint8_t>();
        if (data.empty()) {
          data.assign(static_cast<size_t>(bytes), 0);
          // Sparse data: starts at an offset of 0 to 39, then writes runs of 1 to 9 random bytes
          // separated by zero gaps of 0 to 29 bytes.
          size_t i = rng() % 40;
          while (i < data.size()) {
            for (size_t k = 1 + rng() % 9; k && i < data.size(); --k, ++i) data[i] = static_cast<uint8_t>(rng());
            i += rng() % 30;
          }
        }
        plane.insert(plane.end(), data.begin(), data.end());
      }
    }
  }
  return img;
}

// Both jobs get identical headers, so their stored files can be compared byte for byte. Width is
// bytes * 4, and the writer test checks that this gives a plane line of `bytes`.
bool StartJob(ReceivedJob& job, int bytes, int height) {
  job.Init(nullptr, false);
  JobHeader& h = job.header;
  h.width = bytes * 4;
  h.height = height;
  h.resolutionX = h.resolutionY = 360;
  h.modeA = 2;
  h.modeB = 5;
  h.dropLevelCount = 3;
  h.dropLevels[0] = 1;
  h.dropLevels[1] = 2;
  h.dropLevels[2] = 3;
  return job.CreateFiles();
}

}  // namespace

TEST_F(ReceiveTest, LineWriterStoresExactlyWhatWriteLineStores) {
  const int bytes = 900, height = 301;  // the ring wraps many times; the last stripe is short
  const Image img = MakeImage(height, bytes, 17);

  // Reference job: each line goes through WriteLine, with absent planes passed as nullptr.
  ReceivedJob direct(*array_, &modes_);
  ASSERT_TRUE(StartJob(direct, bytes, height));
  for (int n = 0; n < height; ++n) {
    const uint8_t* planes[8];
    for (int p = 0; p < 8; ++p) {
      const std::vector<uint8_t>& v = img.planes[static_cast<size_t>(n) * 8 + p];
      planes[p] = v.empty() ? nullptr : v.data();
    }
    ASSERT_TRUE(direct.WriteLine(planes));
  }
  direct.Finish();
  ASSERT_EQ(direct.state, ReceivedJob::kComplete) << direct.message;

  // Through the writer: the first line copied in (Put), the others received into its ring
  // (Plane, Commit), as the data port does.
  ReceivedJob threaded(*array_, &modes_);
  ASSERT_TRUE(StartJob(threaded, bytes, height));
  {
    LineWriter writer;
    writer.Start(&threaded, threaded.bytesPerPlaneLine);
    // The first line is packed into eight 1024-byte slots, plane p at p * 1024, holding the
    // presence byte and 900 data bytes. Absent planes leave their slot zero, so their presence
    // byte reads 0, and the same 1024 is passed to Put.
    std::vector<uint8_t> first(8 * 1024, 0);
    for (int p = 0; p < 8; ++p)
      if (!img.planes[p].empty()) std::memcpy(&first[static_cast<size_t>(p) * 1024], img.planes[p].data(), bytes + 1);
    writer.Put(first.data(), 1024);
    ASSERT_EQ(writer.PlaneLineBytes(), static_cast<size_t>(bytes));
    for (int n = 1; n < height; ++n) {
      for (int p = 0; p < 8; ++p) {
        const std::vector<uint8_t>& v = img.planes[static_cast<size_t>(n) * 8 + p];
        // Absent planes are never written into the writer, while the direct run passes nullptr for
        // them. The file comparison below shows both paths end up stored alike.
        if (v.empty()) continue;
        uint8_t* to = writer.Plane(p);
        ASSERT_NE(to, nullptr);
        std::memcpy(to, v.data(), v.size());
      }
      writer.Commit();
    }
    // Stop runs before lineCount is read and before Finish, so every committed line has been
    // handled by the coders when the count is checked.
    writer.Stop();
    EXPECT_FALSE(writer.Running());
  }
  EXPECT_EQ(threaded.lineCount, height);
  threaded.Finish();
  ASSERT_EQ(threaded.state, ReceivedJob::kComplete) << threaded.message;

  // Compares the data and index files on each of the three members. The ids differ, so each job is
  // read under its own id. A must be non-empty so that two missing or empty files cannot match by
  // accident.
  for (char c : {'e', 'f', 'g'}) {
    for (const char* ext : {".data", ".index"}) {
      std::string a, b;
      ASSERT_TRUE(platform::ReadFile(VolumeDir(c) + "/Brevant/data/" + direct.id + ext, a)) << c << ext;
      ASSERT_TRUE(platform::ReadFile(VolumeDir(c) + "/Brevant/data/" + threaded.id + ext, b)) << c << ext;
      EXPECT_GT(a.size(), 0u) << c << ext;
      EXPECT_TRUE(a == b) << "member " << c << " file " << ext << " differs";
    }
  }
  JobFiles::Delete(direct.id, *array_);
  JobFiles::Delete(threaded.id, *array_);
}

// Stopping with a line half received drops that line and keeps every committed one.
TEST_F(ReceiveTest, LineWriterStopDropsTheLineBeingReceived) {
  const int bytes = 300, height = 4;
  const Image img = MakeImage(height, bytes, 3);
  ReceivedJob job(*array_, &modes_);
  ASSERT_TRUE(StartJob(job, bytes, height));
  LineWriter writer;
  writer.Start(&job, job.bytesPerPlaneLine);
  for (int n = 0; n < 3; ++n) {
    for (int p = 0; p < 8; ++p) {
      const std::vector<uint8_t>& v = img.planes[static_cast<size_t>(n) * 8 + p];
      if (!v.empty()) std::memcpy(writer.Plane(p), v.data(), v.size());
    }
    if (n < 2) writer.Commit();
  }
  writer.Stop();
  EXPECT_EQ(job.lineCount, 2);
  job.Finish();
  EXPECT_EQ(job.state, ReceivedJob::kFailed);
  EXPECT_STREQ(job.message, "<Incomplete job!>");
}
