/*
 * Exchanges the stored entry with the editor's image, ignoring out-of-range indexes.
 */
#include "layout/UndoAction_ImageProperties.h"

void UndoAction_ImageProperties::Swap() {
  if (index_ >= 0 && index_ < editor_.count()) editor_.SwapImageProperties(index_, entry_);
}
