#include "layout/LayoutEditor.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/HVFparm.h"
#include "layout/UndoAction_ImageProperties.h"
#include "layout/UndoManager.h"

// --- nesting ---

std::vector<LayoutEditor::Footprint> LayoutEditor::Placed(int except) const {
  std::vector<Footprint> placed;
  placed.reserve(count_);
  for (int i = 0; i < count_; ++i)
    if (i != except) placed.push_back({images_[i].x, images_[i].y, images_[i].footW, images_[i].footH});
  return placed;
}

void LayoutEditor::Nest() {
  if (count_ == 0) return;
  if (undo_) undo_->BeginGroup();
  const int32_t sx = static_cast<int32_t>(HVFparm::ById(kParmNestingX)->Value());
  const int32_t sy = static_cast<int32_t>(HVFparm::ById(kParmNestingY)->Value());
  std::vector<Footprint> placed;
  placed.reserve(count_);
  for (int i = 0; i < count_; ++i) {
    EditorImage& e = images_[i];
    int32_t x = 0, y = 0;
    FindPosition(e.footW, e.footH, placed, w_, sx, sy, scratch_, x, y);
    if (x != e.x || y != e.y) {
      if (undo_) undo_->Push(std::make_unique<UndoAction_ImageProperties>(*this, i, e));
      e.x = x;
      e.y = y;
    }
    placed.push_back({e.x, e.y, e.footW, e.footH});
  }
  if (undo_) undo_->EndGroup();
  if (redraw) redraw();
}

// Placement rule. Candidates for every placed image k (xk, yk, wk, hk), in this order:
//   right of k at its top, below k at its left edge, diagonally below right, the left
//   edge at k's top plus the vertical spacing, and the left edge below k.
// Row-aligned extra (our choice): on the row just below k (y = yk + hk + sy), the
// position right after the nearest footprint left of k that reaches into that row,
// (xj + wj + sx, y). An image can so start right of a taller neighbour instead of only
// under k's left edge, which closes the gaps between columns of different heights. It
// adds at most one candidate per image, well within the (2n + 5) x n + 30 entries the
// table allows; duplicates are skipped by the selection.
// Candidates are sorted by y, then x; the first one that fits the width (a candidate at
// x 0 always does) and overlaps no placed footprint wins; none: (0, 0). Overlaps are
// tested on thousandths of a pixel with the candidate's left and top edge moved in by one
// thousandth, so touching edges never overlap.
namespace {

// A candidate position as one sortable number: y in the high half, x in the low half,
// both biased so that negative positions sort below positive ones. Sorting these keys
// orders candidates by y, then x, which is the key (y1 - y2) x 100000 + (x1 - x2) for
// every x an area can hold, since candidates are sums of whole pixels.
uint64_t PackCandidate(float x, float y) {
  const auto bias = [](float v) {
    const double d = std::clamp(static_cast<double>(v), -2147483648.0, 2147483647.0);
    return static_cast<uint64_t>(static_cast<int64_t>(d) + 2147483648LL);
  };
  return bias(y) << 32 | bias(x);
}

int64_t UnpackX(uint64_t key) { return static_cast<int64_t>(key & 0xFFFFFFFFu) - 2147483648LL; }
int64_t UnpackY(uint64_t key) { return static_cast<int64_t>(key >> 32) - 2147483648LL; }

}  // namespace

void LayoutEditor::FindPosition(int32_t w, int32_t h, const std::vector<Footprint>& placed, int32_t areaWidth,
                                int32_t spacingX, int32_t spacingY, std::vector<uint64_t>& scratch, int32_t& x,
                                int32_t& y) {
  x = 0;
  y = 0;
  const size_t n = placed.size();
  if (n == 0) return;
  scratch.clear();
  scratch.reserve((2 * n + 5) * n + 30);
  // Candidates are computed in single precision.
  const float sx = static_cast<float>(spacingX), sy = static_cast<float>(spacingY);
  for (size_t k = 0; k < n; ++k) {
    const float xk = static_cast<float>(placed[k].x), yk = static_cast<float>(placed[k].y);
    const float wk = static_cast<float>(placed[k].w), hk = static_cast<float>(placed[k].h);
    scratch.push_back(PackCandidate(xk + wk + sx, yk));
    scratch.push_back(PackCandidate(xk, yk + hk + sy));
    scratch.push_back(PackCandidate(xk + wk + sx, yk + hk + sy));
    scratch.push_back(PackCandidate(0.0f, yk + sy));
    scratch.push_back(PackCandidate(0.0f, yk + hk + sy));
    // Row-aligned extra: on the row just below k, right after the nearest footprint on
    // k's left that reaches down into that row.
    const int64_t row = int64_t{placed[k].y} + placed[k].h + spacingY;
    int64_t nearest = -1;
    for (size_t j = 0; j < n; ++j) {
      if (j == k || placed[j].y > row || int64_t{placed[j].y} + placed[j].h <= row) continue;
      const int64_t right = int64_t{placed[j].x} + placed[j].w + spacingX;
      if (right <= placed[k].x && right > nearest) nearest = right;
    }
    if (nearest > 0 && nearest < placed[k].x)
      scratch.push_back(PackCandidate(static_cast<float>(nearest), static_cast<float>(row)));
  }
  std::sort(scratch.begin(), scratch.end());
  const int64_t wm = int64_t{w} * 1000, hm = int64_t{h} * 1000;
  // A candidate is usually rejected by the same footprint as the one before it (a row
  // that is full), so that footprint is tried first.
  size_t blocker = 0;
  const auto overlaps = [&](const Footprint& p, int64_t l, int64_t r, int64_t t, int64_t b) {
    const int64_t pl = int64_t{p.x} * 1000, pr = (int64_t{p.x} + p.w) * 1000;
    const int64_t pt = int64_t{p.y} * 1000, pb = (int64_t{p.y} + p.h) * 1000;
    return l < pr && pl < r && t < pb && pt < b;
  };
  for (size_t c = 0; c < scratch.size(); ++c) {
    const uint64_t key = scratch[c];
    if (c > 0 && key == scratch[c - 1]) continue;  // equal to its predecessor
    const int64_t cx = UnpackX(key), cy = UnpackY(key);
    if (cx != 0 && cx + w > areaWidth) continue;  // a candidate at x 0 always fits the width
    const int64_t l = cx * 1000 + 1, r = cx * 1000 + wm, t = cy * 1000 + 1, b = cy * 1000 + hm;
    if (overlaps(placed[blocker], l, r, t, b)) continue;
    bool hit = false;
    for (size_t k = 0; k < n; ++k)
      if (overlaps(placed[k], l, r, t, b)) {
        blocker = k;
        hit = true;
        break;
      }
    if (hit) continue;
    x = static_cast<int32_t>(cx);
    y = static_cast<int32_t>(cy);
    return;
  }
}
