/*
 * Implements the main panel. The constructor wires the layout editor, undo manager, columns and
 * layout area together through callbacks into this panel, and the destructor removes the hooks it
 * put into the queues. OnStart caches pictures, computes screen regions and shows the start page;
 * OnTick then moves between start and main page with the printer link and refreshes the main page.
 * Press records in owner_ which column took the touch-down, and later drag, long-press and release
 * events go only to that owner until release clears it. Execute dispatches widget and posted
 * commands, most acting only on the main page.
 */
#include "operator/BVpanel.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "framework/core/HVFdialogs.h"
#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/draw/HVFimage.h"
#include "framework/draw/HVFskin.h"
#include "framework/ui/HVFwidget.h"
#include "layout/Layout.h"
#include "print/OneImageJob.h"
#include "print/PrintWorker.h"
#include "queues/OutQ.h"
#include "queues/ParameterIds.h"
#include "queues/QueueListLock.h"
#include "queues/SourceQ.h"
#include "storage/DiskArray.h"
#include "storage/PanelCommands.h"

namespace {

// The channel is registered on the first call only; later calls return the same number from the
// function-local static.
int BrevantChannel() {
  static const int channel = theLog().AddChannel("Brevant");
  return channel;
}

// The current value of parameter `id` truncated to int, or 0 when no parameter has that id.
int ParmValue(int id) {
  HVFparm* p = HVFparm::ById(id);
  return p ? static_cast<int>(p->Value()) : 0;
}

// Pictures of the pages and the columns, loaded once into the image cache.
const char* const kPictures[] = {
    "BootGround", "BackGround", "Menu_delete", "Menu_delete[40,50]", "Menu_trashcan", "Menu_trashcan[40,50]",
    "Menu_archive", "Menu_archive[40,50]", "Menu_archive_out", "Menu_archive_out[40,50]", "OverObject",
    "OverObjectCurrent", "Menu_abort", "Menu_abort[40,50]", "Menu_stop", "Menu_stop[40,50]", "Menu_play",
    "Menu_play[40,50]", "Menu_pause", "Menu_pause[40,50]", "Menu_skip", "Menu_skip[40,50]", "Icon_play",
    "Icon_pause", "Icon_skip", "Icon_RulerUp", "Icon_RulerDown", "ScrollBar_Background", "ScrollBar_Color",
    "OutQ_Q", "OutQ_Q#FF999999", "OutQ_P", "OutQ_P#FF999999", "OutQ_A", "OutQ_A#FF999999", "OutQ_T",
    "OutQ_T#FF999999", "Ruler_Background", "separatore", "Scrollbar_handle2", "ObjMemoryLeak", "Icon_RemoveImage",
};

}  // namespace

