#pragma once
// The default skin's colours: a light, flat theme with one blue accent. Widget texts of the
// toolkit are black (grey when disabled, blue when selected), so every face that carries
// text stays light.
#include <cstdint>

namespace palette {

constexpr uint32_t kAccent = 0xFF1F6FD1;  // primary accent (selection, focus, archive)
constexpr uint32_t kAccentDark = 0xFF15529C;
constexpr uint32_t kAccentTint = 0xFFDCE9FA;  // tonal faces of the second button style
constexpr uint32_t kInk = 0xFF26303C;         // glyphs on light faces
constexpr uint32_t kInkSoft = 0xFF5D6878;
constexpr uint32_t kSurface = 0xFFFFFFFF;
constexpr uint32_t kSurfaceLow = 0xFFF3F5F8;
constexpr uint32_t kBorder = 0xFFC2CBD6;
constexpr uint32_t kBorderSoft = 0xFFD9DFE6;
constexpr uint32_t kPageTop = 0xFFEDF0F4;
constexpr uint32_t kPageBottom = 0xFFDDE2E9;
constexpr uint32_t kNight = 0xFF0B1A30;  // start screen
constexpr uint32_t kNightGlow = 0xFF1D4275;

constexpr uint32_t kGreen = 0xFF2E9D5B;
constexpr uint32_t kAmber = 0xFFE29412;
constexpr uint32_t kRed = 0xFFD63B47;
constexpr uint32_t kDeepRed = 0xFFB02430;
constexpr uint32_t kOrange = 0xFFE8643A;
constexpr uint32_t kTeal = 0xFF12918A;
constexpr uint32_t kSlate = 0xFF5B6BBF;
constexpr uint32_t kGrey = 0xFF8A94A3;

// Base hue of pictures that the toolkit tints by hue ("#AARRGGBB" with AA > 0): fully
// saturated, so the tint's hue and saturation carry through, and bright, so grey tints give
// light greys.
constexpr uint32_t kTintBase = 0xFFFFF000;

}  // namespace palette
