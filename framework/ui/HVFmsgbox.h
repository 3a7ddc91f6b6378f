#pragma once
// The message box: a question (kind 0), error (1) or information (2) card over the blurred
// screen with up to ten buttons along its bottom, right to left. Button i has the widget
// number 10000 + i and ends the loop with i. The text is translated and wrapped into at
// most six lines (at line breaks, at "|" and at the last blank that fits); a detail line
// (a message's identifier) sits right-aligned under it.
//
// The error box is the kind-1 box for a raised message: its buttons come from the
// message's button mask and the result is the pressed button's bit.
//
// Threads: interface thread only.
#include <string>
#include <vector>

#include "framework/ui/HVFoverlay.h"

class HVFdc;
struct HVFmessage;

class HVFmsgbox : public HVFoverlay {
 public:
  enum Kind { kQuestion = 0, kError = 1, kInformation = 2 };
  static constexpr int kFirstButton = 10000;
  static constexpr int kMaxButtons = 10;
  static constexpr int kMaxLines = 6;
  // Text area inside the frame image (pixels from the frame's top-left corner).
  static constexpr int kTextX = 300, kTextY = 165, kTextWidth = 430, kTextHeight = 180;

  HVFmsgbox(HVFwnd* caller, int kind) : HVFoverlay(caller), kind_(kind) {}

  // Opens the box, runs it and returns the index of the pressed button (kEnded when the
  // program ended it, also when it could not open). buttons and icons (null, or one per
  // button) end with null; detail may be null.
  int Run(const char* text, const char* detail, const char* const* buttons, const char* const* icons);
  // Opens and builds the box without running it (Run does it first); false when it could
  // not open.
  bool Prepare(const char* text, const char* detail, const char* const* buttons, const char* const* icons);

  // The error box for a raised message record: buttons from its mask (lowest bit first,
  // placed from the right), its identifier as the detail line. Returns the pressed
  // button's bit, 0 when none was pressed.
  static int RunError(HVFwnd* caller, const HVFmessage& message);
  // The buttons of a mask in placing order, with their bits.
  static void MaskButtons(int mask, std::vector<const char*>& texts, std::vector<int>& bits);

  // `text` cut at line breaks and "|", lines wider than `width` broken at their last blank
  // that fits (with the font selected in dc); at most kMaxLines lines.
  static std::vector<std::wstring> Wrap(const std::wstring& text, int width, const HVFdc& dc);

  const std::vector<std::wstring>& lines() const { return lines_; }
  int frameX() const { return frameX_; }
  int frameY() const { return frameY_; }

  void Execute(int commandId, intptr_t arg, int async) override;

 private:
  void Build(const char* text, const char* detail, const char* const* buttons, const char* const* icons);
  void DrawTextArea(HVFdc& dc, const std::wstring& detail);

  int kind_;
  int buttons_ = 0;
  int frameX_ = 0, frameY_ = 0;
  std::vector<std::wstring> lines_;
};