// The columns' links are callbacks into this panel: the source column's callback redraws the job
// column, and the job column's callback redraws the source column.
BVpanel::BVpanel(const OperatorContext& context)
    : startupPage(context.host),
      mainPage(context),
      imagePropertiesPage(editor_, undo_),
      context_(context),
      editor_(context.array, context.printModes),
      sources_(context.sources, *this,
               SourceColumn::Links{&editor_, &undo_,
                                   [this](const char* id) { return MakeOneImageJob(id); }, context.dialogs,
                                   [this] {
                                     // When the source column asks, the job column is re-measured
                                     // before it is redrawn.
                                     jobs_.Resize();
                                     jobs_.Draw();
                                   }}),
      jobs_(context.jobs, *this,
            JobColumn::Links{&editor_, context.dialogs,
                             [this] { return context_.host.ExtendedCommands().find('Y') != std::string::npos; },
                             [this] { sources_.Draw(); }}),
      layoutArea_(editor_, undo_, *this) {
  // The skin is searched by the edition: the embedded edition never looks outside the
  // program's own folders.
  HVFskin::SetEmbedded(context.host.IsEmbedded());
  // Changes the editor makes are recorded on the panel's undo manager.
  editor_.SetUndoManager(&undo_);
  // A double tap on an image in the layout area opens the properties page for that entry's index.
  layoutArea_.SetPropertiesOpener([this](int index) { ShowImageProperties(index); });
  // The source column's compatibility shading follows the layout.
  undo_.redraw = [this] {
    DrawLayout();
    sources_.Draw();
  };
  // Every recorded change of the layout (drops, moves, removal, properties, nesting,
  // clearing, undo and redo) updates the layout's buttons and the undo and redo buttons at
  // once, not only at the next page refresh.
  undo_.refreshWidgets = [this] { ApplyLayoutButtons(); };
  // Called by the editor after it changes the layout; the source column is redrawn only on the
  // main page while no column owns a touch.
  editor_.redraw = [this] {
    DrawLayout();
    ApplyLayoutButtons();
    if (CurrentPage() == &mainPage && owner_ == kOwnerNone) sources_.Draw();
  };
  // Both hooks capture this panel and are cleared again in the destructor.
  context_.sources.SetToolbarHook([this](const SourceQ::ToolbarState& t) { ShowSourceToolbar(t); });
  context_.jobs.SetToolbarHook([this](const OutQ::ToolbarState& t) { ShowJobToolbar(t); });
  // Copies while printing: the value editor on a temporary parameter.
  context_.jobs.SetCopiesEditor([this](const char* title, int minimum, int initial, int maximum, int& value) {
    // The temporary parameter edits `entered`; `value` is written only when EditValue returns
    // true, so a cancelled edit leaves the caller's value unchanged.
    int entered = initial;
    HVFparm copies("", minimum, initial, maximum, &entered);
    if (!EditValue(title, &copies, false)) return false;
    value = entered;
    return true;
  });
}

BVpanel::~BVpanel() {
  // A command still running on the panel's async thread ends before what it uses goes.
  StopAsync();
  // The hooks and the copies editor capture this panel, so they are cleared before it goes.
  context_.sources.SetToolbarHook(nullptr);
  context_.jobs.SetToolbarHook(nullptr);
  context_.jobs.SetCopiesEditor(nullptr);
}

void BVpanel::OnStart() {
  // Loaded once into the image cache: the page switches and the rows then draw at once.
  for (const char* name : kPictures) HVFimage::Load(name, true, false);
  // Regions are computed before any page shows, and owner_ is reset so that no column owns a
  // touch.
  ComputeRegions();
  owner_ = kOwnerNone;
  ShowPage("StartupPage");
}

// Example: the jobs region starts 131 pixels below its cell's top (3 of border plus 128) and is
// 137 pixels shorter, so the strip above it, 25 pixels down and 100 high, ends before the jobs
// region begins.
void BVpanel::ComputeRegions() {
  // Cell positions plus pixel offsets; the frame border of a region is 3 pixels.
  auto rect = [this](double cx, double cy, double cw, double ch, int dx, int dy, int dw, int dh) {
    Region r;
    LayoutPosition(cx, cy, r.x, r.y);
    LayoutSize(cw, ch, r.w, r.h);
    r.x += dx, r.y += dy, r.w += dw, r.h += dh;
    return r;
  };
  regions_[kRegionJobs] = rect(0, 1, 5.9, 15.9, 3, 128 + 3, -6, -128 - 9);
  regions_[kRegionLayout] = rect(6, 1, 12, 15.9, 3, 3, -6, -6);
  regions_[kRegionSources] = rect(18.1, 1, 5.9, 15.9, 3, 3, -6, -6);
  regions_[kRegionStrip] = rect(0, 1, 5.9, 0, 3, 22 + 3, -6, 0);
  regions_[kRegionStrip].h = 100;
  // The unused region stays empty, and RegionAt skips it anyway.
  regions_[kRegionUnused] = Region{};
  // The disk status area takes the cells from row 17 in the source column's width, with no pixel
  // offsets.
  regions_[kRegionDisk] = rect(18.1, 17, 5.9, 1, 0, 0, 0, 0);
  const Region& l = regions_[kRegionLayout];
  // The editor and both columns get their rectangles only here, so a changed region takes effect
  // only after this call.
  editor_.SetRegion(LayoutEditor::Rect{l.x, l.y, l.w, l.h});
  const Region& s = regions_[kRegionSources];
  sources_.SetRect(s.x, s.y, s.w, s.h);
  const Region& j = regions_[kRegionJobs];
  const Region& a = regions_[kRegionStrip];
  jobs_.SetRects(j.x, j.y, j.w, j.h, a.x, a.y, a.w, a.h);
  // View modes come from the stored view parameters, 0 when a parameter is missing.
  sources_.SetViewMode(ParmValue(SourceQ::ID_SOURCE_VIEW));
  jobs_.SetViewMode(ParmValue(OutQ::ID_JOBS_VIEW));
}

