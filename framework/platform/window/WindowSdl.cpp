/*
 * Shows the screen picture in an SDL2 window and turns SDL input into the framework's window
 * events. Create builds the object and runs Init, which opens video, the window, a renderer and
 * one streaming texture as wide as the picture plus an optional side area; a failure leaves its
 * text in g_createError. PumpPlatform and WaitPlatform pass events to Translate, while Blit and
 * BlitSide copy memory pixels into their part of the texture and present it whole.
 */
#include "framework/platform/window/WindowSdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {
// Kept outside the object so the text outlives the failed window that Create destroys.
std::string g_createError;

uint32_t KeyCode(SDL_Keycode k) {
  // Each range maps by offset: SDLK_c gives 'A' + 2, that is 'C', and F3 gives kKeyF1 + 2. Digits
  // keep their SDL code, which is their ASCII character.
  if (k >= SDLK_F1 && k <= SDLK_F12) return kKeyF1 + static_cast<uint32_t>(k - SDLK_F1);
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + static_cast<uint32_t>(k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<uint32_t>(k);
  switch (k) {
    case SDLK_ESCAPE: return kKeyEscape;
    case SDLK_RETURN: case SDLK_KP_ENTER: return kKeyReturn;
    case SDLK_BACKSPACE: return kKeyBack;
    case SDLK_TAB: return kKeyTab;
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_UP: return kKeyUp;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_DELETE: return kKeyDelete;
    case SDLK_SPACE: return ' ';
    // Keys without a mapping give 0, and Translate then drops the press.
    default: return 0;
  }
}

uint32_t Modifiers(uint16_t mod) {
  uint32_t m = 0;
  // The SDL masks cover both left and right keys, so either side sets the bit.
  if (mod & KMOD_SHIFT) m |= kModShift;
  if (mod & KMOD_CTRL) m |= kModControl;
  if (mod & KMOD_ALT) m |= kModAlt;
  return m;
}
}  // namespace

const std::string& WindowSdl::CreateError() { return g_createError; }

std::unique_ptr<Window> WindowSdl::Create(const WindowOptions& options) {
  std::unique_ptr<WindowSdl> w(new WindowSdl(options));
  // On failure the unique_ptr destroys the half-built window, and the destructor frees only the
  // handles that were created.
  if (!w->Init(options)) {
    g_createError = w->lastError_;
    return nullptr;
  }
  return w;
}

WindowSdl::WindowSdl(const WindowOptions& options) : Window(options) {}

bool WindowSdl::Init(const WindowOptions& options) {
  // Touches come as finger events only; the mouse is the mouse. Without this SDL would
  // deliver every touch twice (as a finger and as a synthetic mouse).
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    lastError_ = std::string("SDL video: ") + SDL_GetError();
    return false;
  }
  wakeEvent_ = SDL_RegisterEvents(1);
  SDL_Rect desk{0, 0, 0, 0};
  bool haveDesk = SDL_GetDisplayBounds(0, &desk) == 0;
  // The side area only where the desktop shows it beside the picture.
  if (haveDesk && options.sideWidth > 0 && desk.w >= width_ + options.sideWidth) {
    // The side starts as opaque black in ARGB, and sideBase_ gets a copy of that content.
    sideWidth_ = options.sideWidth;
    side_.assign(static_cast<size_t>(sideWidth_) * height_, 0xFF000000u);
    sideBase_ = side_;
  }
  bool kiosk = options.fullScreen;
  // A display no wider than picture plus side, or no taller than the picture, gets full screen:
  // with an 800-pixel picture, no side and an 800-pixel desktop, kiosk is set.
  if (haveDesk && (desk.w <= width_ + sideWidth_ || desk.h <= height_)) kiosk = true;
  uint32_t flags = SDL_WINDOW_SHOWN;
  if (kiosk) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
  const int fullWidth = width_ + sideWidth_;
  window_ = SDL_CreateWindow(options.title.c_str(), kiosk ? 0 : options.x, kiosk ? 0 : options.y, fullWidth,
                             height_, flags);
  if (!window_) {
    lastError_ = std::string("SDL window: ") + SDL_GetError();
    return false;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  // A software renderer is the fallback when no accelerated one can be made.
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    lastError_ = std::string("SDL renderer: ") + SDL_GetError();
    return false;
  }
  // The picture keeps its size in pixels; a display of another size scales it, and mouse
  // coordinates are scaled back by SDL.
  SDL_RenderSetLogicalSize(renderer_, fullWidth, height_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, fullWidth, height_);
  if (!texture_) {
    lastError_ = std::string("SDL texture: ") + SDL_GetError();
    return false;
  }
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  SDL_RaiseWindow(window_);
  SDL_StartTextInput();
  Blit(0, 0, width_, height_);
  if (sideWidth_ > 0) BlitSide(0, 0, sideWidth_, height_);
  return true;
}

WindowSdl::~WindowSdl() {
  // Released in reverse order of creation before the subsystems are shut down.
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

uint64_t WindowSdl::Clock() { return SDL_GetTicks64(); }

void WindowSdl::WakePlatform() {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  // Translate ignores the registered user type; the event only ends a pending SDL_WaitEvent.
  e.type = wakeEvent_;
  SDL_PushEvent(&e);
}

void WindowSdl::PumpPlatform() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Translate(e);
}

void WindowSdl::WaitPlatform(int64_t ms) {
  SDL_Event e;
  // A negative ms waits without limit; a positive one is capped at 1,000,000 so it fits the int
  // SDL takes.
  int timeout = ms < 0 ? -1 : static_cast<int>(std::min<int64_t>(ms, 1000000));
  bool got = timeout < 0 ? SDL_WaitEvent(&e) != 0 : SDL_WaitEventTimeout(&e, timeout) != 0;
  // Only this one event is translated; the rest stay queued for the next pump.
  if (got) Translate(e);
}

