#pragma once
// The on-screen keyboard that edits one parameter: a title line, the value line and the
// keys, as a box over the blurred screen (or the whole screen on small screens). A
// full layout (two layers: lower and upper, switched by Caps lock and a one-shot Shift)
// serves text parameters, a numeric block serves numeric-entry parameters. Keys whose
// character the parameter refuses are disabled; Enter is enabled only while the parameter
// accepts the entry.
//
// The parameter is held in its edit state from the opening: Enter ends the edit (the value
// applies, "Parms" logs "<name> changed from <old> to <new>"), Esc or an end of the program
// cancels it (the old value comes back).
//
// Threads: interface thread only.
#include <deque>
#include <string>

#include "framework/ui/HVFoverlay.h"

class HVFparm;

class HVFkeyboard : public HVFoverlay {
 public:
  // Widget numbers (commands of the keyboard window).
  static constexpr int kTitle = 4999, kEnter = 10000, kEsc = 10001, kDef = 10002, kBackspace = 10003,
                       kClear = 10005, kCaps = 10006, kShiftLeft = 10007, kShiftRight = 10008, kFirstChar = 10009;
  // Characters a parameter can refuse: each key whose character is refused is disabled.
  static constexpr const char* kRefusable =
      "+-.()*!#<[]=%?@>:_\\/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The keys that change with the layer: lower and upper layer of rows 4, 5 and 6 ("<" and
  // ">" stand for the apostrophe, which both layers show).
  static constexpr const char* kLowerLayer = "()qwertyuiop+*!asdfghjkl#<zxcvbnm.-";
  static constexpr const char* kUpperLayer = "[]QWERTYUIOP=%?ASDFGHJKL@>ZXCVBNM:_";
  static int KeyFor(char c) { return kFirstChar + static_cast<unsigned char>(c); }

  HVFkeyboard(HVFwnd* caller, HVFparm* parm, const char* title, bool hidden)
      : HVFoverlay(caller), parm_(parm), title_(title ? title : ""), hidden_(hidden) {}

  // Opens the keyboard, runs it and returns true when the entry was confirmed.
  bool Run();
  // Opens and builds the keyboard and begins the parameter's edit, without running it
  // (Run does it first); false when it could not open. Whoever does not run it afterwards
  // cancels the edit.
  bool Prepare();

  const std::string& entry() const { return entry_; }
  bool valid() const { return valid_; }
  bool shift() const { return shift_; }
  bool caps() const { return caps_; }
  bool numeric() const { return numeric_; }
  int cellWidth() const { return cellW_; }
  int cellHeight() const { return cellH_; }
  // The value line and the clear icon's centre (text parameters).
  int lineX() const { return lineX_; }
  int lineY() const { return lineY_; }
  int lineWidth() const { return lineW_; }
  int clearX() const { return lineX_ + lineW_ - 50 + 20; }
  int clearY() const { return lineY_ + cellH_ / 2; }

  void Execute(int commandId, intptr_t arg, int async) override;
  void OnPress(int background, int x, int y) override;
  void OnRelease(int background, int x, int y) override;

 protected:
  void OnOtherEvent(const platform::WindowEvent& event) override;

 private:
  void Build();
  void BuildFull(int topMargin);
  void BuildNumeric(int topMargin);
  void AddKey(int number, int x, int y, int w, int h, const std::string& text, const char* image, uint32_t flags);
  void AddCharKey(char c, int x, int y, int w, int h);
  void ShowLayers();
  void Type(char c);
  void Enter();
  void Escape();
  void Clear();
  void Backspace();
  void Changed();
  void DrawValueLine();

  HVFparm* parm_;
  std::string title_;
  bool hidden_;
  bool numeric_ = false;
  std::string entry_;
  size_t cursor_ = 0;
  bool valid_ = true;
  bool showParameter_ = false;  // after "Def": the line shows the parameter's text
  bool shift_ = false, caps_ = false, shiftOffOnRelease_ = false;
  char logText_[100] = {};
  int cellW_ = 100, cellH_ = 60, columns_ = 0, rows_ = 0;
  int lineX_ = 0, lineY_ = 0, lineW_ = 0;
  std::deque<std::string> texts_;  // key captions (the declarations point at them)
};
