/*
 * Builds the picture list once at construction, toolkit pictures before application pictures, and
 * finds a picture by exact name with a linear scan.
 */
#include "tools/skingen/SkinCatalog.h"

SkinCatalog::SkinCatalog() {
  AddToolkit();
  AddApplication();
}

void SkinCatalog::Add(std::string name, int w, int h, std::string use, std::function<void(SkinPainter&)> draw) {
  images_.push_back({std::move(name), w, h, std::move(use), std::move(draw)});
}

const SkinImage* SkinCatalog::Find(const std::string& name) const {
  for (const SkinImage& i : images_)
    if (i.name == name) return &i;
  return nullptr;
}
