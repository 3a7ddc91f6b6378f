// The layout editor: adding and removing images, the name field, the print-mode choice,
// saving to a layout file and opening a saved layout again, and undo of its steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/core/HVFparm.h"
#include "framework/platform/Files.h"
#include "layout/Layout.h"
#include "layout/LayoutEditor.h"
#include "layout/UndoAction_ImageProperties.h"
#include "layout/UndoAction_RemoveImage.h"
#include "queues/QueueRecord.h"
#include "queues/SourceQ.h"
#include "storage/JobFiles.h"
#include "storage/LayoutFile.h"
#include "tests/layout/LayoutFixture.h"

namespace {

// Dereferences what ById returns without a check, so each id passed here must be one that ById
// finds.
HVFparm& P(int id) { return *HVFparm::ById(id); }

}  // namespace

TEST_F(LayoutTest, PositionComesFromTheCallerTheHeaderOrTheNesting) {
  // Fixes the media width, so the nesting places images against a known width.
  SetMediaWidth(902);
  auto editor = NewEditor();
  const std::string plain = StoreImage("plain", Px(100), Px(50));
  const std::string placed = StoreImage("placed", Px(100), Px(50), Px(400), Px(120));
  ASSERT_TRUE(editor->AddImage(0, plain.c_str(), 0, 0, 0, 0, Px(300), Px(200)));
  ASSERT_TRUE(editor->AddImage(1, placed.c_str(), 0, 0, 0, 0, 0, 0));
  // Index 0 puts this image before the two already added, so they move to indices 1 and 2, which
  // is why the checks below read those indices for the caller's and the header's positions.
  ASSERT_TRUE(editor->AddImage(0, plain.c_str(), 0, 0, 0, 0, 0, 0));  // inserted first, nested
  EXPECT_EQ(editor->image(1).x, 300);
  EXPECT_EQ(editor->image(1).y, 200);
  EXPECT_EQ(editor->image(2).x, 400);
  EXPECT_EQ(editor->image(2).y, 120);
  // Nested against the two already there: right of the one with the topmost top.
  EXPECT_EQ(editor->image(0).x, 510);
  EXPECT_EQ(editor->image(0).y, 120);
}

