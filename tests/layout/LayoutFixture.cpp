/*
 * Builds the environment each layout test runs on. SetUp makes three volume folders under a
 * temporary root and points the platform at them. It installs a three-entry print-mode table,
 * starts a DiskArray that must reach kReady, and registers seven parameters bound to fields of
 * vars_. StoreImage then writes small complete images through ReceivedJob against that array and
 * table, and NewEditor hands out editors sharing the same array, table and undo manager. TearDown
 * clears the parameter registry before dropping the parameters, and releases the array before the
 * temporary directory that holds its volumes.
 */
#include "tests/layout/LayoutFixture.h"

#include <cmath>
#include <cstring>

#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "storage/PrintModeTable.h"
#include "storage/ReceivedJob.h"

namespace {

// All three entries share resolution 360, three drop levels, modes 2 and 5 and mask 15, so they
// differ only in letter, name and direction. strncpy stops one byte short and the
// value-initialised entry already holds a zero there, so a long name is cut but stays terminated.
PrintModeEntry Mode(char letter, const char* name, uint8_t direction) {
  PrintModeEntry e{};
  e.letter = letter;
  std::strncpy(e.name, name, sizeof e.name - 1);
  e.resolutionX = 360;
  e.resolutionY = 360;
  e.dropLevelCount = 3;
  e.modeA = 2;
  e.modeB = 5;
  e.direction = direction;
  e.dropLevelMask = 15;
  return e;
}

}  // namespace

void LayoutTest::SetUp() {
  tmp_ = std::make_unique<TempDir>();
  const std::string root = *tmp_ / "volumes";
  // Each volume letter gets its own folder with the Brevant subfolder; the array is started only
  // afterwards, so it finds all three members.
  for (const char* v : {"e", "f", "g"}) platform::MakeDirs(root + "/" + v + "/Brevant");
  platform::SetVolumeRoot(root);
  // "Bquality" matches the stored images; another letter sits between the two "B" modes.
  auto table = std::make_shared<PrintModeTable::Entries>();
  table->push_back(Mode('B', "Bquality", 1));
  table->push_back(Mode('C', "Cother", 0));
  table->push_back(Mode('B', "Bfast", 2));
  modes_.Replace(table);
  array_ = std::make_unique<DiskArray>(host_);
  array_->Start();
  ASSERT_EQ(array_->state(), DiskArray::kReady);

  // Clears any parameters still registered from an earlier test, so ById finds the ones made
  // below.
  HVFparm::Reset();
  LayoutParms& v = vars_;
  parms_.emplace_back(new HVFparm("", "", v.name, kParmLayoutName, "%s"));
  parms_.emplace_back(new HVFparm("", 0, 0, 0, &v.printMode, kParmPrintMode, nullptr));
  parms_.emplace_back(new HVFparm("", 0, 0, 0, &v.direction, kParmDirection, nullptr));
  parms_.emplace_back(new HVFparm("", 1, 1, 5000, &v.copies, kParmCopies));
  parms_.emplace_back(new HVFparm("", 10, 0, 1800, &v.mediaWidth, kParmMediaWidth));
  parms_.emplace_back(new HVFparm("", 0, 10, 3200, &v.nestX, kParmNestingX));
  parms_.emplace_back(new HVFparm("", 0, 10, 3200, &v.nestY, kParmNestingY));
}

void LayoutTest::TearDown() {
  HVFparm::Reset();
  parms_.clear();
  array_.reset();
  tmp_.reset();
}

// Rounds up so a tile never comes out smaller than asked: Px(360) is 360 * 360 / 25.4 = 5102.36,
// giving 5103 pixels, and Px(50) is 708.66, giving 709.
int LayoutTest::Px(double mm) { return static_cast<int>(std::ceil(mm * kDpi / 25.4)); }

std::string LayoutTest::StoreImage(const char* name, int width, int height, int placeX, int placeY, int copies) {
  ReceivedJob job(*array_, &modes_);
  job.Init(nullptr, false);
  JobHeader& h = job.header;
  h.Clear();
  std::strncpy(h.name, name, sizeof h.name - 1);
  std::strcpy(h.profile, "test profile");
  h.width = width;
  h.height = height;
  h.resolutionX = kDpi;
  h.resolutionY = kDpi;
  h.dropLevelCount = 3;
  h.dropLevels[0] = 1;
  h.dropLevels[1] = 2;
  h.dropLevels[2] = 3;
  h.modeA = 2;
  h.modeB = 5;
  h.placeX = placeX;
  h.placeY = placeY;
  h.copies = static_cast<int16_t>(copies);
  // A 4 x 4 preview of one colour per image (red = the image's number) keeps the jobs the
  // editor loads small and makes each image recognisable in a layout's preview.
  ++stored_;
  h.previewWidth = 4;
  h.previewHeight = 4;
  job.previewPixels.clear();
  // Sixteen pixels of three bytes each, 48 bytes for the 4 x 4 preview.
  for (int i = 0; i < 16; ++i) job.previewPixels.insert(job.previewPixels.end(), {uint8_t(stored_), 40, 200});
  // Callers treat the empty string as failure and test it with empty().
  if (!job.CreateFiles()) return std::string();
  // One plane with a single dot per line keeps the files tiny.
  std::vector<uint8_t> plane(static_cast<size_t>(job.bytesPerPlaneLine) + 1, 0);
  plane[0] = 1;
  plane[1] = 0x40;
  // Only the first of the eight plane pointers is set; the other seven are null.
  const uint8_t* planes[8] = {plane.data()};
  // One WriteLine per pixel row, so exactly `height` lines reach the job before Finish.
  for (int y = 0; y < height; ++y) job.WriteLine(planes);
  job.Finish();
  // Only a job that Finish left in kComplete yields its id; any other state returns empty.
  return job.state == ReceivedJob::kComplete ? std::string(job.id) : std::string();
}

// Looks the parameter up in the registry SetUp filled, so it works only between SetUp and
// TearDown.
void LayoutTest::SetMediaWidth(int mm) { HVFparm::ById(kParmMediaWidth)->Set(mm); }

std::unique_ptr<LayoutEditor> LayoutTest::NewEditor() {
  // The editor takes the array and the mode table by reference, so the fixture must outlive it.
  auto editor = std::make_unique<LayoutEditor>(*array_, modes_);
  editor->SetUndoManager(&undo_);
  return editor;
}
