#include "tools/jobtool/JobTool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "framework/platform/ProcessProbe.h"
#include "framework/platform/Volumes.h"
#include "layout/Layout.h"
#include "layout/LayoutEditor.h"
#include "print/OneImageJob.h"
#include "queues/OutQ.h"
#include "queues/QueueDb.h"
#include "queues/QueueRecord.h"
#include "queues/SourceQ.h"
#include "storage/JobFiles.h"
#include "storage/JobHeader.h"
#include "storage/PrintModeTable.h"
#include "tools/common/RecordedModes.h"
#include "tools/common/ToolText.h"

namespace {

using tooltext::Quoted;

template <size_t N>
std::string Quoted(const char (&text)[N]) {
  return Quoted(text, N);
}

std::string IdOf(const char (&id)[kJobIdSize]) { return std::string(id, strnlen(id, kJobIdSize)); }
std::string IdOf(const QueueRecord& r) { return IdOf(r.id); }

using tooltext::StateName;

// The volume folder a running Brevant uses: its "-volumes:" switch (the text up to the
// next blank, as the program reads it), relative to its working directory, which the
// program sets to its "-dir:" folder; "volumes" there without the switch.
std::string VolumesOf(const platform::ProcessInfo& p) {
  std::string volumes = "volumes";
  for (size_t i = 1; i < p.args.size(); ++i) {
    const size_t at = p.args[i].find("-volumes:");
    if (at == std::string::npos) continue;
    volumes = p.args[i].substr(at + 9);
    break;
  }
  if (volumes.empty()) volumes = "volumes";
  if (volumes[0] != '/') volumes = platform::JoinPath(p.cwd, volumes);
  return platform::CanonicalPath(volumes);
}

std::string BaseName(std::string path) {
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

JobTool::JobTool(const Options& options) : o_(options) {
  firstLogLine_ = HVFlog::Instance().WriteCount();
  if (o_.program.empty()) o_.program = platform::JoinPath(platform::ProgramFolder(), "brevant");
  platform::SetVolumeRoot(o_.volumes);
}

JobTool::~JobTool() {
  array_.reset();
  HVFparm::Reset();
  parms_.clear();
}

bool JobTool::ServerStopped() {
  const std::string program = platform::CanonicalPath(o_.program);
  // The program names its single-instance lock after its own path.
  if (platform::InstanceLockHeld(program)) {
    std::fprintf(stderr, "brevant-job: Brevant (%s) is running (its instance lock is held); stop it first\n",
                 program.c_str());
    return false;
  }
  // A second instance runs without the lock, and a copy elsewhere has a lock of its own:
  // any process of a program named "brevant" on the same volume folder counts.
  const std::string volumes = platform::CanonicalPath(o_.volumes);
  for (const platform::ProcessInfo& p : platform::ListProcesses()) {
    if (BaseName(p.exe) != "brevant" && platform::CanonicalPath(p.exe) != program) continue;
    if (p.cwd.empty() || VolumesOf(p) == volumes) {
      std::fprintf(stderr, "brevant-job: Brevant is running on %s (process %d); stop it first\n", volumes.c_str(),
                   p.pid);
      return false;
    }
  }
  return true;
}

bool JobTool::OpenArray() {
  if (!platform::IsDirectory(o_.volumes)) {
    std::fprintf(stderr, "brevant-job: the volume folder %s does not exist\n", o_.volumes.c_str());
    return false;
  }
  // The markers first: starting the array on a volume map without a complete array would
  // create one or begin a rebuild, which is the program's business, not this tool's.
  int configured = 0, available = 0;
  for (char c = 'c'; c <= 'z'; ++c) {
    std::string text;
    if (!platform::ReadFile(platform::NativePath(std::string(1, c) + ":\\Brevant\\DivIvi"), text)) continue;
    int member = 0, count = 0;
    if (std::sscanf(text.c_str(), "%d %d", &member, &count) != 2 || member < 1 || member > 8 || count < 1 ||
        count > DiskArray::kMaxMembers)
      continue;
    configured = count;
    ++available;
  }
  if (configured == 0) {
    std::fprintf(stderr, "brevant-job: no disk array under %s (start Brevant once to create it)\n",
                 o_.volumes.c_str());
    return false;
  }
  if (available != configured) {
    std::fprintf(stderr, "brevant-job: the disk array has %d of %d members; start Brevant to repair it first\n",
                 available, configured);
    return false;
  }
  array_ = std::make_unique<DiskArray>(host_);
  array_->Start();
  if (array_->state() != DiskArray::kReady) {
    std::fprintf(stderr, "brevant-job: the disk array is not ready (%s)\n", array_->StateName());
    return false;
  }
  return true;
}

void JobTool::RegisterParameters() {
  HVFparm::Reset();
  Values& v = values_;
  // With the program folder given, the saved media width and nesting spacing are read
  // from its parameter files (never written: no save thread, no save).
  const bool named = !o_.settings.empty();
  parms_.emplace_back(new HVFparm("", "", v.name, kParmLayoutName, "%s"));
  parms_.emplace_back(new HVFparm("", 0, 0, 0, &v.printMode, kParmPrintMode, nullptr));
  parms_.emplace_back(new HVFparm("", 0, 0, 0, &v.direction, kParmDirection, nullptr));
  parms_.emplace_back(new HVFparm("", 1, 1, OutQ::kMaxCopies, &v.copies, kParmCopies));
  parms_.emplace_back(new HVFparm(named ? "Settings.Layout.MediaWidth" : "", 10, 0, 1800, &v.mediaWidth,
                                  kParmMediaWidth));
  parms_.emplace_back(
      new HVFparm(named ? "Settings.Nesting.Xspacing" : "", 0, 10, 3200, &v.nestX, kParmNestingX));
  parms_.emplace_back(
      new HVFparm(named ? "Settings.Nesting.Yspacing" : "", 0, 10, 3200, &v.nestY, kParmNestingY));
  if (named) {
    HVFparm::SetFolder(o_.settings);
    HVFparm::EnableSaveThread(false);
    HVFparm::Load();
  }
  if (o_.mediaWidth > 0) {
    HVFparm* width = HVFparm::ById(kParmMediaWidth);
    width->SetRange(LayoutEditor::kMinMediaWidthMm, std::max(1800, o_.mediaWidth));
    width->Set(o_.mediaWidth);
  }
}

void JobTool::UseRecordedPrintModes() { tooltext::UseRecordedPrintModes(*array_, modes_); }

bool JobTool::LayoutIdTaken(const char* id) const {
  for (int slot = 0; slot < array_->memberCount(); ++slot) {
    const std::string path = array_->MemberFile(slot, "layout", id, ".layout");
    if (!path.empty() && platform::FileExists(path)) return true;
  }
  return false;
}

bool JobTool::ReserveLayoutId() {
  // Layout ids are the current second and a counter of the process. The program makes
  // many layouts per run, but every run of this tool starts the counter again, so two
  // runs within one second would name their layouts alike and the second would replace
  // the first one's file. The counter is moved on until the id the next layout takes is
  // free.
  for (int tries = 0; tries < 256; ++tries) {
    char taken[kJobIdSize];
    MakeLayoutId(taken);
    unsigned seconds = 0, counter = 0;
    if (std::sscanf(taken, "%u-%u", &seconds, &counter) != 2) break;
    char next[kJobIdSize];
    FormatJobId(next, seconds, static_cast<uint8_t>(counter + 1));
    if (!LayoutIdTaken(next)) return true;
  }
  std::fprintf(stderr, "brevant-job: no free layout id in this second; try again\n");
  return false;
}

bool JobTool::FindSource(const std::string& id, QueueRecord& out) {
  QueueDb recent(*array_);
  recent.Load(kSourceDbFile, false);
  recent.Lock();
  const QueueRecord* r = id.size() < sizeof out.id ? recent.Find(id.c_str()) : nullptr;
  if (r) out = *r;
  recent.Unlock();
  if (!r) std::fprintf(stderr, "brevant-job: %s is not a recent source image (see \"brevant-job list\")\n", id.c_str());
  return r != nullptr;
}

void JobTool::LoadQueued(QueueDb& queued) { queued.Load(kOutDbFile, false); }

int JobTool::List() {
  QueueDb recent(*array_);
  recent.Load(kSourceDbFile, false);
  recent.Lock();
  std::printf("Source images (%s): %d\n", kSourceDbFile, recent.Count());
  for (int i = 0; i < recent.Count(); ++i) {
    const QueueRecord& r = *recent.Item(i);
    std::printf("source %-22s %6d x %-6d px %4d x %-4d dpi %9.3f MiB  mode %s  %s\n", IdOf(r).c_str(), r.header.width,
                r.header.height, r.header.resolutionX, r.header.resolutionY, r.size, Quoted(r.printMode.name).c_str(),
                Quoted(r.header.name).c_str());
  }
  recent.Unlock();
  struct ListName {
    const char* label;
    const char* file;
  };
  static const ListName kLists[] = {{"queued", kOutDbFile},
                                    {"active", kOutActiveDbFile},
                                    {"printed", kOutPrintedDbFile},
                                    {"archived", kOutArchiveDbFile},
                                    {"trash", kOutTrashDbFile}};
  for (const ListName& l : kLists) {
    QueueDb list(*array_);
    list.Load(l.file, false);
    list.Lock();
    std::printf("Jobs %s (%s): %d\n", l.label, l.file, list.Count());
    for (int i = 0; i < list.Count(); ++i) {
      const QueueRecord& r = *list.Item(i);
      std::printf("%-8s %-22s %-9s copies %d/%-4d %7.1f x %-7.1f mm  %s%s\n", l.label, IdOf(r).c_str(),
                  StateName(r.job.state), r.job.copiesPrinted, r.job.copies, r.job.width, r.job.height,
                  Quoted(r.job.name).c_str(), r.failed ? "  (images missing)" : "");
    }
    list.Unlock();
  }
  return kDone;
}

int JobTool::OneImage(const std::string& sourceId) {
  QueueRecord source;
  if (!FindSource(sourceId, source)) return kFailed;
  UseRecordedPrintModes();
  OutQControl control;  // no job is run here
  OutQ queue(QueueContext{*array_}, control);
  QueueDb& queued = queue.Queued();
  LoadQueued(queued);
  const int before = queued.Count();
  if (!ReserveLayoutId()) return kFailed;
  if (!OneImageJob::Make(queue, source.id, *array_, modes_) || queued.Count() != before + 1) {
    std::fprintf(stderr, "brevant-job: the one-image job of %s could not be made\n", sourceId.c_str());
    return kFailed;
  }
  // The job is armed as the program arms it; the tool leaves it idle unless asked to play,
  // so that nothing prints before the operator (or the demo) wants it.
  queued.Lock();
  QueueRecord& r = *queued.Stored(queued.Count() - 1);
  r.job.state = o_.play ? JOB_PLAY : JOB_IDLE;
  if (o_.copies > 0) {
    // The layout file keeps the copies too (the editor shows them when the job is opened).
    std::unique_ptr<Layout> layout = Layout::Create(r.id, *array_);
    bool written = false;
    if (layout) {
      layout->copies = o_.copies;
      written = layout->Write();
    }
    if (!written) {
      queued.Unlock();
      std::fprintf(stderr, "brevant-job: the copies of layout %s could not be written\n", IdOf(r).c_str());
      return kFailed;
    }
    r.job.copies = static_cast<int16_t>(o_.copies);
  }
  const QueueRecord made = r;
  const bool saved = queued.Save();
  queued.Unlock();
  if (!saved) {
    std::fprintf(stderr, "brevant-job: %s could not be written\n", kOutDbFile);
    return kFailed;
  }
  std::printf("queued %s %s copies %d %.1f x %.1f mm %s\n", IdOf(made).c_str(), StateName(made.job.state),
              made.job.copies, made.job.width, made.job.height, Quoted(made.job.name).c_str());
  return kDone;
}

int JobTool::MakeLayout(const std::vector<std::string>& sourceIds) {
  if (sourceIds.empty() || sourceIds.size() > static_cast<size_t>(LayoutEditor::kMaxImages)) {
    std::fprintf(stderr, "brevant-job: a layout takes 1 to %d images\n", LayoutEditor::kMaxImages);
    return kUsage;
  }
  std::vector<QueueRecord> sources(sourceIds.size());
  for (size_t i = 0; i < sourceIds.size(); ++i)
    if (!FindSource(sourceIds[i], sources[i])) return kFailed;
  UseRecordedPrintModes();
  RegisterParameters();
  std::unique_ptr<Layout> layout;
  {
    LayoutEditor editor(*array_, modes_);
    editor.SetRegion(LayoutEditor::MainPageRegion());
    // The images must share the first image's print mode, compared as the source column
    // does when selected images are added: every record's drop-level mask byte completed
    // from its header's drop levels first. Saved records differ in that byte (a record the
    // panel had drawn before the list was saved carries the completed mask, a newer one
    // the printer's), so the raw bytes cannot be compared.
    SourceQ::CheckCompatible(sources[0], 0, 0);
    const char letter = sources[0].printMode.letter;
    const uint8_t mask = static_cast<uint8_t>(sources[0].printMode.dropLevelMask & 0xFF);
    for (size_t i = 0; i < sources.size(); ++i) {
      if (!SourceQ::CheckCompatible(sources[i], letter, mask)) {
        std::fprintf(stderr, "brevant-job: %s (mode %s) cannot share a layout with %s (mode %s)\n",
                     sourceIds[i].c_str(), Quoted(sources[i].printMode.name).c_str(), sourceIds[0].c_str(),
                     Quoted(sources[0].printMode.name).c_str());
        return kFailed;
      }
      if (!editor.AddImage(editor.count(), sources[i], 0, 0, 0, 0, 0, 0)) {
        std::fprintf(stderr, "brevant-job: image %s cannot be read\n", sourceIds[i].c_str());
        return kFailed;
      }
    }
    // Every image placed again in table order across the media width.
    editor.Nest();
    if (!ReserveLayoutId()) return kFailed;
    if (o_.copies > 0) HVFparm::ById(kParmCopies)->Set(o_.copies);
    if (!o_.name.empty()) HVFparm::ById(kParmLayoutName)->SetText(o_.name.c_str());
    layout = editor.ToLayout();
  }
  if (!layout) {
    std::fprintf(stderr, "brevant-job: the layout could not be written\n");
    return kFailed;
  }
  QueueDb queued(*array_);
  LoadQueued(queued);
  const QueueLayoutInfo info = layout->QueueInfo();
  queued.Lock();
  queued.AddLayout(info, o_.play ? JOB_PLAY : JOB_IDLE, false);
  const QueueRecord made = *queued.Stored(queued.Count() - 1);
  const bool saved = queued.Save();
  queued.Unlock();
  if (!saved) {
    // No job without its record: the layout's files go again.
    JobFiles::DeleteLayout(info.id, *array_);
    std::fprintf(stderr, "brevant-job: %s could not be written\n", kOutDbFile);
    return kFailed;
  }
  std::printf("queued %s %s copies %d %.1f x %.1f mm %s\n", IdOf(made).c_str(), StateName(made.job.state),
              made.job.copies, made.job.width, made.job.height, Quoted(made.job.name).c_str());
  for (const LayoutImage& image : layout->images)
    std::printf("image %s at %d, %d px, %d x %d px\n", IdOf(image.imageId).c_str(), image.x, image.y, image.width,
                image.height);
  return kDone;
}

void JobTool::ShowLog(bool failed) {
  if (!o_.verbose && !failed) return;
  HVFlog& log = HVFlog::Instance();
  const uint32_t end = log.WriteCount();
  uint32_t n = end - firstLogLine_;
  if (!o_.verbose) n = std::min<uint32_t>(n, 12);  // the lines that led to the failure
  for (uint32_t i = end - n; i != end; ++i) std::fprintf(stderr, "log: %s\n", log.EntryAt(i).text);
}