// Regions are tested in id order and the first containing the point wins; a point on a border is
// in none, because Contains is strict.
int BVpanel::RegionAt(int x, int y) const {
  for (int id = kRegionJobs; id <= kRegionDisk; ++id)
    if (id != kRegionUnused && regions_[id].Contains(x, y)) return id;
  return 0;
}

void BVpanel::ApplyToolbars() {
  // Reads each queue's current toolbar state, the same kind of state the hooks pass when it
  // changes.
  ShowSourceToolbar(context_.sources.Toolbar());
  ShowJobToolbar(context_.jobs.Toolbar());
}

void BVpanel::ShowSourceToolbar(const SourceQ::ToolbarState& t) {
  // Widgets sharing a place: those that go are taken away first, so that a hidden
  // widget's background never covers one just shown.
  const std::pair<bool, int> widgets[] = {
      {t.filter, SourceQ::ID_SOURCE_FILTER},          {t.view, SourceQ::ID_SOURCE_VIEW},
      {t.selectAll, SourceQ::ID_SOURCEQ_SELECT_ALL},  {t.unselectAll, SourceQ::ID_SOURCEQ_UNSELECT_ALL},
      {t.trash, SourceQ::ID_SOURCEQ_TRASH_JOB},       {t.del, SourceQ::ID_SOURCEQ_DELETE_JOB},
      {t.archive, SourceQ::ID_SOURCEQ_ARCHIVE_JOB},   {t.archiveOut, SourceQ::ID_SOURCEQ_ARCHIVE_OUT_JOB},
  };
  for (const auto& [on, id] : widgets)
    if (!on) ShowWidgets(0, id, 0);
  for (const auto& [on, id] : widgets)
    if (on) ShowWidgets(1, id, 0);
}

void BVpanel::ShowJobToolbar(const OutQ::ToolbarState& t) {
  // Both archive buttons are enabled or disabled together before the toolbar widgets are shown or
  // hidden.
  EnableWidgets(t.archiveEnabled, OutQ::ID_OUTQ_ARCHIVE_JOB, OutQ::ID_OUTQ_ARCHIVE_OUT_JOB, 0);
  const std::pair<bool, int> widgets[] = {
      {t.filter, OutQ::ID_JOBS_FILTER},          {t.view, OutQ::ID_JOBS_VIEW},
      {t.selectAll, OutQ::ID_OUTQ_SELECT_ALL},   {t.unselectAll, OutQ::ID_OUTQ_UNSELECT_ALL},
      {t.trash, OutQ::ID_OUTQ_TRASH_JOB},        {t.del, OutQ::ID_OUTQ_DELETE_JOB},
      {t.archive, OutQ::ID_OUTQ_ARCHIVE_JOB},    {t.archiveOut, OutQ::ID_OUTQ_ARCHIVE_OUT_JOB},
      {t.play, OutQ::ID_OUTQ_PLAY_JOB},          {t.pause, OutQ::ID_OUTQ_PAUSE_JOB},
      {t.skip, OutQ::ID_OUTQ_SKIP_JOB},
  };
  for (const auto& [on, id] : widgets)
    if (!on) ShowWidgets(0, id, 0);
  for (const auto& [on, id] : widgets)
    if (on) ShowWidgets(1, id, 0);
}

