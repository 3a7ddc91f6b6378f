#pragma once
// A page: a named object that declares its widgets on the panel's cell grid. Pages are
// static objects that register themselves with the panel's page registry when they are
// constructed; HVFpanel::ShowPage builds the shown page from its declarations.
#include <cstdint>
#include <string>
#include <vector>

class HVFwnd;
class HVFpage;

// One declared widget, kept in page order. A record with a null text ends the list.
struct HVFdecl {
  int16_t number;      // widget number = slot in the panel's table = command; 0 = not a table widget
  uint8_t count;       // 1 for declared records
  uint8_t owned;       // bit 0: name allocated by the page; bit 1: text allocated by the page
  uint32_t flags;      // widget flags (HVFflags.h)
  double stepX, stepY; // not used by declared records
  double x, y, w, h;   // cells (rules in HVFwnd::LayoutPosition / LayoutSize)
  const char* image;   // skin image name or null
  const char* name;    // "ID_..." or "%s+%d" for the i-th repetition
  const char* text;    // caption, may hold "<keys>" and one line break
  HVFpage* owner;      // the page that declared it
};

// A layout override from "<skin folder>/Layout/<page>.pld".
struct HVFoverride {
  int32_t number;      // 0 until matched to a declaration by name
  char name[40];
  int16_t x, y, w, h;
  uint32_t flags;
};

class HVFpage {
 public:
  static constexpr int kNameSize = 64;
  static constexpr int kMaxRepeat = 16;

  // Registers the page in the panel's page registry (next free entry).
  explicit HVFpage(const char* name);
  virtual ~HVFpage();
  HVFpage(const HVFpage&) = delete;
  HVFpage& operator=(const HVFpage&) = delete;

  // --- the page's operations, in this order ---
  virtual void Compile();                      // makes sure a (possibly empty) list exists
  virtual void DrawBackground(HVFwnd* window); // skin background over the whole screen
  virtual void OnShow() {}
  virtual void OnHide() {}
  virtual void OnTick(int halfSecond) {}
  virtual bool OnCommand(int commandId, int async) { return OnCommandDefault(commandId, async); }
  virtual bool OnCommandDefault(int commandId, int async) { return false; }
  virtual void Declare() {}

  // Frees what the page allocated and empties the list (Declare implementations call it
  // first).
  void Clear();
  // Appends `count` (1..16) records: numbers number + i, positions x + i x stepX and
  // y + i x stepY, the name for i = 0 and "name+i" after it; with count >= 2 the texts that
  // follow `text` (up to the first null) give the i-th caption, a missing one repeats the
  // first.
  void DeclareWidgets(int count, double stepX, double stepY, double x, double y, double w, double h,
                      const char* image, uint32_t flags, int number, const char* name, const char* text, ...);
  // Writes the end marker after the last record (Declare implementations call it last).
  void EndDeclarations();

  // Applies this page's layout overrides to its declarations.
  void ApplyOverrides();
  // "<folder>/Layout/<name>.pld": false when the file is missing or malformed.
  bool LoadOverrides(const std::string& skinFolder);
  bool SaveOverrides(const std::string& skinFolder) const;

  const char* name() const { return name_; }
  HVFdecl* declarations() const { return decls_; }
  int count() const { return count_; }
  int capacity() const { return capacity_; }
  double extentX() const { return extentX_; }
  double extentY() const { return extentY_; }
  HVFwnd* owner() const { return owner_; }
  void SetOwner(HVFwnd* w) { owner_ = w; }
  int base() const { return base_; }
  HVFpage* parent() const { return parent_; }
  void SetParent(HVFpage* p) { parent_ = p; }
  // The size in cells the page takes when it is shown floating (HVFpanel::ShowFloatingPage);
  // pages shown that way set it in their constructor.
  double floatingWidth() const { return floatingWidth_; }
  double floatingHeight() const { return floatingHeight_; }
  void SetFloatingSize(double width, double height) { floatingWidth_ = width, floatingHeight_ = height; }
  std::vector<HVFoverride>& overrides() { return overrides_; }

 protected:
  char name_[kNameSize] = {};
  HVFdecl* decls_ = nullptr;
  int count_ = 0, capacity_ = 0;
  double extentX_ = 0, extentY_ = 0;
  HVFwnd* owner_ = nullptr;
  int base_ = 0;
  HVFpage* parent_ = nullptr;
  double floatingWidth_ = 0, floatingHeight_ = 0;
  std::vector<HVFoverride> overrides_;
};