void WindowSdl::FingerToPixels(float fx, float fy, int& x, int& y) {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  float lx = 0, ly = 0;
  // Finger coordinates are fractions of the window, scaled to window pixels and then to the
  // logical picture: fx 0.5 in a 1600-wide window showing an 800-wide picture gives x 400.
  SDL_RenderWindowToLogical(renderer_, static_cast<int>(fx * ww), static_cast<int>(fy * wh), &lx, &ly);
  x = static_cast<int>(lx);
  y = static_cast<int>(ly);
}

void WindowSdl::Translate(const SDL_Event& e) {
  WindowEvent ev;
  uint64_t now = Clock();
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Only the left button of a real mouse counts, and none of it while a finger drives the
      // pointer.
      if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID || finger_ >= 0) return;
      ev.type = e.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp;
      mouseDown_ = e.type == SDL_MOUSEBUTTONDOWN;
      ev.x = e.button.x, ev.y = e.button.y;
      ev.buttonDown = mouseDown_;
      ev.time = e.button.timestamp;
      QueueMouse(ev, now);
      return;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || finger_ >= 0) return;
      ev.type = EventType::MouseMove;
      ev.x = e.motion.x, ev.y = e.motion.y;
      ev.buttonDown = (e.motion.state & SDL_BUTTON_LMASK) != 0;
      ev.time = e.motion.timestamp;
      QueueMouse(ev, now);
      return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // One finger drives the pointer; further fingers are ignored until it lifts.
      if (e.type == SDL_FINGERDOWN) {
        if (finger_ >= 0) return;
        finger_ = e.tfinger.fingerId;
        ev.type = EventType::MouseDown;
        ev.buttonDown = true;
      } else {
        // Moves and lifts of other fingers are ignored; lifting the driving finger frees the
        // pointer for the next touch.
        if (e.tfinger.fingerId != finger_) return;
        ev.type = e.type == SDL_FINGERUP ? EventType::MouseUp : EventType::MouseMove;
        ev.buttonDown = e.type != SDL_FINGERUP;
        if (e.type == SDL_FINGERUP) finger_ = -1;
      }
      FingerToPixels(e.tfinger.x, e.tfinger.y, ev.x, ev.y);
      ev.time = e.tfinger.timestamp;
      QueueMouse(ev, now);
      return;
    }
    case SDL_KEYDOWN: {
      uint32_t key = KeyCode(e.key.keysym.sym);
      if (!key) return;
      ev.type = EventType::KeyDown;
      ev.code = key;
      ev.repeat = e.key.repeat != 0;
      ev.modifiers = Modifiers(e.key.keysym.mod);
      ev.time = e.key.timestamp;
      QueueInput(ev, now);
      // Control characters have no text event: they come as characters here.
      if (key == kKeyEscape || key == kKeyReturn || key == kKeyBack || key == kKeyTab) {
        ev.type = EventType::Char;
        // The same code is queued again as a Char event right after its KeyDown.
        QueueInput(ev, now);
      }
      return;
    }
    case SDL_TEXTINPUT: {
      const unsigned char* s = reinterpret_cast<const unsigned char*>(e.text.text);
      while (*s) {
        uint32_t c = *s;
        // The lead byte gives the count of continuation bytes: for é, 0xC3 0xA9, extra is 1, c
        // becomes 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) c &= (0x3F >> extra);
        ++s;
        // A byte that is not a continuation ends the character early and starts the next one.
        for (int i = 0; i < extra && (*s & 0xC0) == 0x80; ++i, ++s) c = (c << 6) | (*s & 0x3F);
        ev.type = EventType::Char;
        ev.code = c;
        ev.time = e.text.timestamp;
        QueueInput(ev, now);
      }
      return;
    }
    case SDL_QUIT:
      QueueClose();
      return;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        QueueClose();
      } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // Blit and BlitSide expect screenMutex_ to be held, so the redraw takes it here.
        std::lock_guard<std::mutex> lk(screenMutex_);
        Blit(0, 0, width_, height_);
        if (sideWidth_ > 0) BlitSide(0, 0, sideWidth_, height_);
      }
      return;
    default:
      return;
  }
}

void WindowSdl::Blit(int x, int y, int w, int h) {
  // Called with screenMutex_ held.
  SDL_Rect r{x, y, w, h};
  // Only the given rectangle is uploaded from screen_, starting at row y and column x with a row
  // pitch of width_ * 4 bytes, but the whole texture is presented.
  SDL_UpdateTexture(texture_, &r, &screen_[static_cast<size_t>(y) * width_ + x], width_ * 4);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

void WindowSdl::BlitSide(int x, int y, int w, int h) {
  // Called with screenMutex_ held.
  SDL_Rect r{width_ + x, y, w, h};
  SDL_UpdateTexture(texture_, &r, &side_[static_cast<size_t>(y) * sideWidth_ + x], sideWidth_ * 4);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

bool WindowSdl::ReadBack(std::vector<uint32_t>& out) {
  ConsumePendingBlit();
  out.assign(static_cast<size_t>(width_) * height_, 0);
  SDL_Rect r{0, 0, width_, height_};  // the screen picture, without the side area
  // Only the picture's rectangle is read, so out holds width_ × height_ pixels; the result is true
  // when SDL reports success.
  return SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, out.data(), width_ * 4) == 0;
}

void WindowSdl::ApplyCursor(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

}  // namespace platform