// halfSecond 0 is the full refresh (toolbars, active job, columns, layout); other ticks run the
// job queue's tick and follow reception progress.
void BVpanel::OnTick(int halfSecond) {
  OperatorHost& host = context_.host;
  // An end asked for from another thread (a signal, a stored update) closes the loop here,
  // also when it came before the loop started.
  if (host.EndRequested()) {
    EndModal(host.WaitForEnd());
    return;
  }
  HVFpage* page = CurrentPage();
  // The start page hands over to the main page once it reports the host ready.
  if (page == &startupPage && UI_PAGE_StartupPage::Ready(host)) {
    ShowMainPage();
    return;
  }
  // While online, link state 0 means the link is gone; an offline run stays on the main page.
  if (page == &mainPage && !host.Offline() && host.LinkState() == 0) {
    theLog().Write(BrevantChannel(), "Printer link lost: start page");
    // A layout touch in progress ends here: its screen state must not outlive the page.
    if (owner_ == kOwnerLayout) {
      layoutArea_.Cancel();
      owner_ = kOwnerNone;
    }
    ShowPage("StartupPage");
    return;
  }
  if (page != &mainPage) return;
  // Layout buttons refresh even while a finger is down; everything after this returns early while
  // a column owns a touch.
  if (halfSecond == 0) ApplyLayoutButtons();
  if (owner_ != kOwnerNone) return;
  mainPage.Tick(halfSecond);
  if (halfSecond == 0) {
    ApplyToolbars();
    mainPage.ShowActiveJob();
    RedrawColumns();
    DrawLayout();
    return;
  }
  // The automatic start: the first armed job of the queue (or a job a restart cut short)
  // is moved to the active list and command 44 runs it on the print worker.
  if (context_.jobs.Tick(context_.printWorker.Idle(), jobs_.SwipeOpen())) {
    jobs_.Resize();
    jobs_.Draw();
  }
  mainPage.ShowActiveJob();
  // Reception progress moves.
  QueueDb& receiving = context_.sources.Receiving();
  // The lock covers only reading the count; drawing happens after it is released.
  int receivingCount;
  {
    QueueListLock lock(receiving);
    receivingCount = receiving.Count();
  }
  if (receivingCount > 0) sources_.Draw();
}

void BVpanel::RedrawColumns() {
  // Each column is re-measured before it draws.
  sources_.Resize();
  sources_.Draw();
  jobs_.Resize();
  jobs_.Draw();
}

bool BVpanel::StartMaintenance(Maintenance::Operation operation) {
  // The maintenance gets the array, both queues, the print modes and the command poster.
  Maintenance::Context maintenance{context_.array, context_.sources, context_.jobs, context_.printModes,
                                   context_.postCommand};
  // When Start refuses, the array's state goes to the log alongside the refusal.
  if (!Maintenance::Start(operation, maintenance)) {
    theLog().Write(BrevantChannel(), "Maintenance not started: array state %d", context_.array.state());
    return false;
  }
  mainPage.Refresh(false);
  return true;
}

void BVpanel::ShowMainPage() {
  // The print-mode choice as the (empty) layout has it. A job a restart cut short is still
  // in the active list; the tick's automatic start runs it again once this page shows.
  editor_.RebuildPrintModeChoice();
  ShowPage("MainPage");
  ApplyLayoutButtons();
}

// Draws only while the main page shows, so callers may call it from any page.
void BVpanel::DrawLayout() {
  if (CurrentPage() == &mainPage) layoutArea_.Draw();
}

void BVpanel::ApplyUndoButtons() {
  // Each button is enabled (1) while its stack holds actions and disabled (0) otherwise.
  if (CurrentPage() != &mainPage) return;
  EnableWidgets(undo_.CanUndo() ? 1 : 0, UI_PAGE_MainPage::ID_UNDO, 0);
  EnableWidgets(undo_.CanRedo() ? 1 : 0, UI_PAGE_MainPage::ID_REDO, 0);
}

