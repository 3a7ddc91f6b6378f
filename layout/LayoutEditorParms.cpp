/*
 * Keeps the layout's name and its print-mode and direction choices in step with the editor's
 * images. The name lives in the fixed buffer name_; while it is empty, the field shows the images'
 * job names joined by '+'. The print-mode choice lists only the table's modes whose letter is
 * modeLetter_, and SelectedMode maps a choice back through the same filter. RebuildPrintModeChoice
 * ends by rebuilding the direction choice, so changing the mode list also updates which directions
 * are offered.
 */
#include "layout/LayoutEditor.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "framework/core/HVFparm.h"
#include "layout/UndoAction_SetLayoutName.h"
#include "layout/UndoManager.h"
#include "storage/ReceivedJob.h"

namespace {

// Both option lists end in nullptr; "SmartBidi" (value 2) exists only in the three-entry list.
const char* const kDirectionsTwo[] = {"Uni", "Bidi", nullptr};
const char* const kDirectionsThree[] = {"Uni", "Bidi", "SmartBidi", nullptr};

}  // namespace

// --- name and choices ---

void LayoutEditor::SetName(const char* text) {
  CopyText(name_, sizeof name_, text);
  RefreshNameField();
}

void LayoutEditor::SwapName(char (&other)[kNameSize]) {
  char old[kNameSize];
  std::memcpy(old, name_, sizeof old);
  std::memcpy(name_, other, sizeof name_);
  // Terminates name_ even if the incoming buffer had no terminator; the buffer passed in gets back
  // the old name as it was.
  name_[sizeof name_ - 1] = 0;
  std::memcpy(other, old, sizeof old);
  RefreshNameField();
}

void LayoutEditor::NameEdited() {
  const std::string text = NameFieldText();
  // The undo action is built from name_ before it is overwritten, so it records the previous name.
  if (undo_) undo_->Push(std::make_unique<UndoAction_SetLayoutName>(*this, name_));
  CopyText(name_, sizeof name_, text.c_str());
}

void LayoutEditor::RefreshNameField() {
  std::string text;
  if (name_[0]) {
    text = name_;
  } else {
    // The limit is checked before each append, so the joined text can pass kNameJoinLimit by one
    // name. A job with an empty name still adds its '+': names "A", "", "B" give "A++B".
    for (int i = 0; i < count_ && text.size() <= kNameJoinLimit; ++i) {
      if (i) text += '+';
      text += images_[i].job->header.name[0] ? std::string(images_[i].job->header.name,
                                                           strnlen(images_[i].job->header.name, kJobNameSize))
                                             : std::string();
    }
  }
  if (text.size() > kNameFieldLength) text.resize(kNameFieldLength);
  fieldText_ = text;
  SetParmText(kParmLayoutName, text.c_str());
}

std::string LayoutEditor::NameFieldText() const {
  if (const HVFparm* p = Parm(kParmLayoutName)) return std::string(p->text());
  return fieldText_;
}

char LayoutEditor::LetterOf(const PrintModeEntry& mode) {
  return mode.name[1] == 's' ? static_cast<char>(std::tolower(static_cast<unsigned char>(mode.letter))) : mode.letter;
}

void LayoutEditor::RebuildPrintModeChoice() {
  modeNames_.clear();
  modeOptions_.clear();
  firstMatch_ = -1;
  int selected = -1;
  if (count_ > 0 && modeLetter_) {
    const PrintModeTable::Snapshot table = modes_.Get();
    const PrintModeEntry& mine = images_[0].job->printMode;
    for (size_t i = 0; i < table->size() && (*table)[i].letter; ++i) {
      const PrintModeEntry& e = (*table)[i];
      if (e.letter != modeLetter_) continue;
      if (firstMatch_ < 0) firstMatch_ = static_cast<int>(i);
      // selected is a position in the filtered list, not the table: the first mode whose name
      // matches the first image's mode.
      if (selected < 0 && strncmp(e.name, mine.name, sizeof e.name) == 0) selected = static_cast<int>(modeNames_.size());
      modeNames_.emplace_back(e.name, strnlen(e.name, sizeof e.name));
    }
  }
  if (HVFparm* p = Parm(kParmPrintMode)) {
    if (modeNames_.empty()) {
      p->SetOptions(kNoModes);
      p->Set(0);
    } else {
      for (const std::string& s : modeNames_) modeOptions_.push_back(s.c_str());
      modeOptions_.push_back(nullptr);
      p->SetOptions(modeOptions_.data());
      // When no name matched, the first listed mode is shown.
      p->Set(std::max(selected, 0));
    }
  }
  RebuildDirectionChoice();
}

PrintModeEntry LayoutEditor::SelectedMode() const {
  if (count_ == 0) return PrintModeEntry{};
  const PrintModeTable::Snapshot table = modes_.Get();
  const int choice = static_cast<int>(HVFparm::ById(kParmPrintMode)->Value());
  // The choice counts only the modes with the layout's letter, which need not be
  // neighbours in the printer's list.
  int seen = 0;
  for (size_t i = 0; i < table->size() && (*table)[i].letter; ++i) {
    if ((*table)[i].letter != modeLetter_) continue;
    if (seen++ == choice) return (*table)[i];
  }
  return images_[0].job->printMode;
}

void LayoutEditor::RebuildDirectionChoice() {
  HVFparm* p = Parm(kParmDirection);
  if (!p) return;
  const bool smart = count_ > 0 && SelectedMode().direction == 2;
  p->SetOptions(smart ? kDirectionsThree : kDirectionsTwo);
  // A stored SmartBidi value falls back to Bidi (1) when the list offers only two entries.
  if (!smart && p->Value() == 2) p->Set(1);
}

bool LayoutEditor::Accepts(const PrintModeEntry& mode) const {
  if (count_ == 0) return true;
  // Only the low 8 bits of the mode's mask are compared.
  return LetterOf(mode) == modeLetter_ && static_cast<uint8_t>(mode.dropLevelMask & 0xFF) == dropMask_;
}

// --- parameters ---

void LayoutEditor::SetParmText(int id, const char* text) {
  if (HVFparm* p = Parm(id)) p->SetText(text);
}

void LayoutEditor::SetParmValue(int id, double value) {
  if (HVFparm* p = Parm(id)) p->Set(value);
}
