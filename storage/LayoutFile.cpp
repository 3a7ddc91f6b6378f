/*
 * Writes and reads layout files as one block, the header followed by its image records. Write
 * builds the whole file in memory, then writes it atomically to every chosen slot. Read takes the
 * shared slot's copy and hands it to ReadPath. ReadPath checks that the size matches the image
 * count, terminates the texts, and takes the modification time from a directory listing.
 */
#include "storage/LayoutFile.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"

std::string LayoutFile::Path(const char* id, DiskArray& array) {
  return array.MemberFile(array.SharedSlot(), "layout", id, ".layout");
}

bool LayoutFile::Write(const LayoutFileHeader& header, const LayoutImage* images, DiskArray& array) {
  char id[kJobIdSize];
  // The id is copied and terminated, so a header whose id fills all 24 bytes still gives a
  // terminated name for the path.
  std::memcpy(id, header.id, sizeof id);
  id[sizeof id - 1] = 0;
  // A negative count, or records announced without a pointer, writes nothing and fails.
  if (header.imageCount < 0 || (header.imageCount > 0 && !images)) return false;
  const size_t imageBytes = static_cast<size_t>(header.imageCount) * sizeof(LayoutImage);
  std::string data(sizeof header + imageBytes, '\0');
  std::memcpy(data.data(), &header, sizeof header);
  if (imageBytes) std::memcpy(data.data() + sizeof header, images, imageBytes);
  // The shared slot, and with parity the next member too, so that losing one member
  // loses no layout. A member being rebuilt (a missing slot with a new volume's letter)
  // gets a copy as well: the rebuild copies the layouts it finds, and one written after
  // that copy would otherwise be missing from the member once it is whole again.
  std::vector<int> slots{array.SharedSlot()};
  const int missing = array.missingSlot();
  if (array.hasParity()) {
    // Only the first later member that has a volume letter and is not the missing one gets the
    // second copy. When none follows, only the shared slot gets the layout, apart from a member
    // being rebuilt.
    for (int i = slots[0] + 1; i < array.memberCount(); ++i)
      if (array.Letter(i) && i != missing) {
        slots.push_back(i);
        break;
      }
  }
  if (missing >= 0 && array.Letter(missing)) slots.push_back(missing);
  bool ok = true;
  for (int slot : slots) {
    const std::string path = array.MemberFile(slot, "layout", id, ".layout");
    // An empty path counts as a failed write. Every slot is still tried, so one failure does not
    // stop the other copies.
    if (path.empty() || !platform::WriteFileAtomic(path, data.data(), data.size())) {
      HVFlog::Instance().Write(DiskArray::LogChannel(), "Layout: cannot write %.80s", path.c_str());
      ok = false;
    }
  }
  return ok;
}

bool LayoutFile::Read(const char* id, LayoutFileHeader& header, std::vector<LayoutImage>& images, int64_t& modified,
                      DiskArray& array) {
  images.clear();
  modified = 0;
  const std::string path = Path(id, array);
  return !path.empty() && ReadPath(path, header, images, modified);
}

bool LayoutFile::ReadPath(const std::string& path, LayoutFileHeader& header, std::vector<LayoutImage>& images,
                          int64_t& modified) {
  images.clear();
  modified = 0;
  std::string data;
  if (!platform::ReadFile(path, data) || data.size() < sizeof header) return false;
  std::memcpy(&header, data.data(), sizeof header);
  const size_t rest = data.size() - sizeof header;
  // After the header the file must hold exactly imageCount records: two images need 40468 + 2 ×
  // 128 = 40724 bytes.
  if (header.imageCount < 0 || rest != static_cast<size_t>(header.imageCount) * sizeof(LayoutImage)) {
    HVFlog::Instance().Write(DiskArray::LogChannel(), "Layout: damaged file %.80s", path.c_str());
    return false;
  }
  header.id[sizeof header.id - 1] = 0;
  header.name[sizeof header.name - 1] = 0;
  header.profile[sizeof header.profile - 1] = 0;
  images.resize(static_cast<size_t>(header.imageCount));
  if (rest) std::memcpy(images.data(), data.data() + sizeof header, rest);
  for (LayoutImage& image : images) image.imageId[sizeof image.imageId - 1] = 0;
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // modified takes the mtime of the last entry listed under the file's name; when none is listed
  // it stays 0.
  for (const platform::DirEntry& e : platform::ListDir(platform::ParentDir(path), name)) modified = e.mtime;
  return true;
}