void BVpanel::ApplyLayoutButtons() {
  if (CurrentPage() != &mainPage) return;
  OperatorHost& host = context_.host;
  // Online with a link state below 2, the buttons are left as they are.
  if (!host.Offline() && host.LinkState() < 2) return;
  using P = UI_PAGE_MainPage;
  // All eight listed widgets follow whether the layout holds any image; the list is closed by 0.
  EnableWidgets(editor_.count() > 0 ? 1 : 0, P::ID_PRINT_MODE, P::ID_PRINT_DIR, P::ID_COPIES, P::ID_PRINT,
                P::ID_PRINT_SUSPENDED, P::ID_SAVE, P::ID_PUZZLE, P::ID_CLEAR, 0);
  ApplyUndoButtons();
}

bool BVpanel::QueueLayout(int command) {
  // An empty layout queues nothing; a layout ToLayout cannot build is logged and not queued.
  if (editor_.count() == 0) return false;
  std::unique_ptr<Layout> layout = editor_.ToLayout();
  if (!layout) {
    theLog().Write(BrevantChannel(), "Layout not queued: its file could not be written");
    return false;
  }
  const QueueLayoutInfo info = layout->QueueInfo();
  // Save goes to the archived list, the other commands to the queued list; PRINT gives JOB_PLAY,
  // PRINT_SUSPENDED gives JOB_PAUSE, anything else JOB_IDLE.
  const bool archive = command == UI_PAGE_MainPage::ID_SAVE;
  QueueDb& list = archive ? context_.jobs.Archived() : context_.jobs.Queued();
  const uint8_t state = command == UI_PAGE_MainPage::ID_PRINT ? JOB_PLAY
                        : command == UI_PAGE_MainPage::ID_PRINT_SUSPENDED ? JOB_PAUSE
                                                                          : JOB_IDLE;
  bool saved;
  {
    // The add and the save happen under one lock of the list.
    QueueListLock lock(list);
    list.AddLayout(info, state, false);
    saved = list.Save();
  }
  // A failed save is only logged: the entry was added, so the method still returns true and the
  // job column redraws.
  if (!saved) theLog().Write(BrevantChannel(), "Layout %s queued, but its list could not be saved", info.id);
  theLog().Write(BrevantChannel(), "Layout %s %s (state %d)", info.id, archive ? "archived" : "queued", state);
  jobs_.Resize();
  jobs_.Draw();
  return true;
}

bool BVpanel::Confirm(const char* text) {
  // The context's dialogs come first, then the installed ones; with neither, the question counts
  // as answered no.
  HVFdialogs* dialogs = context_.dialogs ? context_.dialogs : HVFdialogs::Installed();
  if (!dialogs) {
    theLog().Write(BrevantChannel(), "Not confirmed (no dialog to ask with): %s", text);
    return false;
  }
  return dialogs->AskYesNo(text);
}

const char* const* BVpanel::MaintenanceItems() {
  // Items are numbered by their 1-based position here: the empty strings are separators at 3, 6
  // and 9, which RunMaintenanceItem ignores.
  static const char* const kItems[] = {"Empty 'Source images' trashcan",
                                       "Empty 'Job queue' trashcan",
                                       "",
                                       "Rebuild 'Source images' database",
                                       "Rebuild 'Job queue' database",
                                       "",
                                       "Purge invalid 'Source images'",
                                       "Purge incomplete 'Job queue'",
                                       "",
                                       "Exit to shell",
                                       nullptr};
  return kItems;
}

void BVpanel::OpenMaintenanceMenu() {
  // The chosen item's number, or 0 when cancelled, goes straight to RunMaintenanceItem.
  const int item = Choose(FindWidget(UI_PAGE_MainPage::ID_DISKINFO), "Maintenance", MaintenanceItems(), nullptr, 35);
  RunMaintenanceItem(item);
}

