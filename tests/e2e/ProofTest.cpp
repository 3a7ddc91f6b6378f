// The proof of a job against the print of the same job: a nested layout (repeats, a shift
// step, a vertical step, overlapping images) is printed with two copies to the printer
// substitute (brevant-printer), and its proof, drawn at the substitute's picture width,
// must agree with the substitute's picture pixel for pixel. Also the proof as
// brevant-inspect writes it and as the web server serves it.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/HVFdialogs.h"
#include "framework/platform/Files.h"
#include "framework/platform/image/ImageFile.h"
#include "framework/platform/Volumes.h"
#include "framework/web/HVFhttp.h"
#include "operator/HttpPageSources.h"
#include "print/PrintHost.h"
#include "print/PrintWorker.h"
#include "print/Proof.h"
#include "storage/PanelCommands.h"
#include "tests/print/PrintFixture.h"
#include "tests/support/ProgramProcess.h"
#include "tests/system/LogProbe.h"
#include "tests/web/WebClient.h"

namespace {

using namespace testprocess;

constexpr const char* kPrinterAddress = "127.0.0.63";
constexpr int kPictureWidth = 100;  // the layout is 300 pixels wide: 3 pixels a column

class TestHost : public PrintHost {
 public:
  std::string PrinterAddress() override { return kPrinterAddress; }
  int PrinterDataPort() override { return dataPort; }
  int PrinterStatusPort() override { return statusPort; }
  bool NoPrinter() override { return false; }
  std::string ExtendedCommands() override { return "UYO"; }
  void PostCommand(uint32_t) override {}
  int dataPort = 0, statusPort = 0;
};

// An image whose planes `planes` carry levels that change along and across it.
printtest::ImageSpec Image(int width, int height, std::vector<int> planes, int seed) {
  printtest::ImageSpec s;
  s.width = width;
  s.height = height;
  s.planes.resize(8);
  for (int p : planes)
    for (int y = 0; y < height; ++y) {
      std::string line;
      for (int x = 0; x < width; ++x) line += static_cast<char>('0' + (x * 3 + y * 7 + p * 5 + seed) % 4 * ((x / 9 + y / 5) % 3 != 0));
      s.planes[p].push_back(line);
    }
  return s;
}

struct Result {
  int code = -1;
  std::string out, err;
};

// Runs built program `name` with `args` and waits for it.
Result RunTool(const std::string& program, const std::vector<std::string>& args, const TempDir& dir) {
  Result r;
  const pid_t pid = Spawn(program, args, dir / "tool.out", dir / "tool.err");
  if (pid <= 0) return r;
  r.code = WaitExit(pid);
  r.out = Read(dir / "tool.out");
  r.err = Read(dir / "tool.err");
  return r;
}

platform::RgbImage Decode(const std::string& path) {
  platform::RgbImage picture;
  std::string error;
  EXPECT_TRUE(platform::LoadRgbImage(path, picture, error)) << path << ": " << error;
  return picture;
}

// The first `rows` rows of `picture` from row `from`.
std::vector<uint8_t> Rows(const platform::RgbImage& picture, int from, int rows) {
  const size_t stride = static_cast<size_t>(picture.width) * 3;
  if (from + rows > picture.height) return {};
  return std::vector<uint8_t>(picture.pixels.begin() + static_cast<ptrdiff_t>(from * stride),
                              picture.pixels.begin() + static_cast<ptrdiff_t>((from + rows) * stride));
}

class ProofE2E : public printtest::PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    if (!platform::FileExists(Bin("brevant-printer"))) GTEST_SKIP() << "brevant-printer has not been built";
    ASSERT_TRUE(printer.Start(dir, kPrinterAddress, {"--png-max-width", std::to_string(kPictureWidth)}))
        << printer.Log();
    host.dataPort = printer.PortNumber("DataPort");
    host.statusPort = printer.PortNumber("StatusPort");
    queue.Load();
  }
  void TearDown() override {
    worker.Wait();
    printer.Kill(SIGTERM);
    HttpPageSources::Use(HttpPageSources());
    PrintFixture::TearDown();
  }
  QueueContext Context() {
    QueueContext context{*array_};
    context.postCommand = [this](uint32_t command) {
      if (command == kPanelRunActiveJob) worker.Request();
    };
    return context;
  }

  // Stores the three images and queues their nested layout (300 x 127 pixels) armed with
  // two copies; returns the layout's id.
  std::string QueueNestedLayout() {
    const std::string a = Store(Image(40, 30, {0, 3}, 1), "A");
    const std::string b = Store(Image(50, 20, {1, 2, 3}, 2), "B");
    const std::string c = Store(Image(70, 40, {4, 5, 6, 7}, 3), "C");
    EXPECT_FALSE(a.empty() || b.empty() || c.empty());
    // A repeats across 130 pixels (the fourth copy cut) and down 127 lines, every row of
    // copies shifted 7 pixels; B repeats in a 100 x 60 area with every column 5 lines
    // lower; C overlaps B's area.
    auto layout = MakeLayout({{a, 40, 30, 0, 0, 130, 127, 7, 0},
                              {b, 50, 20, 140, 10, 100, 60, 0, 5},
                              {c, 70, 40, 230, 50, 0, 0, 0, 0}},
                             2, "nested");
    EXPECT_EQ(layout->widthPx, 300);
    EXPECT_EQ(layout->heightPx, 127);
    Queue(*layout, queue, JOB_PLAY, 2);
    return layout->id;
  }

  // Proof of job `id` into `path`.
  Proof::Result WriteProof(const std::string& id, const ProofOptions& o, const std::string& path) {
    std::unique_ptr<Layout> layout = Proof::LayoutOf(id.c_str(), *array_, modes_);
    if (!layout) return Proof::kNotFound;
    return Proof::WriteFile(*layout, modes_, *receiving_, o, path);
  }

  TempDir dir;
  PrinterProcess printer;
  TestHost host;
  OutQ queue{Context(), control_};
  PrintWorker worker{PrintContext{host, queue, *array_, modes_, *receiving_}};
};

