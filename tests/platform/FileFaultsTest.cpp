// The fault hook: which operation fails, that counting stops when it is off; and the
// buffered OutputFile: bytes as stdio writes them, modes, and a failure that sticks.
#include "framework/platform/FileFaults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "framework/platform/AppendFile.h"
#include "framework/platform/Durability.h"
#include "framework/platform/Files.h"
#include "tests/support/TempDir.h"

using platform::FileFaults;
using platform::FileFaultScope;
using platform::FileOp;
using platform::OutputFile;

TEST(FileFaults, OnlyTheNthOperationOfItsKindFails) {
  TempDir dir;
  const std::string path = dir / "a.dat";
  {
    // With no operation named, the scope fails nothing and only counts each kind of file
    // operation, so one atomic write shows how many opens, writes, syncs and renames it makes.
    FileFaultScope counting;
    ASSERT_TRUE(platform::WriteFileAtomic(path, "abc", 3));
    EXPECT_EQ(FileFaults::Counted(FileOp::kOpen), 1);
    EXPECT_EQ(FileFaults::Counted(FileOp::kWrite), 1);
    EXPECT_EQ(FileFaults::Counted(FileOp::kSync), 2);  // the file, then its folder
    EXPECT_EQ(FileFaults::Counted(FileOp::kRename), 1);
    EXPECT_FALSE(FileFaults::Fired());
  }
  {
    FileFaultScope failing(FileOp::kSync, 2, ENOSPC);
    EXPECT_FALSE(platform::WriteFileAtomic(path, "yz", 2)) << "the folder sync fails after the rename";
    EXPECT_TRUE(FileFaults::Fired());
    std::string content;
    ASSERT_TRUE(platform::ReadFile(path, content));
    EXPECT_EQ(content, "yz") << "the new content is in place, though not known to be durable";
    EXPECT_TRUE(platform::WriteFileAtomic(path, "new", 3)) << "one failure only";
  }
  // Off: nothing is counted any more.
  ASSERT_TRUE(platform::WriteFileAtomic(path, "off", 3));
  // The count is 2 from the two atomic writes made under the failing plan; the write made after
  // that scope ended adds nothing.
  EXPECT_EQ(FileFaults::Counted(FileOp::kOpen), 2) << "the counts of the last plan stay as they were";
  {
    // A failed open leaves no file behind and keeps the errno it was given.
    FileFaultScope failing(FileOp::kOpen, 1, EACCES);
    platform::AppendFile file;
    EXPECT_FALSE(file.Open(dir / "b.data"));
    EXPECT_EQ(file.Error(), EACCES);
    EXPECT_FALSE(platform::FileExists(dir / "b.data"));
  }
  {
    // The five appended bytes are accepted, so the failing first write shows up only when Close
    // writes them out.
    FileFaultScope failing(FileOp::kWrite, 1, EIO);
    platform::AppendFile file;
    ASSERT_TRUE(file.Open(dir / "b.data"));
    EXPECT_TRUE(file.Append("12345", 5));
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(file.Error(), EIO);
  }
  {
    // The sync of the one folder given to SyncFileSystems is the first sync and takes the error;
    // the next sync, in SyncWithParent, succeeds because the plan fires once.
    FileFaultScope failing(FileOp::kSync, 1, EIO);
    std::vector<int> errors;
    platform::SyncFileSystems({dir.path()}, errors);
    EXPECT_EQ(errors, std::vector<int>{EIO});
    EXPECT_EQ(platform::SyncWithParent(path), 0) << "only the first sync fails";
  }
}

// The same format strings and arguments go through stdio and through OutputFile, and the two files
// must match byte for byte, including the padded, truncated and long fields.
TEST(FileFaults, OutputFileWritesWhatStdioWrites) {
  TempDir dir;
  const std::string a = dir / "stdio.txt", b = dir / "output.txt";
  const std::string longText(3000, 'q');
  std::FILE* f = std::fopen(a.c_str(), "w");
  ASSERT_TRUE(f);
  std::fprintf(f, "%-24s|%d %.39s\n", "#12,3", -7, "a name longer than thirty-nine characters, cut");
  std::fprintf(f, "%s\n", longText.c_str());
  std::fputs("tail", f);
  std::fclose(f);
  OutputFile out;
  out.SetBufferSize(1000);  // smaller than one piece: that piece is written past the buffer
  ASSERT_TRUE(out.Open(b));
  EXPECT_TRUE(out.Print("%-24s|%d %.39s\n", "#12,3", -7, "a name longer than thirty-nine characters, cut"));
  EXPECT_TRUE(out.Print("%s\n", longText.c_str()));
  EXPECT_TRUE(out.Write("tail"));
  EXPECT_TRUE(out.Sync());
  EXPECT_TRUE(out.Close());
  std::string want, got;
  ASSERT_TRUE(platform::ReadFile(a, want));
  ASSERT_TRUE(platform::ReadFile(b, got));
  EXPECT_EQ(got, want);

  // Modes: a new file is refused when one exists; appending counts from the old end.
  EXPECT_FALSE(out.Open(b, OutputFile::Mode::kCreateNew));
  EXPECT_EQ(out.Error(), EEXIST);
  ASSERT_TRUE(out.Open(b, OutputFile::Mode::kAppend));
  // In append mode the position starts at the file's existing size, not at zero.
  EXPECT_EQ(out.Position(), static_cast<int64_t>(want.size()));
  EXPECT_TRUE(out.Write("+"));
  EXPECT_TRUE(out.Close());
  ASSERT_TRUE(platform::ReadFile(b, got));
  EXPECT_EQ(got, want + "+");
}

// The first write is the flush of the buffered text, so Write succeeds and Flush is where ENOSPC
// appears; from then on Write and Close both fail and the file stays empty.
TEST(FileFaults, OutputFileFailureSticksUntilReopened) {
  TempDir dir;
  OutputFile out;
  FileFaultScope failing(FileOp::kWrite, 1, ENOSPC);
  ASSERT_TRUE(out.Open(dir / "log.txt"));
  EXPECT_TRUE(out.Write("buffered"));
  EXPECT_FALSE(out.Flush());
  EXPECT_EQ(out.Error(), ENOSPC);
  EXPECT_FALSE(out.Write("more")) << "the bytes after a failure go nowhere";
  EXPECT_FALSE(out.Close());
  std::string content;
  ASSERT_TRUE(platform::ReadFile(dir / "log.txt", content));
  EXPECT_EQ(content, "");
  // Reopening clears the stored error, and the plan has already fired once, so this write and
  // close succeed.
  ASSERT_TRUE(out.Open(dir / "log.txt"));
  EXPECT_TRUE(out.Write("again"));
  EXPECT_TRUE(out.Close());
}

TEST(FileFaults, FailedCopyLeavesNoPartialFile) {
  TempDir dir;
  const std::string big(200000, 'c');
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "from.image", big.data(), big.size()));
  {
    // The 200000 bytes need several writes, so failing the second one leaves a copy that stopped
    // partway through.
    FileFaultScope failing(FileOp::kWrite, 2, ENOSPC);  // after the first 64 KiB
    EXPECT_FALSE(platform::CopyFile(dir / "from.image", dir / "to.image"));
  }
  EXPECT_FALSE(platform::FileExists(dir / "to.image")) << "a later pass that skips existing files must not find it";
  ASSERT_TRUE(platform::CopyFile(dir / "from.image", dir / "to.image"));
  std::string copy;
  ASSERT_TRUE(platform::ReadFile(dir / "to.image", copy));
  EXPECT_EQ(copy, big);
}
