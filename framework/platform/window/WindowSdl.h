#pragma once
// The window backend on a real display through SDL2: one window of the screen size,
// windowed on a desktop that is larger than the screen, borderless full screen on a kiosk
// whose display has the screen size (or is smaller: the picture is then scaled to fit).
// Touches arrive as finger events and are turned into the same press, move and release
// events as the mouse, with SDL's event time stamps as message times.
#include <memory>
#include <vector>

#include "framework/platform/window/Window.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace platform {

class WindowSdl : public Window {
 public:
  // Opens the display and the window; null when SDL cannot (CreateError tells why).
  static std::unique_ptr<Window> Create(const WindowOptions& options);
  // Text of the last failed Create.
  static const std::string& CreateError();
  ~WindowSdl() override;
  bool IsHeadless() const override { return false; }
  // What the renderer shows, read back (rows of width pixels, 0xAARRGGBB); for checks.
  bool ReadBack(std::vector<uint32_t>& out);

 protected:
  void PumpPlatform() override;
  void WaitPlatform(int64_t ms) override;
  void WakePlatform() override;
  uint64_t Clock() override;
  void Blit(int x, int y, int w, int h) override;
  void BlitSide(int x, int y, int w, int h) override;
  void ApplyCursor(bool visible) override;

 private:
  explicit WindowSdl(const WindowOptions& options);
  bool Init(const WindowOptions& options);
  void Translate(const SDL_Event& e);
  void FingerToPixels(float fx, float fy, int& x, int& y);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  uint32_t wakeEvent_ = 0;
  int64_t finger_ = -1;   // the finger that drives the pointer (-1 = none)
  bool mouseDown_ = false;
};

}  // namespace platform
