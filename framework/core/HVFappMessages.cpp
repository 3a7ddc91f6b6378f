// Message table: numbered operator messages, their lookup, expansion, raising and dump.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/core/HVFapp.h"
#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"

namespace {

// Output past 255 characters is cut, and a formatting error gives an empty string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return n < 0 ? std::string() : std::string(buf);
}

// Score of `entry` for `record` (how specifically it matches); -1 when it cannot apply.
int MatchScore(const HVFmessage& entry, const HVFmessage& record) {
  // A record unit of 0 or axis of -1 asks for nothing. Otherwise the entry must name the same unit
  // (+0x20) or -1, and the same axis (+0x10) or -2. A matching number1 adds 14, 12 or 8. For a
  // record with unit 3, axis 1 and number1 1, drive entry {512, 1} scores 14, while {512, 0}
  // scores 0.
  int score = 0;
  if (record.unit != 0) {
    if (entry.unit == record.unit) score = 0x20;
    else if (entry.unit != -1) return -1;
  }
  if (record.axis != -1) {
    if (entry.axis == record.axis) score += 0x10;
    else if (entry.axis != -2) return -1;
  }
  if (entry.number1 == record.number1) {
    if (entry.number2 == record.number2 && entry.number3 == record.number3) score += 14;
    else if (entry.number2 == record.number2) score += 12;
    else score += 8;
  }
  return score;
}

// Score of `entry` as the generic form of its code (the fewer numbers it names, the higher).
int GenericScore(const HVFmessage& entry) {
  // Only entries with number1 0 can be generic: 14 when no number is named, 12 when only number3
  // is, 8 when number2 is.
  if (entry.number1 != 0) return 0;
  if (entry.number2 == 0 && entry.number3 == 0) return 14;
  if (entry.number2 == 0) return 12;
  return 8;
}

}  // namespace

void HVFapp::AddMessage(int code, const char* text, int flags) { AddMessage(code, 0, 0, 0, text, flags); }
void HVFapp::AddMessage(int code, int n1, const char* text, int flags) { AddMessage(code, n1, 0, 0, text, flags); }
void HVFapp::AddMessage(int code, int n1, int n2, const char* text, int flags) {
  AddMessage(code, n1, n2, 0, text, flags);
}
// Plain messages get unit 0 and axis -1, so MatchScore lets them apply only to records that name
// no unit and no axis.
void HVFapp::AddMessage(int code, int n1, int n2, int n3, const char* text, int flags) {
  AddDeviceMessage(0, -1, code, n1, n2, n3, text, flags);
}

void HVFapp::AddDeviceMessage(int unit, int axis, int code, int n1, int n2, int n3, const char* text, int flags) {
  HVFmessage e;
  e.unit = unit;
  e.axis = axis;
  e.code = code;
  e.number1 = n1;
  e.number2 = n2;
  e.number3 = n3;
  e.text = text ? text : "";
  e.flags = flags;
  std::lock_guard<std::mutex> lk(messagesMutex_);
  // The table grows in steps of 20 entries.
  if (messages_.size() == messages_.capacity()) messages_.reserve(messages_.size() + 20);
  messages_.push_back(std::move(e));
}

int HVFapp::MessageCount() const {
  std::lock_guard<std::mutex> lk(messagesMutex_);
  return static_cast<int>(messages_.size());
}