bool BVpanel::RunMaintenanceItem(int item) {
  using Op = Maintenance::Operation;
  // Questions are asked in order, and the first no returns false before anything starts.
  auto start = [this](Op operation, std::initializer_list<const char*> questions) {
    for (const char* q : questions)
      if (!Confirm(q)) return false;
    return StartMaintenance(operation);
  };
  switch (item) {
    case 1: {
      // Only when the trash was emptied is the source column re-measured and redrawn and the page
      // refreshed.
      if (!context_.sources.EmptyTrash()) return false;
      sources_.Resize();
      sources_.Draw();
      mainPage.Refresh(true);
      return true;
    }
    case 2: return jobs_.EmptyTrash();
    case 4:
      return start(Op::RebuildSourceImages,
                   {"<Rebuild 'Source images' database?>",
                    "<This operation will move all 'Source images' into 'Current' queue!> |<Continue anyway?>"});
    case 5:
      return start(Op::RebuildJobQueue,
                   {"<Rebuild 'Job queue' database?>",
                    "<This operation will move all 'Job queue' into 'Archive' queue!> |<Continue anyway?>"});
    case 7:
      return start(Op::PurgeSourceImages,
                   {"<This operation will remove all images from the 'Source images' queue!> |<Continue anyway?>"});
    case 8:
      return start(Op::PurgeJobQueue,
                   {"<This operation will remove all incomplete jobs from the 'Job queue'> |<Continue anyway?>"});
    // Exit counts as run once the host is asked to confirm, whatever the operator then answers.
    case 10:
      context_.host.ConfirmExit();
      return true;
    default: return false;  // cancelled, or a separator
  }
}

void BVpanel::ShowImageProperties(int index) {
  // The entry index is set before the page shows; after ShowFloatingPage returns, the page is told
  // it closed and the layout redraws.
  imagePropertiesPage.SetImage(index);
  ShowFloatingPage("ImageProperties");
  imagePropertiesPage.Closed();
  DrawLayout();
}

void BVpanel::ShowSettings() {
  // The width is read before and after the page, so only an actual change triggers
  // MediaWidthChanged.
  const double before = LayoutEditor::MediaWidthMm();
  ShowFloatingPage("Settings");
  // New scale, every image re-measured, then nested again (one undo step).
  if (LayoutEditor::MediaWidthMm() != before) editor_.MediaWidthChanged();
  DrawLayout();
}

bool BVpanel::MakeOneImageJob(const char* imageId) {
  // The one-image job is built from the source image id with the array and print modes; the result
  // goes back to the source column.
  return OneImageJob::Make(context_.jobs, imageId, context_.array, context_.printModes);
}

// ---------------------------------------------------------------------------------------
// Touches

bool BVpanel::TakesTouches() {
  if (CurrentPage() != &mainPage) return false;
  OperatorHost& host = context_.host;
  // The same link test as ApplyLayoutButtons: online with a link state below 2 refuses touches.
  if (!host.Offline() && host.LinkState() < 2) return false;
  return context_.array.state() != DiskArray::kMaintenance;
}

void BVpanel::Press(int x, int y, bool doubleTap) {
  // The press point is stored even when the touch is refused.
  pressX_ = x, pressY_ = y;
  // A press while a column already owns a touch is ignored.
  if (owner_ != kOwnerNone || !TakesTouches()) return;
  const int region = RegionAt(x, y);
  // A press outside a column clears that column's selection before any column tries to take the
  // press.
  if (region != kRegionSources) sources_.ClearSelection();
  if (region != kRegionJobs) jobs_.ClearSelection();
  // The source column is offered the press first, then the layout area, then the jobs; the first
  // to accept becomes owner, and if none does owner_ stays none.
  if (sources_.Press(x, y)) {
    owner_ = kOwnerSources;
    return;
  }
  if (layoutArea_.Press(x, y, doubleTap)) {
    owner_ = kOwnerLayout;
    return;
  }
  // The job column reports whether the strip was hit, which chooses between the two job owners.
  if (jobs_.Press(x, y, doubleTap)) owner_ = jobs_.StripTouched() ? kOwnerStrip : kOwnerJobs;
}

void BVpanel::OnPress(int background, int x, int y) {
  // Only touches on the page background are handled.
  if (background) Press(x, y, false);
}

