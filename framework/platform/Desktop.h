#pragma once
// The desktop session the program runs in: where per-user fonts are installed.
#include <string>

namespace platform {

// Folder that fontconfig scans for the user's own fonts: "$XDG_DATA_HOME/fonts", else
// "$HOME/.local/share/fonts". Fonts copied there are found by every later font lookup of
// the process (fontconfig reads its folders when the interface first asks for a font),
// so no restart is needed. Empty when neither variable is set.
std::string UserFontFolder();

}  // namespace platform
