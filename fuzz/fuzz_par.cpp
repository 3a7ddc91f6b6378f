// A parameter file ("Settings.par", one name=value line each): the input is the file.
// HVFparm::Load reads it into parameters of every kind (numbers with and without limits,
// reals, an option list, texts with and without refused characters, the data-port key);
// then the file is written back and read again, and the second save must give the same
// file as the first: what the program wrote it reads back unchanged.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/HVFparm.h"
#include "framework/platform/Files.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

signed char g_i8;
unsigned char g_u8, g_option;
short g_i16;
unsigned short g_u16;
int g_i32, g_any;
unsigned int g_u32;
float g_f;
double g_d;
char g_text[HVFparm::kTextSize], g_key[HVFparm::kTextSize], g_refused[HVFparm::kTextSize];
const char* const kOptions[] = {"off", "<Left>", "<Right>", "both", nullptr};

void Register() {
  new HVFparm("Settings.I8", -100, 5, 100, &g_i8);
  new HVFparm("Settings.U8", 0, 1, 200, &g_u8);
  new HVFparm("Settings.I16", -30000, 0, 30000, &g_i16);
  new HVFparm("Settings.U16", 0, 0, 0, &g_u16);
  new HVFparm("Settings.I32", -1e9, 7, 1e9, &g_i32, 0, "%.0lf mm");
  new HVFparm("Settings.Any", 0, 3, 0, &g_any);
  new HVFparm("Settings.U32", 0, 0, 4e9, &g_u32);
  new HVFparm("Settings.Float", -1, 0.5, 1, &g_f, 0, "%.3lf");
  new HVFparm("Settings.Double", 0, 0, 0, &g_d, 0, "%.2lf");
  new HVFparm("Settings.Side", 0, 0, 0, &g_option, 0, kOptions);
  new HVFparm("Settings.Name", "default", g_text);
  new HVFparm("Settings.Printer.DataPortKey", "9c4669022ccbd123e897616804111b4fe1d43374cc3e", g_key, 0, "%s",
              "ghijklmnopqrstuvwxyzGHIJKLMNOPQRSTUVWXYZ ");
  new HVFparm("Settings.Refused", "", g_refused, 0, "%s", "/\\:");
}

std::string ReadAll(const std::string& path) {
  std::string text;
  platform::ReadFile(path, text);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  HVFparm::EnableSaveThread(false);
  HVFparm::SetFolder(fuzz::ScratchFolder());
  Register();
  HVFparm::Load();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchFolder() + "/Settings.par";
  if (!fuzz::WriteBytes(path, data, size)) std::abort();
  HVFparm::Load();
  for (int i = 0; i < HVFparm::NamedCount(); ++i) {
    HVFparm* p = HVFparm::NamedAt(i);
    p->GetText(true);
    p->GetText(false);
  }
  // Written back as the save thread does after a change.
  HVFparm::NamedAt(0)->Set(HVFparm::NamedAt(0)->Value());
  if (!HVFparm::SaveAll(true)) std::abort();
  const std::string first = ReadAll(path);
  HVFparm::Load();
  HVFparm::NamedAt(0)->Set(HVFparm::NamedAt(0)->Value());
  if (!HVFparm::SaveAll(true)) std::abort();
  const std::string second = ReadAll(path);
  if (first != second) {
    std::fprintf(stderr, "saved file changed on reading back:\n%s---\n%s", first.c_str(), second.c_str());
    std::abort();
  }
  for (int i = 0; i < HVFparm::NamedCount(); ++i) HVFparm::NamedAt(i)->ResetToDefault();
  return 0;
}
