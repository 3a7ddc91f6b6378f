// brevant-inspect: looks at the data Brevant keeps on its disk array without the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/platform/Volumes.h"
#include "print/Proof.h"
#include "tools/inspect/Inspect.h"

namespace {

// Sent to stdout for --help with exit 0, and to stderr with exit 2 after an unknown option or a
// missing or malformed command.
void Usage(std::FILE* out) {
  std::fprintf(out,
               "Usage: brevant-inspect [--volumes DIR] COMMAND [ARGS]\n"
               "Prints what Brevant stores on its disk array. Reads only; never changes a file on it.\n"
               "\n"
               "Commands:\n"
               "  array                     the volumes' markers, the member slots and the array state\n"
               "  queue NAME|FILE [--record N] [--form image|job]\n"
               "                            a queue file (\"Source.db\", \"Out_Printed.db\", ... on array slot 0,\n"
               "                            or a path): one line per record, or record N in full\n"
               "  job ID|FILE [--lines]     a job's header (.image) and line index (.index); --lines lists\n"
               "                            every index record\n"
               "  layout ID|FILE            a layout file (.layout) and its images\n"
               "  proof ID|FILE [--width N] [--out FILE] [--media-width MM | --settings DIR] [--plain]\n"
               "                            a PNG of one copy of a job (a layout id or file, or a stored\n"
               "                            image as its one-image job) composed as the print engine sends\n"
               "                            it: inks in their colours, drop sizes as tones, N pixels wide\n"
               "                            (default 2000), the media width and the repeat frames marked\n"
               "                            (--plain: the lines alone); written to FILE (default\n"
               "                            proof-ID.png). Runs beside Brevant: the array is only read\n"
               "\n"
               "Options:\n"
               "  --volumes DIR             folder whose entries c..z are the drives (default \"volumes\")\n"
               "  --help                    this text\n"
               "\n"
               "Exit code: 0 done, 1 data missing or malformed, 2 bad arguments.\n");
}

}  // namespace

// Options and plain words may come in any order. The first word that is not an option is the
// command, the second is its argument, and a third word stops the run with exit 2. Dispatch
// happens only after every word has been read.
int main(int argc, char** argv) {
  InspectOptions o;
  std::string command, arg;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next word as the option's value and moves i past it, so the loop does not read it
    // again. The value is taken as it stands, so "--out --plain" writes to a file named "--plain".
    // A missing value ends the process at once with exit 2.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", what);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--volumes") {
      o.volumes = value("--volumes");
    } else if (a == "--record") {
      char* end = nullptr;
      const char* v = value("--record");
      // strtol stops at the first non-digit. The check below rejects an empty value ("!*v"),
      // trailing text ("12x" leaves end at 'x') and any negative number.
      o.record = static_cast<int>(std::strtol(v, &end, 10));
      if (!*v || *end || o.record < 0) {
        std::fprintf(stderr, "--record needs a record number\n");
        return 2;
      }
    } else if (a == "--form") {
      o.form = value("--form");
      if (o.form != "image" && o.form != "job") {
        std::fprintf(stderr, "--form is image or job\n");
        return 2;
      }
    } else if (a == "--lines") {
      o.allLines = true;
    } else if (a == "--width" || a == "--media-width") {
      char* end = nullptr;
      const char* v = value(a.c_str());
      const long n = std::strtol(v, &end, 10);
      // Both options share one parser. The upper bound is ProofOptions::kMaxWidth for --width
      // (pixels) and 100000 for --media-width (millimetres), and the lower bound is 1 for both.
      const long top = a == "--width" ? ProofOptions::kMaxWidth : 100000;
      if (!*v || *end || n < 1 || n > top) {
        std::fprintf(stderr, "%s needs a number from 1 to %ld\n", a.c_str(), top);
        return 2;
      }
      // The width is kept as whole pixels. The media width is kept as a double in millimetres,
      // although only whole numbers get through the check above.
      if (a == "--width") o.width = static_cast<int>(n);
      else o.mediaWidthMm = static_cast<double>(n);
    } else if (a == "--out") {
      o.out = value("--out");
    } else if (a == "--settings") {
      o.settings = value("--settings");
    } else if (a == "--plain") {
      o.plain = true;
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    } else if (command.empty()) {
      command = a;
    } else if (arg.empty()) {
      arg = a;
    } else {
      std::fprintf(stderr, "too many arguments\n");
      return 2;
    }
  }
  // The volume root is set only after the whole command line is read, so --volumes also takes
  // effect when it follows the command.
  platform::SetVolumeRoot(o.volumes);
  // "array" takes no argument and the other four commands need exactly one. Any other combination
  // falls through to the usage text.
  if (command == "array" && arg.empty()) return InspectArray(o);
  if (command == "queue" && !arg.empty()) return InspectQueue(arg, o);
  if (command == "job" && !arg.empty()) return InspectJob(arg, o);
  if (command == "layout" && !arg.empty()) return InspectLayout(arg, o);
  if (command == "proof" && !arg.empty()) return InspectProof(arg, o);
  Usage(stderr);
  return 2;
}
