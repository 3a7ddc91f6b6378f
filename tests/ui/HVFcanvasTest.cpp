/*
 * Tests HVFcanvas on a 16 x 8 headless window with a manual clock. The first test pushes and pops
 * frozen backgrounds. It checks that RestoreBackground copies the frozen picture into the back
 * buffer, and that Present copies only its rectangle to the window screen, and only while
 * presenting is enabled. The second test snapshots the window screen with a blur and an overlay.
 * The third loads skin pictures through UiFolderTest and draws a field frame with HVFdc.
 */
#include "framework/ui/HVFcanvas.h"

#include <vector>

#include "framework/platform/window/WindowHeadless.h"
#include "tests/ui/UiFixture.h"

namespace {

// Ignores every window event; it exists only so that AddClient returns a client handle that
// SetPresentTarget and Present can use.
struct Sink : platform::WindowClient {
  void OnWindowEvent(const platform::WindowEvent&) override {}
};

// Window options that match the canvas buffers (16 x 8); the manual clock keeps timing from
// changing anything on its own.
platform::WindowOptions Small() {
  platform::WindowOptions o;
  o.width = 16, o.height = 8;
  o.headless = true;
  o.manualClock = true;
  return o;
}

TEST(HVFcanvas, BackgroundStackFreezesThePictureAndComesBack) {
  platform::WindowHeadless w(Small());
  Sink sink;
  HVFcanvas c;
  ASSERT_TRUE(c.CreateBuffers(16, 8));
  c.SetPresentTarget(&w, w.AddClient(&sink, false));
  c.BackgroundDc().FillRect(0, 0, 16, 8, 0xFF0000FFu);  // blue page background
  // A zero rectangle restores the whole buffer: the test below fills all 16 x 8 green, and a
  // restore with the same arguments brings back pixel (3, 3).
  c.RestoreBackground(0, 0, 0, 0);
  c.BackDc().FillRect(2, 2, 3, 3, 0xFFFF0000u);           // a red widget on it
  // Freezes what the back buffer holds now, so the red widget becomes part of the saved
  // background, not only the blue page.
  c.PushBackground();                                      // freeze background + widget
  EXPECT_EQ(c.BackgroundDepth(), 1);
  c.BackDc().FillRect(0, 0, 16, 8, 0xFF00FF00u);
  c.RestoreBackground(0, 0, 0, 0);
  // Red comes back rather than blue, which shows the push captured the back buffer with its
  // widget.
  EXPECT_EQ(c.BackBitmap()->Pixel(3, 3), 0xFFFF0000u);
  c.PopBackground();
  c.RestoreBackground(0, 0, 0, 0);
  // After the pop the restore uses the blue page again, so the widget's red is gone.
  EXPECT_EQ(c.BackBitmap()->Pixel(3, 3), 0xFF0000FFu);
  EXPECT_EQ(c.BackgroundDepth(), 0);
  c.PopBackground();  // nothing saved: nothing happens
  EXPECT_TRUE(c.HasBuffers());
  // Present copies only the rectangle, and nothing while present is disabled.
  c.SetPresentEnabled(false);
  c.Present(0, 0, 0, 0);
  // The window screen starts black, so black here means the disabled Present wrote nothing.
  EXPECT_EQ(w.Screen()[0], 0xFF000000u);
  c.SetPresentEnabled(true);
  // A 1 x 1 rectangle at the origin updates screen pixel 0 only; its neighbour at index 1 stays
  // black.
  c.Present(0, 0, 1, 1);
  EXPECT_EQ(w.Screen()[0], 0xFF0000FFu);
  EXPECT_EQ(w.Screen()[1], 0xFF000000u);
}

TEST(HVFcanvas, SnapshotTakesTheScreenBlursItOpaqueAndBlendsTheOverlay) {
  platform::WindowHeadless w(Small());
  Sink sink;
  int h = w.AddClient(&sink, false);
  std::vector<uint32_t> screen(16 * 8, 0xFF000000u);
  screen[4 * 16 + 8] = 0xFFFFFFFFu;
  // Puts a black screen with one white pixel at (8, 4) onto the window; the stride is in bytes, 16
  // pixels x 4.
  w.Present(h, screen.data(), 16 * 4, 0, 0, 16, 8);
  HVFcanvas c;
  ASSERT_TRUE(c.CreateBuffers(16, 8));
  c.SetPresentTarget(&w, h);
  HVFbitmap* overlay = HVFbitmap::Create(16, 8);
  overlay->SetPixel(0, 0, 0x80800000u);  // half-transparent red
  c.SnapshotBackground(1, overlay, 0, 0, 0, 0);
  HVFbitmap* back = c.BackBitmap();
  // sigma 1 is one 3 x 3 box: the white pixel spreads to 255/9 = 28 around it.
  EXPECT_EQ(back->Pixel(8, 4), 0xFF1C1C1Cu);
  EXPECT_EQ(back->Pixel(7, 3), 0xFF1C1C1Cu);
  // (6, 4) is two columns from the white pixel, outside the 3 x 3 box, so it stays black.
  EXPECT_EQ(back->Pixel(6, 4), 0xFF000000u);
  // Red 0x80 at alpha 0x80 over black gives 128, and the snapshot forces alpha to 255.
  EXPECT_EQ(R(back->Pixel(0, 0)), 128u);  // the overlay over black
  EXPECT_EQ(A(back->Pixel(0, 0)), 255u);
  delete overlay;
}

using HVFcanvasSkin = UiFolderTest;

// The field spans x 10..29 and y 10..19; three pixels more on each side gives 7..32 by 7..22,
// which the probes check just inside and just outside.
TEST_F(HVFcanvasSkin, FieldFrameGrowsThreePixelsAroundTheField) {
  WritePicture("Skins/Default/BackGround.png", 2, 2, 0xFF808080u);
  WritePicture("Skins/Default/HVF/Rect1_empty.png", 30, 30, 0xFFFF0000u);
  ASSERT_TRUE(HVFskin::Load());
  HVFbitmap* t = HVFbitmap::Create(40, 30);
  t->Fill(0xFF000000u);
  HVFdc dc(t);
  dc.DrawFieldFrame(10, 10, 20, 10, 1, false);
  EXPECT_EQ(t->Pixel(7, 7), 0xFFFF0000u);
  EXPECT_EQ(t->Pixel(32, 22), 0xFFFF0000u);
  EXPECT_EQ(t->Pixel(6, 6), 0xFF000000u);
  EXPECT_EQ(t->Pixel(33, 23), 0xFF000000u);
  // Missing pictures are blank: the other faces draw nothing and break nothing.
  dc.DrawButtonFace(0, 0, 40, 30, 2, 4);
  dc.DrawBevel(0, 0, 40, 30, 3, true);
  EXPECT_EQ(t->Pixel(0, 0), 0xFF000000u);
  delete t;
}

}  // namespace