TEST_F(LayoutTest, ImagesThatCannotBeReadOrDoNotFitAreRefused) {
  auto editor = NewEditor();
  // No stored image has this id, so the add fails, the count stays 0 and no print-mode letter is
  // taken from any image.
  EXPECT_FALSE(editor->AddImage(0, "12345-6", 0, 0, 0, 0, 0, 0));  // no such image
  EXPECT_EQ(editor->count(), 0);
  EXPECT_EQ(editor->modeLetter(), 0);

  const std::string id = StoreImage("many", Px(10), Px(10));
  // Filling to kMaxImages succeeds, and the single add after that is the one refused.
  for (int i = 0; i < LayoutEditor::kMaxImages; ++i)
    ASSERT_TRUE(editor->AddImage(editor->count(), id.c_str(), 0, 0, 0, 0, 0, 0)) << i;
  EXPECT_FALSE(editor->AddImage(editor->count(), id.c_str(), 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(editor->count(), LayoutEditor::kMaxImages);
  // Adds made by calling AddImage directly, whether they succeed or are refused, leave nothing on
  // the undo stack.
  EXPECT_FALSE(undo_.CanUndo());
}

TEST_F(LayoutTest, NameFieldJoinsJobNamesUntilTheLayoutIsNamed) {
  auto editor = NewEditor();
  // a+b is 61 characters, still at most 78, so c joins; a+b+c is 92 characters, so d is left out.
  const std::string a(30, 'a'), b(30, 'b'), c(30, 'c'), d(30, 'd');
  for (const std::string& n : {a, b, c, d}) {
    const std::string id = StoreImage(n.c_str(), Px(10), Px(10));
    ASSERT_TRUE(editor->AddImage(editor->count(), id.c_str(), 0, 0, 0, 0, 0, 0));
  }
  // Names are added while the text is at most 78 long (a+b+c), then it is cut to 63.
  EXPECT_EQ(std::string(P(kParmLayoutName).text()), (a + "+" + b + "+" + c).substr(0, 63));

  P(kParmLayoutName).SetText("My layout");
  // NameEdited is what makes the editor take the field's text as the layout's name; after that,
  // removals no longer rewrite the field.
  editor->NameEdited();
  EXPECT_STREQ(editor->name(), "My layout");
  editor->RemoveImage(0);
  EXPECT_STREQ(P(kParmLayoutName).text(), "My layout");
  // Only the name edit is undone, not the removal, so the unnamed layout joins the names of the
  // remaining b, c and d: 92 characters again, cut to the first 63.
  undo_.Undo();  // the name edit
  EXPECT_STREQ(editor->name(), "");
  EXPECT_EQ(std::string(P(kParmLayoutName).text()), (b + "+" + c + "+" + d).substr(0, 63));
}

TEST_F(LayoutTest, PrintModeChoiceOffersTheModesOfTheLayoutsLetter) {
  auto editor = NewEditor();
  const std::string id = StoreImage("mode", Px(10), Px(10));
  // With no image there is no letter yet, so the entry at index 1, which is "Cother", is accepted.
  EXPECT_TRUE(editor->Accepts(modes_.Get()->at(1)));  // empty: anything
  ASSERT_TRUE(editor->AddImage(0, id.c_str(), 0, 0, 0, 0, 0, 0));
  HVFparm& mode = P(kParmPrintMode);
  HVFparm& direction = P(kParmDirection);
  ASSERT_EQ(mode.OptionCount(), 2);  // "Bquality" and "Bfast"; "Cother" lies between them
  EXPECT_STREQ(mode.OptionText(0), "Bquality");
  EXPECT_STREQ(mode.OptionText(1), "Bfast");
  EXPECT_EQ(mode.Value(), 0);
  // The table order is Bquality (0), Cother (1), Bfast (2), so Accepts below rejects index 1 by
  // its letter C and accepts index 2, Bfast.
  EXPECT_EQ(editor->firstMatch(), 0);
  EXPECT_EQ(editor->modeLetter(), 'B');
  EXPECT_EQ(direction.OptionCount(), 2);
  EXPECT_FALSE(editor->Accepts(modes_.Get()->at(1)));
  EXPECT_TRUE(editor->Accepts(modes_.Get()->at(2)));

  mode.Set(1);  // "Bfast", whose direction byte offers SmartBidi
  // The direction choice follows the mode only after RebuildDirectionChoice, so it is called after
  // each mode.Set.
  editor->RebuildDirectionChoice();
  EXPECT_STREQ(editor->SelectedMode().name, "Bfast");
  EXPECT_EQ(direction.OptionCount(), 3);
  direction.Set(2);
  mode.Set(0);
  editor->RebuildDirectionChoice();
  EXPECT_EQ(direction.OptionCount(), 2);
  // The direction value 2 was valid under Bfast's three options; under Bquality's two it ends at
  // 1, the last option.
  EXPECT_EQ(direction.Value(), 1);

  // Removing the only image drops the letter, and the mode choice shrinks to a single empty
  // option.
  editor->RemoveImage(0);
  EXPECT_EQ(editor->modeLetter(), 0);
  EXPECT_EQ(mode.OptionCount(), 1);
  EXPECT_STREQ(mode.OptionText(0), "");
}

// The source column completes each record's drop-level mask byte from its header's drop
// levels before comparing it with the layout's. A printer mode whose mask allows any levels
// (0, or 15) must still let further images of that mode join the layout: the layout's
// mask is completed from its first image the same way.
TEST_F(LayoutTest, FurtherImagesOfTheFirstImagesModeStayCompatible) {
  const struct {
    uint32_t printerMask;
    bool otherLevelsJoin;  // an image of levels 1 and 2 only
  } cases[] = {{0, false}, {15, true}, {7, true}};
  for (const auto& c : cases) {
    const uint32_t printerMask = c.printerMask;
    SCOPED_TRACE(printerMask);
    // The table is copied, every entry gets the case's mask, and Replace runs before the editor
    // and the image are made, so both see the changed masks.
    auto table = std::make_shared<PrintModeTable::Entries>(*modes_.Get());
    for (PrintModeEntry& e : *table) e.dropLevelMask = printerMask;
    modes_.Replace(table);
    auto editor = NewEditor();
    const std::string id = StoreImage("first", Px(10), Px(10));
    ASSERT_TRUE(editor->AddImage(0, id.c_str(), 0, 0, 0, 0, 0, 0));
    // A record of another image of the same mode and drop levels, as the column holds it.
    QueueRecord r;
    // Zeroing the record means every field the test does not set is 0 when CheckCompatible reads
    // it.
    std::memset(&r, 0, sizeof r);
    r.printMode = modes_.Get()->at(0);
    for (int i = 0; i < 3; ++i) r.header.dropLevels[i] = static_cast<uint8_t>(i + 1);
    // A record with the same mode and all three drop levels set joins under each of the three
    // masks; only the check below differs from case to case.
    EXPECT_TRUE(SourceQ::CheckCompatible(r, editor->modeLetter(), editor->dropMask()));
    r.header.dropLevels[2] = 0;  // levels 1 and 2 only: another drop-level set
    r.printMode.dropLevelMask = printerMask;
    EXPECT_EQ(SourceQ::CheckCompatible(r, editor->modeLetter(), editor->dropMask()), c.otherLevelsJoin);
  }
}

TEST_F(LayoutTest, SavedLayoutReadsBackAndOpensAsItWasComposed) {
  SetMediaWidth(902);
  auto editor = NewEditor();
  const std::string a = StoreImage("alpha", Px(200), Px(50), -1, -1, 4);
  const std::string b = StoreImage("beta", Px(100), Px(30));
  // From the later checks, the arguments after the id are the repeat width, the repeat height,
  // stepX, stepY, x and y.
  ASSERT_TRUE(editor->AddImage(0, a.c_str(), Px(450), 0, 17, 5, 0, 0));
  ASSERT_TRUE(editor->AddImage(1, b.c_str(), 0, Px(90), 0, 3, Px(123), Px(456)));
  EXPECT_EQ(P(kParmCopies).Value(), 4);  // from the first image's header
  P(kParmCopies).Set(5);
  P(kParmDirection).Set(1);
  P(kParmLayoutName).SetText("Round trip");
  editor->NameEdited();

  std::unique_ptr<Layout> saved = editor->ToLayout();
  ASSERT_TRUE(saved);
  // ToLayout also writes the layout file, at the path LayoutFile::Path gives for the new id.
  EXPECT_TRUE(platform::FileExists(LayoutFile::Path(saved->id, *array_)));
  EXPECT_TRUE(saved->AllImagesPresent());

  // Layout::Create reads the layout back from that file, so each field checked below has made a
  // full trip through the file.
  std::unique_ptr<Layout> read = Layout::Create(saved->id, *array_);
  ASSERT_TRUE(read);
  EXPECT_STREQ(read->name, "Round trip");
  EXPECT_STREQ(read->profile, "test profile");
  EXPECT_STREQ(read->printMode.name, "Bquality");
  EXPECT_EQ(read->printMode.direction, 1);
  EXPECT_EQ(read->copies, 5);
  EXPECT_EQ(read->widthPx, saved->widthPx);
  EXPECT_EQ(read->heightPx, saved->heightPx);
  EXPECT_EQ(std::memcmp(read->preview, saved->preview, sizeof read->preview), 0);
  ASSERT_EQ(read->images.size(), 2u);
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(std::memcmp(&read->images[i], &saved->images[i], sizeof(LayoutImage)), 0) << i;
  EXPECT_STREQ(read->images[0].imageId, a.c_str());
  EXPECT_EQ(read->images[0].repeatWidth, Px(450));
  EXPECT_EQ(read->images[0].stepX, 17);
  EXPECT_EQ(read->images[1].repeatHeight, Px(90));
  // Positions are held in area pixels (here millimetres) while composing.
  EXPECT_EQ(editor->image(1).x, 123);
  EXPECT_EQ(read->images[1].x, 1743);  // 123 mm at 360 dpi
  EXPECT_EQ(read->images[1].width, Px(100));

  auto other = NewEditor();
  // A second editor opens the saved layout, and every area-unit value must come back equal to what
  // the first editor held, including the 123 that was stored as 1743 pixels.
  ASSERT_TRUE(other->OpenJob(saved->id));
  ASSERT_EQ(other->count(), 2);
  EXPECT_STREQ(other->name(), "Round trip");
  EXPECT_EQ(P(kParmCopies).Value(), 5);
  for (int i = 0; i < 2; ++i) {
    const EditorImage &x = editor->image(i), &y = other->image(i);
    EXPECT_EQ(y.x, x.x) << i;
    EXPECT_EQ(y.y, x.y) << i;
    EXPECT_EQ(y.repeatX, x.repeatX) << i;
    EXPECT_EQ(y.repeatY, x.repeatY) << i;
    EXPECT_EQ(y.footW, x.footW) << i;
    EXPECT_EQ(y.stepX, x.stepX) << i;
    EXPECT_EQ(y.stepY, x.stepY) << i;
  }
}

TEST_F(LayoutTest, OpeningALayoutWithAMissingImageReportsItAndUndoesInOneStep) {
  SetMediaWidth(902);
  auto editor = NewEditor();
  const std::string a = StoreImage("alpha", Px(200), Px(50));
  const std::string b = StoreImage("beta", Px(100), Px(30));
  ASSERT_TRUE(editor->AddImage(0, a.c_str(), 0, 0, 0, 0, 0, 0));
  ASSERT_TRUE(editor->AddImage(1, b.c_str(), 0, 0, 0, 0, 0, 0));
  std::unique_ptr<Layout> saved = editor->ToLayout();
  ASSERT_TRUE(saved);
  // Deleting the first image's job files leaves the layout naming an image that cannot be read.
  JobFiles::Delete(a.c_str(), *array_);
  EXPECT_FALSE(saved->AllImagesPresent());

  auto other = NewEditor();
  const std::string c = StoreImage("gamma", Px(100), Px(30));
  ASSERT_TRUE(other->AddImage(0, c.c_str(), 0, 0, 0, 0, Px(77), Px(33)));
  other->SetName("before");
  // OpenJob reports false but still replaces the editor's contents with the one image it could
  // read, b.
  EXPECT_FALSE(other->OpenJob(saved->id));
  ASSERT_EQ(other->count(), 1);
  EXPECT_STREQ(other->image(0).job->id, b.c_str());

  // A single Undo brings back gamma, its position and the name "before", so the whole open was
  // recorded as one step.
  undo_.Undo();
  ASSERT_EQ(other->count(), 1);
  EXPECT_STREQ(other->image(0).job->id, c.c_str());
  EXPECT_EQ(other->image(0).x, 77);
  EXPECT_EQ(other->image(0).y, 33);
  EXPECT_STREQ(other->name(), "before");
  // The add and SetName made before the open left no undo steps of their own.
  EXPECT_FALSE(undo_.CanUndo());

  // When the layout itself does not exist, OpenJob changes nothing and records nothing, unlike the
  // missing-image case above.
  EXPECT_FALSE(other->OpenJob("99-1"));  // no such layout: nothing changes
  EXPECT_EQ(other->count(), 1);
}

TEST_F(LayoutTest, GroupedClearIsUndoneAndRedoneInOneStep) {
  SetMediaWidth(902);
  auto editor = NewEditor();
  const std::string id = StoreImage("clear", Px(200), Px(50));
  // A repeat width of Px(300) is held as repeatX 300 in area units, as the check after the undo
  // shows.
  ASSERT_TRUE(editor->AddImage(0, id.c_str(), Px(300), 0, 0, 0, 0, 0));  // repeated
  ASSERT_TRUE(editor->AddImage(1, id.c_str(), 0, 0, 0, 0, Px(500), Px(80)));
  ASSERT_TRUE(editor->AddImage(2, id.c_str(), 0, 0, 0, 0, 0, 0));
  editor->SetName("Three");
  // Copies are taken before Clear, so the undo can be compared against them.
  EditorImage before[3];
  for (int i = 0; i < 3; ++i) before[i] = editor->image(i);

  editor->Clear();
  EXPECT_EQ(editor->count(), 0);
  EXPECT_STREQ(editor->name(), "");
  EXPECT_STREQ(P(kParmLayoutName).text(), "");

  undo_.Undo();
  ASSERT_EQ(editor->count(), 3);
  EXPECT_STREQ(editor->name(), "Three");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(editor->image(i).x, before[i].x) << i;
    EXPECT_EQ(editor->image(i).y, before[i].y) << i;
    EXPECT_EQ(editor->image(i).repeatX, before[i].repeatX) << i;
    EXPECT_EQ(editor->image(i).footW, before[i].footW) << i;
  }
  EXPECT_EQ(editor->image(0).repeatX, 300);
  EXPECT_FALSE(undo_.CanUndo());
  EXPECT_TRUE(undo_.CanRedo());

  // Redo clears again in one step, and the Undo after it restores all three images once more.
  undo_.Redo();
  EXPECT_EQ(editor->count(), 0);
  EXPECT_STREQ(editor->name(), "");
  undo_.Undo();
  ASSERT_EQ(editor->count(), 3);

  // Any new edit discards what could be redone.
  editor->Nest();
  EXPECT_FALSE(undo_.CanRedo());
}

TEST_F(LayoutTest, ImagePropertiesUndoAndRedoSwapTheEntry) {
  auto editor = NewEditor();
  const std::string id = StoreImage("props", Px(200), Px(50));
  ASSERT_TRUE(editor->AddImage(0, id.c_str(), 0, 0, 0, 0, 0, 0));
  const EditorImage old = editor->image(0);
  EditorImage& e = editor->image(0);
  e.x = 40, e.y = 70, e.repeatX = 600, e.footW = 300, e.stepX = 9, e.stepY = 4;
  const EditorImage changed = e;
  // The entry is changed by hand first; Push only records the old copy and does not apply
  // anything, so the entry still holds the changed values until the Undo.
  undo_.Push(std::make_unique<UndoAction_ImageProperties>(*editor, 0, old));

  // Compares field by field, covering the positions, repeats, footprint, steps, job pointer and
  // tile width.
  const auto same = [](const EditorImage& a, const EditorImage& b) {
    return a.x == b.x && a.y == b.y && a.repeatX == b.repeatX && a.repeatY == b.repeatY && a.footW == b.footW &&
           a.footH == b.footH && a.stepX == b.stepX && a.stepY == b.stepY && a.job == b.job && a.tileW == b.tileW;
  };
  undo_.Undo();
  EXPECT_TRUE(same(editor->image(0), old));
  undo_.Redo();
  EXPECT_TRUE(same(editor->image(0), changed));
  undo_.Undo();
  EXPECT_TRUE(same(editor->image(0), old));
}

TEST_F(LayoutTest, UndoOfARemovalRestoresTheImageWhereItWasWithItsRepeats) {
  SetMediaWidth(902);
  auto editor = NewEditor();
  const std::string a = StoreImage("origin", Px(100), Px(50));
  const std::string b = StoreImage("beside", Px(100), Px(50));
  // No position is given, so this first image lands at 0,0, with repeats of 250 by 120 and steps
  // of 7 and 3.
  ASSERT_TRUE(editor->AddImage(0, a.c_str(), Px(250), Px(120), 7, 3, 0, 0));
  ASSERT_TRUE(editor->AddImage(1, b.c_str(), 0, 0, 0, 0, 0, 0));
  const EditorImage before = editor->image(0);
  ASSERT_EQ(before.x, 0);
  ASSERT_EQ(before.y, 0);
  ASSERT_EQ(before.repeatX, 250);

  // What dragging the image out of the area records.
  undo_.Push(std::make_unique<UndoAction_RemoveImage>(*editor, 0, editor->PlacementOf(0)));
  editor->RemoveImage(0);
  ASSERT_EQ(editor->count(), 1);
  undo_.Undo();
  ASSERT_EQ(editor->count(), 2);
  const EditorImage& e = editor->image(0);
  EXPECT_STREQ(e.job->id, a.c_str());
  EXPECT_EQ(e.x, 0);  // not placed again by the nesting
  EXPECT_EQ(e.y, 0);
  EXPECT_EQ(e.repeatX, 250);
  EXPECT_EQ(e.repeatY, 120);
  EXPECT_EQ(e.footW, before.footW);
  EXPECT_EQ(e.stepX, 7);
  EXPECT_EQ(e.stepY, 3);
  // Redo removes the image again, leaving beside as the only image.
  undo_.Redo();
  ASSERT_EQ(editor->count(), 1);
  EXPECT_STREQ(editor->image(0).job->id, b.c_str());
}

TEST_F(LayoutTest, ToLayoutGivesNothingForAnEmptyLayoutOrAFileThatCannotBeWritten) {
  auto editor = NewEditor();
  // With no images, ToLayout gives nullptr.
  EXPECT_EQ(editor->ToLayout(), nullptr);
  const std::string id = StoreImage("unsaved", Px(100), Px(50));
  ASSERT_TRUE(editor->AddImage(0, id.c_str(), 0, 0, 0, 0, 0, 0));
  // The shared member's layout folder turned into a file: no layout can be written there.
  const std::string folder = platform::ParentDir(LayoutFile::Path("1-1", *array_));
  ASSERT_TRUE(platform::RemoveTree(folder));
  ASSERT_TRUE(platform::WriteFileAtomic(folder, "x", 1));
  // The file write fails, and ToLayout gives nullptr rather than a layout.
  EXPECT_EQ(editor->ToLayout(), nullptr);
}
