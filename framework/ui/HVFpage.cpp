/*
 * Keeps a page's declaration list and its skin layout overrides. A Declare implementation calls
 * Clear, then DeclareWidgets any number of times, then EndDeclarations. DeclareWidgets grows
 * decls_ 25 records at a time and keeps one spare slot for the null-text end marker. Compile makes
 * sure a list exists even when nothing was declared. LoadOverrides fills overrides_ from the
 * skin's .pld file, ApplyOverrides patches the matching records' geometry and override flags, and
 * SaveOverrides writes the list back. The constructor and destructor keep the panel's registry in
 * step with the page's lifetime.
 */
#include "framework/ui/HVFpage.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFwnd.h"

HVFpage::HVFpage(const char* name) {
  // name_ starts zeroed and at most kNameSize - 1 characters are copied, so it always ends in a
  // terminator; longer names are cut to 63 characters.
  std::strncpy(name_, name ? name : "", kNameSize - 1);
  HVFpanel::RegisterPage(this);
}

HVFpage::~HVFpage() {
  Clear();
  HVFpanel::UnregisterPage(this);
}

void HVFpage::Compile() {
  if (!decls_) {
    // One calloc'd zero record is a valid end marker with count 0. With capacity 0, the next
    // DeclareWidgets call reallocates it.
    capacity_ = 0;
    decls_ = static_cast<HVFdecl*>(std::calloc(1, sizeof(HVFdecl)));
  }
}

void HVFpage::DrawBackground(HVFwnd* window) {
  window->SetBackground(nullptr);
  window->RestoreBackground(0, 0, 0, 0);
}

void HVFpage::Clear() {
  if (decls_) {
    for (int i = 0; i < count_; ++i) {
      // Only strings the page allocated itself, as flagged in owned, are freed; caller-given
      // strings are left alone.
      if (decls_[i].owned & 1) std::free(const_cast<char*>(decls_[i].name));
      if (decls_[i].owned & 2) std::free(const_cast<char*>(decls_[i].text));
    }
    std::free(decls_);
  }
  decls_ = nullptr;
  count_ = capacity_ = 0;
  extentX_ = extentY_ = 0;
}

void HVFpage::DeclareWidgets(int count, double stepX, double stepY, double x, double y, double w, double h,
                             const char* image, uint32_t flags, int number, const char* name, const char* text,
                             ...) {
  if (count < 1) return;
  if (count > kMaxRepeat) count = kMaxRepeat;
  // The texts after the first are read only for repeated declarations, up to the first null.
  const char* texts[kMaxRepeat] = {text ? text : ""};
  if (count >= 2) {
    va_list ap;
    va_start(ap, text);
    for (int i = 1; i < kMaxRepeat; ++i) {
      const char* t = va_arg(ap, const char*);
      if (!t) break;
      texts[i] = t;
    }
    va_end(ap);
  }
  for (int i = 0; i < count; ++i) {
    if (count_ >= capacity_) {
      // One record more than the capacity is kept for the end marker.
      int cap = capacity_ + 25;
      // The block holds cap + 1 records for the end marker. For example, the first growth gives 25
      // records plus the spare slot, and the 26th record grows it to 50 plus one.
      auto* grown = static_cast<HVFdecl*>(std::realloc(decls_, sizeof(HVFdecl) * (cap + 1)));
      if (!grown) {
        theLog().Write(0, "Page %s: no memory for declarations", name_);
        // Records appended before the failure stay in the list; the remaining repetitions are
        // dropped.
        return;
      }
      decls_ = grown;
      capacity_ = cap;
    }
    HVFdecl& d = decls_[count_++];
    // Zeroing clears stepX, stepY and owned for each new record.
    std::memset(&d, 0, sizeof d);
    d.number = static_cast<int16_t>(number + i);
    d.count = 1;
    d.flags = flags;
    d.x = x + i * stepX;
    d.y = y + i * stepY;
    d.w = w;
    d.h = h;
    d.image = image;
    if (i == 0 || !name) {
      d.name = name;
    } else {
      char buf[96];
      // Repetitions get heap-made names such as "ID_KEY+2"; owned bit 0 lets Clear free them.
      std::snprintf(buf, sizeof buf, "%s+%d", name, i);
      d.name = strdup(buf);
      d.owned |= 1;
    }
    // For example, count 3 with captions "A", "B" and then null gives "A", "B", "A".
    d.text = texts[i] ? texts[i] : texts[0];
    // Records declared by a page with a parent name the parent as their owner.
    d.owner = parent_ ? parent_ : this;
    // The extents track the farthest right and bottom edges declared, in cells.
    if (d.x + d.w > extentX_) extentX_ = d.x + d.w;
    if (d.y + d.h > extentY_) extentY_ = d.y + d.h;
  }
}