void BVpanel::OnDoubleTap(int background, int x, int y) {
  if (!background) return;
  // The double tap first goes through Press, so a column may take it; the maintenance menu opens
  // only when none did.
  Press(x, y, true);
  // Not while a maintenance runs (its progress shows in the area instead).
  if (owner_ == kOwnerNone && TakesTouches() && RegionAt(x, y) == kRegionDisk) OpenMaintenanceMenu();
}

void BVpanel::OnLongPress(int background, int x, int y) {
  if (!background) return;
  theLog().Write(BrevantChannel(), "LongPress: %d, %d, %d", x, y, owner_);
  // Only the source and job columns take long presses; the layout and strip owners ignore them.
  if (owner_ == kOwnerSources) sources_.LongPress();
  else if (owner_ == kOwnerJobs) jobs_.LongPress();
}

void BVpanel::OnDrag(int background, int x, int y) {
  if (!background) return;
  // The jobs and strip owners both drag the job column.
  if (owner_ == kOwnerSources) sources_.Move(x, y);
  else if (owner_ == kOwnerLayout) layoutArea_.Move(x, y);
  else if (owner_ == kOwnerJobs || owner_ == kOwnerStrip) jobs_.Move(x, y);
}

void BVpanel::OnRelease(int background, int x, int y) {
  // A release with no owner does nothing, owner_ included.
  if (!background || owner_ == kOwnerNone) return;
  bool scrolling = false;
  if (owner_ == kOwnerSources) {
    // The touch mode is read before Release is called; the value only goes to the log.
    scrolling = sources_.touchMode() == SourceColumn::kTouchScrolling;
    const int region = RegionAt(x, y);
    // Where a source drag ends chooses the drop: the layout, the jobs or the strip, else nowhere.
    SourceColumn::Drop drop = SourceColumn::kDropNowhere;
    if (region == kRegionLayout) drop = SourceColumn::kDropLayout;
    else if (region == kRegionJobs || region == kRegionStrip) drop = SourceColumn::kDropJobs;
    sources_.Release(x, y, drop);
  } else if (owner_ == kOwnerJobs || owner_ == kOwnerStrip) {
    scrolling = jobs_.touchMode() == JobColumn::kTouchScrolling;
    jobs_.Release(x, y);
  } else if (owner_ == kOwnerLayout) {
    // For the layout area, the ruler touch mode counts as scrolling.
    scrolling = layoutArea_.touchMode() == LayoutArea::kTouchRuler;
    layoutArea_.Release(x, y);
  }
  theLog().Write(BrevantChannel(), "Release: %d, %d, %d Scrolling %d", x, y, owner_, scrolling ? 1 : 0);
  // The owner is cleared after each owned release, so the next press can be taken.
  owner_ = kOwnerNone;
}

// ---------------------------------------------------------------------------------------
// Commands

