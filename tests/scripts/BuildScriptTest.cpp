// scripts/build against a stand-in cmake that records its arguments: the first run
// configures with Ninja and RelWithDebInfo, and arguments given later reach cmake too
// (scripts/test's -DBREVANT_WERROR=ON in a folder that another script configured first).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return lines;
}

TEST(BuildScript, PassesItsArgumentsToCmakeOnEveryRun) {
  TempDir tmp;
  const std::string bin = tmp / "bin", build = tmp / "build", log = tmp / "cmake.log";
  ASSERT_TRUE(platform::MakeDirs(bin));
  // The stand-in: logs its arguments; a configure run leaves a build file behind.
  const std::string fake =
      "#!/bin/sh\n"
      "echo \"$*\" >> \"$CMAKE_LOG\"\n"
      "while [ $# -gt 0 ]; do\n"
      "  if [ \"$1\" = -B ]; then mkdir -p \"$2\" && touch \"$2/build.ninja\"; fi\n"
      "  shift\n"
      "done\n";
  ASSERT_TRUE(platform::WriteFileAtomic(bin + "/cmake", fake.data(), fake.size()));
  ASSERT_EQ(platform::SpawnArgs({"chmod", "+x", bin + "/cmake"}, true), 0);
  const char* path = std::getenv("PATH");
  const std::string script = std::string(BREVANT_SOURCE_DIR) + "/scripts/build";

  struct Run {
    std::vector<std::string> args;
    std::string configure;  // the configure line expected before the build line ("" = none)
  } runs[] = {
      {{}, "-S . -B " + build + " -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo"},
      {{"-DBREVANT_WERROR=ON"}, "-S . -B " + build + " -DBREVANT_WERROR=ON"},
      {{}, ""},
      {{"-DBREVANT_WERROR=OFF", "-DX=1"}, "-S . -B " + build + " -DBREVANT_WERROR=OFF -DX=1"},
  };
  for (const Run& run : runs) {
    const std::string shown = run.args.empty() ? "(none)" : run.args[0];
    SCOPED_TRACE(shown);
    platform::RemoveFile(log);
    std::vector<std::string> command = {"env", "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin"),
                                        "BUILD_DIR=" + build, "CMAKE_LOG=" + log, "bash", script};
    command.insert(command.end(), run.args.begin(), run.args.end());
    ASSERT_EQ(platform::SpawnArgs(command, true), 0);
    std::string text;
    ASSERT_TRUE(platform::ReadFile(log, text));
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), run.configure.empty() ? 1u : 2u) << text;
    if (!run.configure.empty()) {
      EXPECT_EQ(lines[0], run.configure);
    }
    EXPECT_EQ(lines.back().rfind("--build " + build + " -j", 0), 0u) << lines.back();
  }
}

}  // namespace
