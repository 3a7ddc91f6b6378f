// Job and layout files. Filled in once the storage formats are in place.
#include <cstdio>
#include <string>

#include "tools/inspect/Inspect.h"

int InspectJob(const std::string& idOrPath, const InspectOptions& o) {
  std::fprintf(stderr, "job: not available in this build\n");
  return 1;
}

int InspectLayout(const std::string& idOrPath, const InspectOptions& o) {
  std::fprintf(stderr, "layout: not available in this build\n");
  return 1;
}
