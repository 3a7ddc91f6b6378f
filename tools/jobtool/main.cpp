// brevant-job: makes print jobs on Brevant's disk array while the program is stopped.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/jobtool/JobTool.h"

namespace {

// Printed to stdout for --help, or to stderr before exit 2 for an unknown option or an unknown
// command or argument count.
void Usage(std::FILE* out) {
  std::fprintf(out,
               "Usage: brevant-job [OPTIONS] COMMAND [ARGS]\n"
               "Makes print jobs on Brevant's disk array without the touch screen. Brevant must be stopped:\n"
               "it keeps the job lists in memory and would overwrite them.\n"
               "\n"
               "Commands:\n"
               "  list                      the recent source images and the jobs of every list\n"
               "  one-image SOURCE_ID       the one-image job of a recent source image, in the queued list\n"
               "  layout SOURCE_ID...       a layout of the images nested across the media width, queued\n"
               "\n"
               "Options:\n"
               "  --volumes DIR             folder whose entries c..z are the drives (default \"volumes\")\n"
               "  --program PATH            Brevant's executable, whose instance lock is checked\n"
               "                            (default: brevant beside this tool)\n"
               "  --settings DIR            Brevant's program folder: the saved media width and nesting\n"
               "                            spacing are read from its parameter files (never written)\n"
               "  --copies N                copies to print, 1..5000 (default: the image's, or 1)\n"
               "  --play                    queue the job armed, so that Brevant prints it when its turn\n"
               "                            comes (default: idle, waiting for the operator)\n"
               "  --name NAME               layout name (layout; default: the images' names joined by \"+\")\n"
               "  --media-width MM          media width for the nesting (layout; default: the saved setting\n"
               "                            or the widest media)\n"
               "  --verbose                 print the program's log lines\n"
               "  --help                    this text\n"
               "\n"
               "Brevant counts as running while its single-instance lock (named after its program path,\n"
               "see --program) is held, or while a process of a program named \"brevant\" works on the\n"
               "same volume folder (its -volumes: switch). A copy under another name, or one run by\n"
               "another user, is not seen: stop it before using this tool.\n"
               "\n"
               "Exit code: 0 done, 1 failed, 2 bad arguments, 3 Brevant is running.\n");
}

// Parses base-10 text and rejects an empty string, trailing characters and anything outside [min,
// max]. For example, "12abc" and "5001" (for copies) both fail. out is written only on success, so
// a refused value leaves the option's default in place.
bool Number(const char* text, int min, int max, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < min || v > max) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  JobTool::Options o;
  std::string command;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes the next word as the option's value, whatever it starts with. If no word is left,
    // the process exits at once with kUsage.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "brevant-job: %s needs a value\n", what);
        std::exit(JobTool::kUsage);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--volumes") {
      o.volumes = value("--volumes");
    } else if (a == "--program") {
      o.program = value("--program");
    } else if (a == "--settings") {
      o.settings = value("--settings");
    } else if (a == "--name") {
      o.name = value("--name");
      // Limited to 63 characters so the name fits, with its terminator, in the 64-byte name field
      // behind the layout-name parameter.
      if (o.name.empty() || o.name.size() >= 64) {
        std::fprintf(stderr, "brevant-job: --name takes 1 to 63 characters\n");
        return JobTool::kUsage;
      }
    } else if (a == "--copies") {
      // Values run from 1 to 5000. Leaving the option out keeps copies at 0, which the tool reads
      // as "from the image header, or 1".
      if (!Number(value("--copies"), 1, 5000, o.copies)) {
        std::fprintf(stderr, "brevant-job: --copies takes 1 to 5000\n");
        return JobTool::kUsage;
      }
    } else if (a == "--media-width") {
      // Only the lower bound of 10 mm is enforced here. RegisterParameters raises the parameter's
      // upper range to at least this width before setting it.
      if (!Number(value("--media-width"), 10, 100000, o.mediaWidth)) {
        std::fprintf(stderr, "brevant-job: --media-width takes millimetres, at least 10\n");
        return JobTool::kUsage;
      }
    } else if (a == "--play") {
      o.play = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "brevant-job: unknown option %s\n", a.c_str());
      Usage(stderr);
      return JobTool::kUsage;
    } else if (command.empty()) {
      command = a;
    } else {
      args.push_back(a);
    }
  }
  // "list" takes none, "one-image" exactly one, and "layout" one or more. The layout's upper limit
  // (LayoutEditor::kMaxImages) is checked later in MakeLayout, which also answers kUsage.
  const bool known = (command == "list" && args.empty()) || (command == "one-image" && args.size() == 1) ||
                     (command == "layout" && !args.empty());
  if (!known) {
    Usage(stderr);
    return JobTool::kUsage;
  }
  // Built only once the arguments are valid. The constructor records the log position, fills in
  // the default program path and sets the volume root.
  JobTool tool(o);
  // Checked before the array is opened, so the array is never started while a Brevant process may
  // hold the same lists in memory. In that case the run exits with 3.
  if (!tool.ServerStopped()) return JobTool::kServerRuns;
  // Stays kFailed when OpenArray refuses, so the lines that led to the refusal are still shown
  // below.
  int code = JobTool::kFailed;
  if (tool.OpenArray()) {
    if (command == "list")
      code = tool.List();
    else if (command == "one-image")
      code = tool.OneImage(args[0]);
    else
      code = tool.MakeLayout(args);
  }
  // After a failure the last log lines are printed (at most 12 unless --verbose). With --verbose
  // every line is printed, whatever the outcome.
  tool.ShowLog(code != JobTool::kDone);
  return code;
}
