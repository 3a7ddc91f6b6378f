/*
 * Codepoints of the Material Design icon font that the skin painters pass to SkinPainter::Icon to
 * pick a glyph. All of them lie in Unicode's Private Use Area, so they only mean something
 * together with that font and must match its codepoints list exactly. The constants are plain
 * compile-time integers, with no table or lookup behind them.
 */
#pragma once
// Codepoints of the Material Design icon font (Debian fonts-material-design-icons-iconfont,
// names as in its codepoints list). Only the glyphs the default skin draws.
#include <cstdint>

namespace mdi {

constexpr uint32_t kArchive = 0xe149;
constexpr uint32_t kArrowDropDown = 0xe5c5;
constexpr uint32_t kBackspace = 0xe14a;
constexpr uint32_t kCheck = 0xe5ca;
constexpr uint32_t kCleaningServices = 0xf0ff;
constexpr uint32_t kClose = 0xe5cd;
// kDelete is drawn for the trashcan actions and kDeleteForever for deleting for good, so these two
// must stay different glyphs.
constexpr uint32_t kDelete = 0xe872;
constexpr uint32_t kDeleteForever = 0xe92b;
constexpr uint32_t kDeselect = 0xebb6;
constexpr uint32_t kDragIndicator = 0xe945;
constexpr uint32_t kErrorOutline = 0xe001;
constexpr uint32_t kExtension = 0xe87b;
constexpr uint32_t kGridOn = 0xe3ec;
constexpr uint32_t kHelpOutline = 0xe8fd;
constexpr uint32_t kInfoOutline = 0xe88f;
constexpr uint32_t kKeyboardArrowDown = 0xe313;
constexpr uint32_t kKeyboardArrowLeft = 0xe314;
constexpr uint32_t kKeyboardArrowRight = 0xe315;
constexpr uint32_t kKeyboardArrowUp = 0xe316;
constexpr uint32_t kKeyboardReturn = 0xe31b;
constexpr uint32_t kLock = 0xe897;
constexpr uint32_t kMemory = 0xe322;
constexpr uint32_t kMoreHoriz = 0xe5d3;
constexpr uint32_t kPause = 0xe034;
constexpr uint32_t kPlayArrow = 0xe037;
constexpr uint32_t kPlaylistPlay = 0xe05f;
constexpr uint32_t kPrint = 0xe8ad;
constexpr uint32_t kPriorityHigh = 0xe645;
constexpr uint32_t kRedo = 0xe15a;
constexpr uint32_t kSchedule = 0xe8b5;
constexpr uint32_t kSelectAll = 0xe162;
constexpr uint32_t kSettings = 0xe8b8;
constexpr uint32_t kSkipNext = 0xe044;
constexpr uint32_t kStop = 0xe047;
constexpr uint32_t kStorage = 0xe1db;
constexpr uint32_t kUnarchive = 0xe169;
constexpr uint32_t kUndo = 0xe166;
constexpr uint32_t kVerticalAlignBottom = 0xe258;
constexpr uint32_t kVerticalAlignTop = 0xe25a;

}  // namespace mdi