void BVpanel::Execute(int commandId, intptr_t argument, int async) {
  (void)argument, (void)async;
  // argument and async are unused; column commands pass the current value of their widget's
  // parameter.
  switch (commandId) {
    case OutQ::ID_JOBS_FILTER:
    case OutQ::ID_JOBS_VIEW:
    case OutQ::ID_OUTQ_SELECT_ALL:
    case OutQ::ID_OUTQ_UNSELECT_ALL:
    case OutQ::ID_OUTQ_TRASH_JOB:
    case OutQ::ID_OUTQ_DELETE_JOB:
    case OutQ::ID_OUTQ_ARCHIVE_JOB:
    case OutQ::ID_OUTQ_ARCHIVE_OUT_JOB:
    case OutQ::ID_OUTQ_PLAY_JOB:
    case OutQ::ID_OUTQ_PAUSE_JOB:
    case OutQ::ID_OUTQ_SKIP_JOB:
      // Job column commands act only on the main page.
      if (CurrentPage() == &mainPage) jobs_.Command(commandId, ParmValue(commandId));
      return;
    case SourceQ::ID_SOURCE_FILTER:
    case SourceQ::ID_SOURCE_VIEW:
    case SourceQ::ID_SOURCEQ_SELECT_ALL:
    case SourceQ::ID_SOURCEQ_UNSELECT_ALL:
    case SourceQ::ID_SOURCEQ_TRASH_JOB:
    case SourceQ::ID_SOURCEQ_DELETE_JOB:
    case SourceQ::ID_SOURCEQ_ARCHIVE_JOB:
    case SourceQ::ID_SOURCEQ_ARCHIVE_OUT_JOB:
      if (CurrentPage() == &mainPage) {
        sources_.Command(commandId, ParmValue(commandId));
        // After a source command the page is refreshed as well.
        mainPage.Refresh(true);
      }
      return;
    case kPanelPrinterInfo:
    case kPanelSourcesChanged:
    case kPanelPrintEnded:
    case kPanelArrayRebuilt:
      // One full picture per change (rare events): a headless run's saved screen shows it.
      if (CurrentPage() == &mainPage) {
        mainPage.Refresh(true);
        // Columns render only while no touch is owned; the page is presented either way.
        if (owner_ == kOwnerNone) {
          // Print ended skips the source column and sources changed skips the job column; printer
          // information and array rebuilt render both.
          if (commandId != kPanelPrintEnded) {
            sources_.Resize();
            sources_.Render();
          }
          if (commandId != kPanelSourcesChanged) {
            jobs_.Resize();
            jobs_.Render();
          }
        }
        Present(0, 0, 0, 0);
      }
      return;
    case UI_PAGE_MainPage::ID_LAYOUT_NAME:
      if (CurrentPage() == &mainPage) editor_.NameEdited();
      return;
    case UI_PAGE_MainPage::ID_PRINT_MODE:
      if (CurrentPage() == &mainPage) {
        // A new print mode rebuilds the direction choice, and the direction widget is refreshed to
        // show it.
        editor_.RebuildDirectionChoice();
        FindWidget(UI_PAGE_MainPage::ID_PRINT_DIR)->Refresh();
      }
      return;
    case UI_PAGE_MainPage::ID_PRINT:
    case UI_PAGE_MainPage::ID_PRINT_SUSPENDED:
    case UI_PAGE_MainPage::ID_SAVE:
      // Print, print suspended and save all go through QueueLayout; its result is not used here.
      if (CurrentPage() == &mainPage) QueueLayout(commandId);
      return;
    case UI_PAGE_MainPage::ID_CLEAR:
      if (CurrentPage() == &mainPage) {
        // Clear empties the layout, so the layout, the source column and the buttons are all
        // redrawn.
        editor_.Clear();
        DrawLayout();
        sources_.Draw();
        ApplyLayoutButtons();
      }
      return;
    case UI_PAGE_MainPage::ID_PUZZLE:
      if (CurrentPage() == &mainPage) {
        // The layout and its buttons are redrawn after nesting.
        editor_.Nest();
        DrawLayout();
        ApplyLayoutButtons();
      }
      return;
    case UI_PAGE_MainPage::ID_GRID:
      if (CurrentPage() == &mainPage) {
        // The grid parameter flips: any nonzero value becomes 0, and 0 becomes 1.
        if (HVFparm* grid = HVFparm::ById(kParmLayoutGrid)) grid->Set(grid->Value() != 0 ? 0 : 1);
        DrawLayout();
      }
      return;
    case UI_PAGE_MainPage::ID_UNDO:
      // Undo and redo redraw and refresh through the manager's callbacks set in the constructor.
      if (CurrentPage() == &mainPage) undo_.Undo();
      return;
    case UI_PAGE_MainPage::ID_REDO:
      if (CurrentPage() == &mainPage) undo_.Redo();
      return;
    case UI_PAGE_MainPage::ID_SETTINGS:
      if (CurrentPage() == &mainPage) ShowSettings();
      return;
    case kPanelRunActiveJob:
      // The worker runs one job at a time; a request while it prints is dropped, and the
      // job queue starts the next one when the running job has ended.
      if (!context_.printWorker.Request()) theLog().Write(BrevantChannel(), "Print start ignored: a job is printing");
      return;
    default:
      return;
  }
}