// Returns a new record that the caller must delete. The first entry with the highest MatchScore
// above 0 wins. Failing that, the entry with the highest GenericScore is taken; it is chosen by
// its numbers alone, even where MatchScore ruled it out.
HVFmessage* HVFapp::ExpandMessage(const HVFmessage& record, bool placeholders) const {
  auto* out = new HVFmessage(record);
  const HVFmessage* entry = nullptr;
  HVFmessage found;
  {
    std::lock_guard<std::mutex> lk(messagesMutex_);
    const HVFmessage* best = nullptr;
    const HVFmessage* generic = nullptr;
    int bestScore = 0, genericScore = 0;
    for (const HVFmessage& e : messages_) {
      if (e.code != record.code) continue;
      int g = GenericScore(e);
      if (g > genericScore) {
        genericScore = g;
        generic = &e;
      }
      int s = MatchScore(e, record);
      if (s > bestScore) {
        bestScore = s;
        best = &e;
      }
    }
    if (!best) best = generic;
    if (best) {
      // Copied under the lock, since a later AddDeviceMessage may move the table's entries.
      found = *best;
      entry = &found;
    }
  }

  const bool hex = ((record.flags | (entry ? entry->flags : 0)) & HVF_MSG_HEX) != 0;
  // Code 512 with unit 3, axis 1 and number1 255 gives "#512,U3:1,255", or "#512,U3:1,0xFF" when
  // either flags hold HVF_MSG_HEX. Zero numbers are left out.
  std::string id = Printf("#%d", record.code);
  if (record.unit > 0) id += Printf(",U%d", record.unit);
  if (record.axis >= 0) id += Printf(":%d", record.axis);
  for (int n : {record.number1, record.number2, record.number3})
    if (n != 0) id += hex ? Printf(",0x%X", static_cast<unsigned>(n)) : Printf(",%d", n);
  out->identifier = id;

  // Names set on the raised record win over those of the entry.
  const char* unitName = record.unitName ? record.unitName : (entry ? entry->unitName : nullptr);
  const char* axisName = record.axisName ? record.axisName : (entry ? entry->axisName : nullptr);

  if (!entry) {
    // Without an entry the text comes from the names, code and numbers. For example, "<Drv
    // unit>|Error #512,1", then "|" and the raised text if there is one, with flags 0.
    std::string t;
    if (unitName && axisName) t = Printf("<%s:%s unit>|", unitName, axisName);
    else if (unitName) t = Printf("<%s unit>|", unitName);
    t += Printf("Error #%d", record.code);
    for (int n : {record.number1, record.number2, record.number3})
      if (n != 0) t += Printf(",%d", n);
    if (!record.text.empty()) t += "|" + record.text;
    out->text = t;
    out->flags = 0;
    return out;
  }

  // '$' sequences are replaced in the entry's text in one pass; what they insert (and the
  // raised text appended after it) is shown as written, never expanded again, so a raised
  // text that itself holds '$' cannot make the expansion loop.
  const std::string& tpl = entry->text;
  // The raised text is added at the end only when the template has no "$m" and placeholders are
  // off. So "$d|<Jog timeout>" raised with "x" ends in "<Jog timeout>x".
  const bool appendText = tpl.find("$m") == std::string::npos && !placeholders;
  const char* un = unitName ? unitName : (placeholders ? "[UnitName]" : "");
  const char* an = axisName ? axisName : (placeholders ? "[AxisName]" : "");
  std::string t;
  for (size_t i = 0; i < tpl.size(); ++i) {
    char c = tpl[i];
    if (c != '$') {
      t += c;
      continue;
    }
    // A '$' at the very end reads 0 and is dropped by the default case.
    char k = i + 1 < tpl.size() ? tpl[++i] : 0;
    switch (k) {
      case '1': t += Printf("%d", record.number1); break;
      case '2': t += Printf("%d", record.number2); break;
      case '3': t += Printf("%d", record.number3); break;
      case 'a':
        if (axisName) t += Printf("<%s axis>", axisName);
        else if (placeholders) t += "[Axis]";
        break;
      case 'c': t += Printf("%d", record.unit); break;
      case 'd':
        // With an axis name but no unit name, the unit part is empty, or "[UnitName]" with
        // placeholders.
        if (axisName) t += Printf("<%s:%s unit>", un, an);
        else if (unitName) t += Printf("<%s unit>", unitName);
        else if (placeholders) t += "[Unit:Axis]";
        break;
      case 'e':
      case 'i': t += id; break;
      case 'm': t += record.text; break;
      case 'u':
        if (unitName) t += Printf("<%s unit>", unitName);
        else if (placeholders) t += "[Unit]";
        break;
      default: break;  // unknown sequence: both characters go
    }
  }
  if (appendText) t += record.text;
  out->text = t;
  out->flags = entry->flags;
  return out;
}

// Only records that FilterMessage accepts go on. When PostToPanel fails, the message is logged and
// freed here.
void HVFapp::RaiseMessage(int code, int n1, int n2, int n3, const char* text) {
  HVFmessage r;
  r.code = code;
  r.number1 = n1;
  r.number2 = n2;
  r.number3 = n3;
  if (text) r.text = text;
  HVFmessage* m = ExpandMessage(r, false);
  if (!FilterMessage(*m)) {
    delete m;
    return;
  }
  // The panel takes the record over and frees it once shown.
  if (PostToPanel(HVF_WM_MESSAGE, HVF_MESSAGE_TAG, reinterpret_cast<intptr_t>(m))) return;
  theLog().Write(0, "Message %s: %s", m->identifier.c_str(), m->text.c_str());
  delete m;
}