void HVFpage::EndDeclarations() {
  // The marker goes into the spare slot at decls_[count_], which the capacity + 1 allocation
  // reserves.
  if (decls_) std::memset(&decls_[count_], 0, sizeof(HVFdecl));
}

void HVFpage::ApplyOverrides() {
  if (!decls_) return;
  for (auto& o : overrides_) {
    HVFdecl* hit = nullptr;
    for (int i = 0; i < count_ && !hit; ++i) {
      // An override with a number matches by number, otherwise by name over the 40-character
      // field; the first match wins.
      if (o.number != 0 ? decls_[i].number == o.number
                        : (decls_[i].name && std::strncmp(decls_[i].name, o.name, sizeof o.name) == 0)) {
        hit = &decls_[i];
      }
    }
    if (!hit) continue;
    // The matched number is stored so that later applications match by number.
    if (o.number == 0) o.number = hit->number;
    hit->x = o.x, hit->y = o.y, hit->w = o.w, hit->h = o.h;
    // Only bits inside UI_OVERRIDE_MASK are replaced; every other declared flag is kept.
    hit->flags = (hit->flags & ~UI_OVERRIDE_MASK) | (o.flags & UI_OVERRIDE_MASK);
  }
}

bool HVFpage::LoadOverrides(const std::string& skinFolder) {
  std::string path = skinFolder + "/Layout/" + name_ + ".pld";
  // The overrides belong to the skin: a skin without a file for this page moves nothing,
  // whatever the previous skin moved.
  overrides_.clear();
  std::FILE* f = std::fopen(path.c_str(), "rt");
  if (!f) return false;
  int n = 0;
  char line[512];
  // The first line holds the record count n, and each following line is "name x y w h [flags]". A
  // file with fewer lines than n keeps the lines it read.
  bool ok = std::fgets(line, sizeof line, f) && std::sscanf(line, "%d", &n) == 1 && n >= 0;
  for (int i = 0; ok && i < n && std::fgets(line, sizeof line, f); ++i) {
    HVFoverride o{};
    char name[40] = {};
    int x, y, w, h, used = 0;
    if (std::sscanf(line, "%39s %d %d %d %d%n", name, &x, &y, &w, &h, &used) != 5) {
      theLog().Write(0, "%s: line %d unreadable", path.c_str(), i + 2);
      ok = false;
      break;
    }
    std::memcpy(o.name, name, sizeof o.name);
    o.x = static_cast<int16_t>(x), o.y = static_cast<int16_t>(y);
    o.w = static_cast<int16_t>(w), o.h = static_cast<int16_t>(h);
    char* rest = line + used;
    rest[std::strcspn(rest, "\r\n")] = 0;
    char* save = nullptr;
    // Flag tokens are split on '|', space or tab. Each token ORs in every kFlagNames entry of that
    // name, and unknown tokens add nothing.
    for (char* tok = strtok_r(rest, "| \t", &save); tok; tok = strtok_r(nullptr, "| \t", &save)) {
      for (const auto& fn : kFlagNames) {
        if (std::strcmp(tok, fn.name) == 0) o.flags |= fn.value;
      }
    }
    overrides_.push_back(o);
  }
  std::fclose(f);
  // A damaged file moves nothing: half a layout would be worse than the declared one.
  if (!ok) overrides_.clear();
  return ok;
}

bool HVFpage::SaveOverrides(const std::string& skinFolder) const {
  std::string path = skinFolder + "/Layout/" + name_ + ".pld";
  // Written beside the file and renamed over it, so that a failed save keeps the old one.
  std::string text;
  char line[128];
  // The text is written in the format LoadOverrides reads: the count line, then one line per
  // override.
  std::snprintf(line, sizeof line, "%d\n", static_cast<int>(overrides_.size()));
  text += line;
  for (const auto& o : overrides_) {
    std::snprintf(line, sizeof line, "%.39s %d %d %d %d", o.name, o.x, o.y, o.w, o.h);
    text += line;
    bool first = true;
    for (const auto& fn : kFlagNames) {
      // A flag name is written when the flags masked by its mask equal its value. The names are
      // joined by '|' after a single space, which LoadOverrides splits back apart.
      if ((o.flags & fn.mask) != fn.value) continue;
      text += first ? " " : "|";
      text += fn.name;
      first = false;
    }
    text += "\n";
  }
  if (!platform::WriteFileAtomic(path, text.data(), text.size())) {
    theLog().Write(0, "%s cannot be written", path.c_str());
    return false;
  }
  return true;
}
