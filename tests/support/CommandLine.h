#pragma once
// Sets the process's command line to "brevant" followed by `args`, as the program would see it.
#include <string>
#include <vector>

#include "framework/platform/Process.h"

inline void SetArgs(std::vector<std::string> args) {
  args.insert(args.begin(), "brevant");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  platform::SetCommandLine(static_cast<int>(argv.size()), argv.data());
}
