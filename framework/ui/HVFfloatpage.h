#pragma once
// A registered page shown as a floating panel: a card of the page's floating size (in the
// panel's cells) centred on the panel's last press, over the frozen screen blurred under the
// card, with a soft shadow. The page's declarations are laid out from the card's top-left
// corner with the panel's cell size; its widgets are heap widgets of this window, its
// commands go to the page's OnCommand, and it ticks every half second. A press outside the
// card closes it with 0; the page may close it itself by ending its owner's loop with 0.
//
// Threads: interface thread; commands started with ExecuteAsync reach the page on this
// window's async thread.
#include "framework/ui/HVFoverlay.h"

class HVFpage;

class HVFfloatpage : public HVFoverlay {
 public:
  // The card keeps this far inside every screen edge, and is at most the screen size less
  // twice this.
  static constexpr int kEdge = 16;

  HVFfloatpage(HVFwnd* caller, HVFpage* page) : HVFoverlay(caller), page_(page) {}

  // Opens the card centred on (centerX, centerY), runs it and returns the code its loop
  // ended with (0 closed, kEnded when the program ended it or it could not open).
  int Run(int centerX, int centerY);
  // Opens and builds the card without running it (Run does it first); false when it could
  // not open. Whoever does not run it afterwards calls Close.
  bool Prepare(int centerX, int centerY);
  // Destroys the window and gives the page its previous owner back (Run does it last).
  void Close();
  // The card for a page of w x h cells around (centerX, centerY) on a screen of sw x sh
  // (Run does it; tests look at it without opening a window).
  void Place(double w, double h, int centerX, int centerY, int sw, int sh);

  HVFpage* page() const { return page_; }

  void Execute(int commandId, intptr_t arg, int async) override;
  void OnPress(int background, int x, int y) override;
  void OnDoubleTap(int background, int x, int y) override { OnPress(background, x, y); }
  void OnTick(int halfSecond) override;

 private:
  void Build();
  bool Inside(int x, int y) const;

  HVFpage* page_;
  HVFwnd* previousOwner_ = nullptr;
};
