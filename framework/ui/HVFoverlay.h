#pragma once
// The common part of the overlay windows (message box, popup, keyboard): a window over the
// whole screen, above the window that opened it, that starts from a copy of the screen,
// runs its own modal loop until one of its widgets or a press outside ends it, and
// destroys itself. The caller's picture stays frozen below it.
//
// Threads: interface thread only. An end of the program asked for while an overlay is
// open (SIGTERM) ends the overlay at its next half-second tick with kEnded, so the loops
// below it can end too.
#include "framework/ui/HVFwnd.h"

class HVFoverlay : public HVFwnd {
 public:
  static constexpr int kEnded = -1;  // the loop was ended because the program is ending

  // `caller`: the window the overlay opens above (its pressed widget is released).
  explicit HVFoverlay(HVFwnd* caller) : caller_(caller) {}

  // Creates the window over the whole screen on the caller's backend, on top of every
  // window, and releases the caller's pressed widget. False without a backend. The buffers
  // hold anything until the overlay takes its snapshot (SnapshotBackground), first.
  bool Open();
  // Presents the whole picture, runs the modal loop and destroys the window; returns the
  // code the loop ended with.
  int RunLoop();
  // Presents the whole picture built so far (RunLoop does it first).
  void ShowNow();

  int boxX() const { return boxX_; }
  int boxY() const { return boxY_; }
  int boxWidth() const { return boxW_; }
  int boxHeight() const { return boxH_; }
  int screenWidth() const;
  int screenHeight() const;

  void OnTick(int halfSecond) override;

 protected:
  HVFwnd* caller_;
  int boxX_ = 0, boxY_ = 0, boxW_ = 0, boxH_ = 0;
};