TEST_F(ProofE2E, ProofAgreesPixelForPixelWithThePrintersPicture) {
  const std::string id = QueueNestedLayout();
  ASSERT_TRUE(queue.Tick(true, false));
  worker.Wait();
  const std::string summary = printer.Summary(1);
  ASSERT_NE(summary.find("lines: 254\n"), std::string::npos) << summary;
  ASSERT_NE(summary.find("picture: 100 x 120 pixels"), std::string::npos) << summary;
  const platform::RgbImage print = Decode(printer.output() + "/print-0001.png");

  // 360 x 254 dpi: a row shows 3 x 254 / 360 lines, so 127 lines (one copy) are 60 rows.
  ProofOptions plain;
  plain.width = kPictureWidth;
  plain.marks = false;
  const std::string proofPath = dir / "proof.png";
  ASSERT_EQ(WriteProof(id, plain, proofPath), Proof::kDone);
  const platform::RgbImage proof = Decode(proofPath);
  ASSERT_EQ(proof.width, kPictureWidth);
  ASSERT_EQ(proof.height, 60);
  const std::vector<uint8_t> firstCopy = Rows(print, 0, 60);
  ASSERT_FALSE(firstCopy.empty());
  size_t differing = 0;
  for (size_t i = 0; i < firstCopy.size(); ++i) differing += firstCopy[i] != proof.pixels[i];
  EXPECT_EQ(differing, 0u) << "bytes of the proof that differ from the printed picture";
  // The picture is not blank: inks of every image are in it.
  EXPECT_NE(proof.pixels, std::vector<uint8_t>(proof.pixels.size(), 255));

  // The marked proof: the band above, then the same rows, changed only where a frame or
  // the media's edge is drawn.
  ProofOptions marked = plain;
  marked.marks = true;
  marked.mediaWidthMm = 300 * 25.4 / 360 * 0.9;  // the media ends at 270 pixels
  const std::string markedPath = dir / "proof-marked.png";
  ASSERT_EQ(WriteProof(id, marked, markedPath), Proof::kDone);
  platform::MakeDirs("screenshots");
  platform::CopyFile(markedPath, "screenshots/proof_nested_layout.png");
  platform::CopyFile(printer.output() + "/print-0001.png", "screenshots/proof_nested_layout_printed.png");
  const platform::RgbImage withMarks = Decode(markedPath);
  ASSERT_EQ(withMarks.width, kPictureWidth);
  ASSERT_EQ(withMarks.height, 60 + Proof::kBandRows);
  const std::vector<uint8_t> content = Rows(withMarks, Proof::kBandRows, 60);
  int frames = 0, edges = 0, greyed = 0, other = 0;
  for (size_t px = 0; px < content.size() / 3; ++px) {
    const uint8_t* m = &content[px * 3];
    const uint8_t* p = &proof.pixels[px * 3];
    const int x = static_cast<int>(px % kPictureWidth);
    const bool frame = std::memcmp(m, Proof::kFrameColour, 3) == 0;
    // The media's edge runs down every row at column 89 (where no frame crosses it).
    if (x == 89) edges += frame || std::memcmp(m, Proof::kMediaEdgeColour, 3) == 0;
    if (std::memcmp(m, p, 3) == 0 || x == 89) continue;
    if (frame) ++frames;
    else if (x > 89 && m[0] == (p[0] + 150) / 2 && m[1] == (p[1] + 150) / 2 && m[2] == (p[2] + 150) / 2) ++greyed;
    else ++other;
  }
  EXPECT_GT(frames, 0);
  EXPECT_EQ(edges, 60);
  EXPECT_GT(greyed, 0) << "what lies beyond the media is greyed";
  EXPECT_EQ(other, 0) << "pixels changed by something other than a mark";
}

