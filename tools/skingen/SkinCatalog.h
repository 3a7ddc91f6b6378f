#pragma once
// SkinCatalog: every picture of the default skin, with its size, what it is used for and how
// it is drawn. Names are image names relative to the skin folder, without extension ("HVF/"
// pictures belong to the toolkit, the others to the application).
#include <functional>
#include <string>
#include <vector>

#include "tools/skingen/SkinPainter.h"

struct SkinImage {
  std::string name;
  int width = 0;
  int height = 0;
  std::string use;
  std::function<void(SkinPainter&)> draw;
};

class SkinCatalog {
 public:
  SkinCatalog();  // builds the whole list

  const std::vector<SkinImage>& images() const { return images_; }
  const SkinImage* Find(const std::string& name) const;

 private:
  void Add(std::string name, int w, int h, std::string use, std::function<void(SkinPainter&)> draw);
  void AddToolkit();      // SkinCatalogToolkit.cpp: screens, faces, frames, indicators, dialogs
  void AddApplication();  // SkinCatalogApplication.cpp: the operator pages' icons and tiles

  std::vector<SkinImage> images_;
};
