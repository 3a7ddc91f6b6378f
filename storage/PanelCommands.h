#pragma once
// Panel commands: the numbers other threads post to the main panel (a window message
// carrying a command number and an argument, HVFapp::PostCommand or a host's
// PostCommand); BVpanel::Execute acts on them on the UI thread. They live here, at the
// lowest layer that posts one (the disk array), so that every poster and the panel
// share one definition.
#include <cstdint>

constexpr uint32_t kPanelPrinterInfo = 40;     // printer information changed (name, media width range)
constexpr uint32_t kPanelRunActiveJob = 44;    // start printing the active job
constexpr uint32_t kPanelSourcesChanged = 46;  // the source-image lists changed
constexpr uint32_t kPanelPrintEnded = 47;      // a run ended: the job lists changed
constexpr uint32_t kPanelArrayRebuilt = 48;    // a rebuild or a maintenance run ended: everything changed