void HVFapp::DumpErrors(const char* path) {
  std::vector<HVFmessage> sorted;
  {
    std::lock_guard<std::mutex> lk(messagesMutex_);
    // The copy is made under the lock, so ExpandMessage, which takes the same mutex, runs while it
    // is not held.
    sorted = messages_;
  }
  theLog().Write(0, "dump_errors(%d entries)", static_cast<int>(sorted.size()));
  // A sorted copy: the table's own order decides ties in lookups and stays as registered.
  std::stable_sort(sorted.begin(), sorted.end(), [](const HVFmessage& a, const HVFmessage& b) {
    if (a.code != b.code) return a.code < b.code;
    if (a.unit != b.unit) return a.unit < b.unit;
    if (a.number1 != b.number1) return a.number1 < b.number1;
    if (a.number2 != b.number2) return a.number2 < b.number2;
    return a.number3 < b.number3;
  });
  std::string text;
  // checkLocalization is held true during the dump and restored afterwards.
  bool check = checkLocalization;
  checkLocalization = true;
  for (const HVFmessage& e : sorted) {
    HVFmessage* m = ExpandMessage(e, true);
    text += m->identifier.c_str();  // "%-24s": padded on the right to 24 characters
    const size_t length = std::strlen(m->identifier.c_str());
    if (length < 24) text.append(24 - length, ' ');
    // The registered text is translated as registered, '$' sequences included.
    if (!e.text.empty()) text += TranslateUtf8(e.text.c_str());
    text += '\n';
    delete m;
  }
  checkLocalization = check;
  if (!platform::WriteFileAtomic(path, text.data(), text.size()))
    theLog().Write(0, "%s cannot be written", path);
}

// Writes to the relative path errors.txt, and only when theApp() returns an application.
void dump_errors() {
  if (HVFapp* app = theApp()) app->DumpErrors("errors.txt");
}

void HVFapp::AddFrameworkMessages() {
  // Each template here holds $m, so the raised text goes in its place and is not appended again.
  AddMessage(900, "$m", 32);
  AddMessage(901, "Shared Object Not Found!|$m", 32);
  AddMessage(902, "Shared Object Type Mismatch!|$m", 32);
  AddMessage(903, "Shared Object Bad Access!|$m", 32);
  AddMessage(904, "$m|Queue Overrun!", 32);
  AddMessage(905, "$m|Connection Lost!", 32);

  // Drive messages of the automation layer: any unit, any axis.
  struct Drive {
    int code, n1;
    const char* text;
    int flags;
  };
  static const Drive kDrive[] = {
      {501, 0, "$d|<Jog not started>", 0},
      {502, 0, "$d|<Home not started>", 0},
      {503, 0, "$d|<Move not started>", 0},
      {504, 0, "$d|<Jog timeout>", 0},
      {505, 0, "$d|<Home timeout>", 0},
      {506, 0, "$d|<Move timeout>", 0},
      {507, 0, "$d|<Following error>", 16},
      {508, 0, "$d|<Home not executed>", 16},
      {509, 0, "$d|<Requested position out of range>", 0},
      {510, 0, "$d|<Driver halted!>", 256},
      {511, 0, "$d|<Driver fault!>", 0},
      {512, 0, "$d|<Limit switch reached>", 0},
      {512, 1, "$d|<Min. limit switch reached>", 0},
      {512, 2, "$d|<Max. limit switch reached>", 0},
      {513, 1, "$d|<Min. software limit reached>", 0},
      {513, 2, "$d|<Max. software limit reached>", 0},
      {514, 0, "$d|<Invalid parameter>", 0},
      {515, 0, "$d|<STO activated while powered>", 0},
  };
  // Unit -1 and axis -2 are MatchScore's wildcards, so each drive entry applies to any unit and
  // axis. For code 512, an entry with number1 1 or 2 beats the number1 0 entry when the record
  // names that number.
  for (const Drive& d : kDrive) AddDeviceMessage(-1, -2, d.code, d.n1, 0, 0, d.text, d.flags);

  // Account messages.
  AddMessage(-1, "<Username already taken>", 32);
  AddMessage(-2, "<Duplicated password>", 32);
  AddMessage(-3, "<Password mismatch>", 32);
}
