#pragma once
// ContactSheet: one PNG that shows every generated picture of a skin folder (read back from
// the files) with its name and size, followed by mock-ups that use the pictures the way the
// toolkit does (nine-slice faces, hue tints, blue silhouettes, message box, popup, tabs), so
// that the skin can be judged by eye.
#include <string>

#include "tools/skingen/SkinCatalog.h"

class ContactSheet {
 public:
  ContactSheet(const SkinCatalog& catalog, std::string skinFolder);
  bool Write(const std::string& path);  // false when a picture cannot be read or the sheet written

 private:
  const SkinCatalog& catalog_;
  std::string folder_;
};
