// The message table: entry texts with '$' sequences and "<key>" parts, and texts raised
// with a message (from the printer, the disks, the RIP channels). The input holds an
// entry text and a raised text separated by a NUL, the numbers of the raised record in
// its last bytes. The record is expanded as the panel and the message dump do, and the
// expansion translated.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/core/HVFapp.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int numbers[4] = {};
  size_t textBytes = size;
  if (size >= 16) {
    std::memcpy(numbers, data + size - 16, 16);
    textBytes = size - 16;
  }
  const char* chars = reinterpret_cast<const char*>(data);
  const size_t entryLength = strnlen(chars, textBytes);
  std::string entry(chars, entryLength);
  std::string raised;
  if (entryLength < textBytes) raised.assign(chars + entryLength + 1, strnlen(chars + entryLength + 1, textBytes - entryLength - 1));

  auto app = std::make_unique<HVFapp>();
  app->AddFrameworkMessages();
  const int code = 7000;
  app->AddMessage(code, numbers[0] & 1 ? numbers[0] : 0, entry.c_str(), numbers[3] >> 8);
  HVFmessage record;
  record.code = code;
  record.number1 = numbers[0];
  record.number2 = numbers[1];
  record.number3 = numbers[2];
  record.text = raised;
  // Device messages name their unit and axis; those names come with the raised record.
  if (numbers[3] & 16) record.unitName = raised.c_str();
  if (numbers[3] & 32) record.axisName = entry.c_str();
  for (bool placeholders : {false, true}) {
    std::unique_ptr<HVFmessage> m(app->ExpandMessage(record, placeholders));
    std::wstring wide;
    app->Translate(m->text.c_str(), wide);
  }
  // A framework message with the raised text, as a disk or printer message comes.
  record.code = 900 + (numbers[3] & 7);
  std::unique_ptr<HVFmessage> m(app->ExpandMessage(record, false));
  app->TranslateUtf8(m->text.c_str());
  return 0;
}