TEST_F(ProofE2E, InspectToolAndWebServerGiveTheSameProof) {
  const std::string id = QueueNestedLayout();
  ProofOptions o;
  o.width = 240;
  o.marks = false;
  const std::string inProcess = dir / "in-process.png";
  ASSERT_EQ(WriteProof(id, o, inProcess), Proof::kDone);

  // brevant-inspect on the same volumes (read only: it attaches to the array).
  const std::string byTool = dir / "by-tool.png";
  const Result r =
      RunTool(Bin("brevant-inspect"), {"--volumes", platform::VolumeRoot(), "proof", id, "--width", "240", "--plain",
                                   "--out", byTool},
          dir);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("one copy of 300 x 127 px"), std::string::npos) << r.out;
  EXPECT_EQ(Decode(byTool).pixels, Decode(inProcess).pixels);
  const Result bad = RunTool(Bin("brevant-inspect"), {"--volumes", platform::VolumeRoot(), "proof", "12x"}, dir);
  EXPECT_EQ(bad.code, 2) << bad.out << bad.err;

  // The web server: the proof at its default width, with the marks, as a PNG.
  HttpPageSources sources;
  sources.array = array_.get();
  sources.jobArray = array_.get();
  sources.printModes = &modes_;
  sources.sourceReceiving = receiving_.get();
  HttpPageSources::Use(sources);
  HVFhttp server;
  ASSERT_TRUE(server.Open("/brevant/", 0, "127.0.0.1"));
  WebClient client(server.LocalPort());
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(client.Send("GET /brevant/proof/" + id + ".png HTTP/1.1\r\nHost: x\r\n\r\n"));
  const WebReply reply = client.Read();
  ASSERT_EQ(reply.status, 200) << reply.head;
  EXPECT_EQ(reply.Header("Content-Type"), "image/png");
  const std::string served = dir / "served.png";
  ASSERT_TRUE(platform::WriteFileAtomic(served, reply.body.data(), reply.body.size()));
  platform::MakeDirs("screenshots");
  platform::CopyFile(served, "screenshots/proof_nested_layout_web.png");
  const platform::RgbImage web = Decode(served);
  EXPECT_EQ(web.width, ProofOptions::kDefaultWidth);
  EXPECT_EQ(web.height, (127 * 2000 * 360 + 300 * 254 - 1) / (300 * 254) + Proof::kBandRows);

  // Anything else under /proof/ is not found, with a line in the log, and names no file.
  struct Case {
    std::string path, logged;
  };
  const Case cases[] = {
      {"/brevant/proof/1700000000-9.png", "Proof 1700000000-9: no such job or image"},
      {"/brevant/proof/" + id + ".jpg", "Proof: refused '/brevant/proof/" + id + ".jpg'"},
      {"/brevant/proof/../../volumes/e/Brevant/DivIvi", "Proof: refused '/brevant/proof/../../volumes/e/Brevant/DivIvi'"},
      {"/brevant/proof/%2e%2e%2fx-1.png", "Proof: refused '/brevant/proof/%2e%2e%2fx-1.png'"},
      {"/brevant/proof/1-2-3.png", "Proof: refused '/brevant/proof/1-2-3.png'"},
      {"/brevant/proof/.png", "Proof: refused '/brevant/proof/.png'"},
  };
  for (const Case& c : cases) {
    LogProbe probe;
    ASSERT_TRUE(client.Send("GET " + c.path + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    const WebReply notFound = client.Read();
    EXPECT_EQ(notFound.status, 404) << c.path;
    EXPECT_TRUE(probe.Has("HTTP", c.logged)) << c.path;
  }
  server.Close();
}

}  // namespace
