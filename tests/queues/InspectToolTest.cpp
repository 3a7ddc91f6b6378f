// brevant-inspect on a small array: the marker summary and a queue file, including the
// warning for a file that is not whole records.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/platform/Files.h"
#include "queues/QueueRecord.h"
#include "storage/JobFormat.h"
#include "tests/support/TempDir.h"

namespace {

// Runs the tool with `args`; returns its exit code and fills `out` with what it printed.
int RunInspect(const std::string& args, std::string& out) {
  // The binary path is quoted so a build folder with spaces stays one word, and "2>&1" merges
  // standard error into the pipe so warnings and errors also land in `out`.
  const std::string cmd = std::string("'") + BREVANT_BIN_DIR + "/brevant-inspect' " + args + " 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  out.clear();
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  // A tool ended by a signal, or a failed pclose, gives -1, which matches none of the exit codes
  // the test expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InspectTool, PrintsMarkersAndQueueFiles) {
  // A missing binary skips the test instead of failing it.
  if (!platform::FileExists(std::string(BREVANT_BIN_DIR) + "/brevant-inspect"))
    GTEST_SKIP() << "brevant-inspect is not built";
  TempDir dir;
  const char* markers[] = {"1 3", "2 3", "3 3"};
  // Volumes d, e and f each get their own marker; the summary is expected to list them as slots 0
  // to 2, and g, which has none, as a new volume.
  for (int k = 0; k < 3; ++k) {
    const std::string folder = dir / (std::string(1, static_cast<char>('d' + k)) + "/Brevant");
    ASSERT_TRUE(platform::MakeDirs(folder));
    ASSERT_TRUE(platform::WriteFileAtomic(folder + "/DivIvi", markers[k], std::strlen(markers[k])));
  }
  ASSERT_TRUE(platform::MakeDirs(dir / "g/Brevant"));  // a volume without a marker
  QueueRecord r{};
  std::strcpy(r.id, "1700000000-4");
  std::strcpy(r.job.name, "banner");
  r.job.state = JOB_PAUSE;
  r.job.copies = 3;
  r.selected = 1;
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "d/Brevant/Out.db", &r, sizeof r));
  // One whole record plus a single byte, so the file's length is not a multiple of the record
  // size.
  std::string twice(reinterpret_cast<const char*>(&r), sizeof r);
  twice += 'x';
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "d/Brevant/Out_Trash.db", twice.data(), twice.size()));

  // Every run but the help one reads only the temporary folder's volumes; the quotes keep a path
  // with spaces intact.
  const std::string root = "--volumes '" + dir.path() + "' ";
  std::string out;
  EXPECT_EQ(RunInspect(root + "array", out), 0) << out;
  EXPECT_NE(out.find("Slots: 0=D 1=E 2=F"), std::string::npos) << out;
  EXPECT_NE(out.find("parity slot: 2"), std::string::npos) << out;
  EXPECT_NE(out.find("New volumes: G"), std::string::npos) << out;

  EXPECT_EQ(RunInspect(root + "queue Out.db", out), 0) << out;
  EXPECT_NE(out.find("1 records (job form)"), std::string::npos) << out;
  EXPECT_NE(out.find("\"1700000000-4\""), std::string::npos) << out;
  EXPECT_NE(out.find("pause"), std::string::npos) << out;

  // The trailing byte makes the tool exit with 1 and print its message 200 warning.
  EXPECT_EQ(RunInspect(root + "queue Out_Trash.db", out), 1) << out;
  EXPECT_NE(out.find("message 200"), std::string::npos) << out;

  // `--record 0` prints that single record field by field, with its state both as a number and as
  // a word.
  EXPECT_EQ(RunInspect(root + "queue Out.db --record 0", out), 0) << out;
  EXPECT_NE(out.find("state            2 (pause)"), std::string::npos) << out;

  // A job whose second line on member 1 does not follow the first is flagged.
  JobInfoHeader info{};
  std::strcpy(info.id, "1700000000-5");
  info.state = 3;
  info.header.Clear();
  info.header.height = 3;
  ASSERT_TRUE(platform::MakeDirs(dir / "d/Brevant/source"));
  ASSERT_TRUE(platform::MakeDirs(dir / "d/Brevant/data"));
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "d/Brevant/source/1700000000-5.image", &info, sizeof info));
  const LineIndexRecord lines[3] = {{0, 10, 1, {}}, {0, 4, 1, {}}, {12, 3, 1, {}}};  // line 2 should start at 10
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "d/Brevant/data/1700000000-5.index", lines, sizeof lines));
  EXPECT_EQ(RunInspect(root + "job 1700000000-5", out), 1) << out;
  EXPECT_NE(out.find("line 2: member 0, position 12, length 3, mask 0x01  <- inconsistent"), std::string::npos) << out;
  EXPECT_EQ(out.find("line 0:"), std::string::npos) << out;

  // An unknown command exits with 2, while `--help` exits with 0 and names all four commands.
  EXPECT_EQ(RunInspect(root + "frobnicate", out), 2) << out;
  EXPECT_EQ(RunInspect("--help", out), 0);
  for (const char* command : {"array", "queue", "job", "layout"}) EXPECT_NE(out.find(command), std::string::npos);
}

}  // namespace
