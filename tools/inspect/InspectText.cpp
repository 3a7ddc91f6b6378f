// The shared helpers of the commands: times and texts as they are printed.
#include <cstdint>
#include <ctime>
#include <string>

#include "framework/platform/Time.h"
#include "tools/common/ToolText.h"
#include "tools/inspect/Inspect.h"

std::string InspectTime(int64_t seconds) {
  std::tm tm{};
  char text[40] = "?";
  if (platform::BreakDown(static_cast<uint32_t>(seconds), false, tm)) std::strftime(text, sizeof text, "%d/%m/%y %H:%M:%S", &tm);
  return std::string(text) + " (" + std::to_string(static_cast<uint32_t>(seconds)) + ")";
}

std::string InspectText(const char* text, size_t size) { return tooltext::Quoted(text, size); }
