#pragma once
// A widget: one visible control (label, button, value field, scroll bar, LED indicator),
// a fixed-size record that knows its rectangle, texts, image, bound parameter and state,
// and draws itself into its window's back buffer. Page widgets live in the panel's table
// of 2048 (index = widget number = command = parameter id); overlay windows make their own.
#include <cstdint>

class HVFwnd;
class HVFparm;
class HVFbitmap;
struct HVFdecl;

class HVFwidget {
 public:
  HVFwidget() = default;
  virtual ~HVFwidget() = default;
  HVFwidget(const HVFwidget&) = delete;
  HVFwidget& operator=(const HVFwidget&) = delete;

  // Builds the widget from a declaration for `owner` (position, size, texts, image, bound
  // parameter). Frames are not widgets: HVFwnd::DrawFrame draws them.
  void Init(HVFwnd* owner, const HVFdecl& decl);

  // --- setters: redraw when the state changed ---
  void SetText(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void SetColor(int red, int green, int blue, int alpha = 255);  // red < 0: no background; always redraws
  void SetTextColor(int red, int green, int blue);               // red < 0: default colours
  void SetImage(const char* name, bool blink);
  void Enable(bool on);
  void Show(bool on);
  void Select(int state);
  void SetBusy(int state);
  void SetScroll(int position, int page, int total, int step = 0);
  // Value text from the bound parameter, then redraw.
  void Refresh();
  // Draws now (under the window's drawing lock) and presents the rectangle.
  void Draw();

  // --- input (from the window) ---
  bool HitTest(int px, int py) const;  // strictly inside
  void Press(int px, int py);
  void DoubleClick(int px, int py);
  void Action();
  void Release();
  void Drag(int px, int py);
  void LongPress();   // the hold timer fired with the finger still down
  void RepeatStep();  // auto-repeat of a scroll-bar arrow

  // --- state (read by windows and pages) ---
  HVFwnd* owner = nullptr;
  char name[64] = {};
  int32_t number = 0;
  bool listed = false, shown = false, armed = false, blinkPhase = false, hasIndicator = false;
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint32_t flags = 0, kind = 0;
  int32_t position = 0, page = 0, pageStep = 0, total = 0, thumbOffset = 0, thumbLength = 0;
  int32_t pressedPart = 0, dragStart = 0;
  const HVFdecl* decl = nullptr;
  HVFwidget* child = nullptr;
  HVFparm* parm = nullptr;
  bool enabled = true;
  int busy = 0, selected = 0, level = 0;
  bool backOn = false;
  uint8_t backRed = 0, backGreen = 0, backBlue = 0, backAlpha = 255;
  bool textColorOn = false;
  uint8_t textRed = 0, textGreen = 0, textBlue = 0;
  int insetX = 0, insetY = 0;
  HVFbitmap* image = nullptr;  // cached by HVFimage (not owned)
  char imageName[120] = {};
  int font = -1;               // font slot, -1 = none
  char value[80] = {};         // value fields
  wchar_t title[80] = {};
  wchar_t text[80] = {};
  char caption[160] = {};

 private:
  friend class HVFwnd;
  friend class HVFpanel;
  // Chains of attached widgets are followed this deep at most.
  static constexpr int kMaxChildDepth = 16;
  // restore: first put the page background back over the rectangle (a parent drawing its
  // child has just drawn its own face there and passes false). depth counts the parents.
  void DrawLocked(bool restore = true, int depth = 0);
  // The listed, visible label or button that this attached widget is the child of, or null.
  HVFwidget* DrawingParent() const;
  void DrawTexts(bool shadowPass, int shiftX, int state);
  void DrawValueField(int state);
  void DrawScrollBar();
  void DrawLed();
  void DrawLabelOrButton(int state, int depth);
  int StateIndex() const;
  void SetCaption(const char* text);
  int ScrollPart(int px, int py) const;
  void ScrollGeometry(int& length, int& thickness) const;
  void ScrollBy(int part);
  void Arm(bool on);
};
