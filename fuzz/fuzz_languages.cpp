// The language table ("Languages.csv", UTF-8): the input is the file. LoadLanguages reads
// it; then texts with keys are translated, among them keys and pieces of the file itself.
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/core/HVFapp.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::ScratchFolder() + "/Languages.csv";
  if (!fuzz::WriteBytes(path, data, size)) std::abort();
  HVFapp app;
  app.checkLocalization = true;
  if (!app.LoadLanguages(path.c_str())) std::abort();
  // The first lines of the file, each as a text and as a key.
  std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  std::wstring wide;
  app.Translate(text.c_str(), wide);
  size_t start = 0;
  for (int line = 0; line < 8 && start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t comma = piece.find_first_of(",;");
    std::string key = "<" + piece.substr(0, comma) + ">";
    app.Translate(key.c_str(), wide);
    app.TranslateUtf8(("a <" + piece + "> b <Printing>").c_str());
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return 0;
}
