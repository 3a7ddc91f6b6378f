/*
 * Implements the value side of the parameter store: building and registering parameters, lookups,
 * option lists and ranges, conversion between the stored value and the bound variable, and the
 * edit protocol. Each constructor fills the fields first (numbers through InitNumeric) and calls
 * Register last, which files the parameter under the registry mutex in the id table or the no-id
 * list. A numeric value lives in value_ as a relaxed atomic double, a text in text_. Apply copies
 * the value into the bound variable and, for a named parameter that is not held and not being
 * loaded, counts a change for its file and signals the save event. BeginEdit copies value and text
 * into the backup fields; until CancelEdit or EndEdit, Value, GetText and FormatFileText read from
 * those copies.
 */
#include "framework/core/HVFparm.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "framework/core/HVFlog.h"
#include "framework/core/HVFparmRegistry.h"

using hvfparm::CopyBounded;
using hvfparm::Reg;

namespace {

// Register puts only ids 1 .. kMaxId - 1 in the table; any other nonzero id is logged and reset to
// 0.
constexpr int kMaxId = 1 << 20;          // ids are widget numbers; anything larger is a slip
// OptionCount stops at this many entries even when no null entry has been reached.
constexpr int kMaxOptions = 4096;

// A double converted to an integer type: truncation toward zero, through a 64-bit integer,
// with non-finite and huge values clamped instead of being undefined.
int64_t ToInt64(double v) {
  // NaN and infinities become 0. Values past about 9.2e18 are clamped, because converting a double
  // outside the int64_t range is undefined; for example, 1e19 gives INT64_MAX.
  if (!std::isfinite(v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

template <typename T>
T ToVar(double v) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(v);
  } else {
    // The narrowing from int64_t wraps for unsigned targets: 300.7 truncates to 300 and stores 44
    // in an unsigned char, and -1.5 stores 255.
    return static_cast<T>(ToInt64(v));
  }
}

// The file form of a number: integers in full (also beyond 32 bits), reals with six
// decimals as "%lf" writes them, but never in the process locale's decimal comma. A real
// too long for that (beyond 1e56) is written in exponent form, which reads back exactly
// and keeps the line within what Load reads.
void FormatNumber(bool integer, double v, char* out, size_t size) {
  // One byte is kept free for the terminator written after the digits.
  char* end = out + size - 1;
  std::to_chars_result r = integer ? std::to_chars(out, end, static_cast<long long>(ToInt64(v)))
                                   : std::to_chars(out, end, v, std::chars_format::fixed, 6);
  // For example, 1e60 with six fixed decimals does not fit, so the shortest round-trip form
  // "1e+60" is written instead; if that also fails, the output is left empty.
  if (r.ec != std::errc()) r = std::to_chars(out, end, v);  // too long for the buffer
  *(r.ec == std::errc() ? r.ptr : out) = 0;
}

void CheckLate(const char* name) {
  // Only named parameters are checked. A null or empty name may be created at any time.
  if (name && name[0] && Reg().loaded.load(std::memory_order_acquire))
    throw std::logic_error("Cannot create new named parms after 'Load()'");
}

}  // namespace

// --- construction ---

HVFparm::HVFparm(DummyTag) {
  // The dummy is a nameless double with no variable and id 0. It never calls Register, and the
  // destructor skips it.
  type_ = TYPE_DOUBLE;
  numericEntry_ = 1;
  CopyBounded(format_, "%.0lf", sizeof(format_));
}

void HVFparm::InitNumeric(const char* name, double min, double def, double max, void* var, uint8_t type, int id,
                          const char* format) {
  CopyBounded(name_, name, sizeof(name_));
  id_ = id;
  numericEntry_ = 1;
  maxEntryLength_ = kNumericEntryLength;
  min_ = min;
  max_ = max;
  default_ = def;
  value_.store(def, std::memory_order_relaxed);
  backup_ = def;
  type_ = type;
  CopyBounded(format_, format ? format : "%.0lf", sizeof(format_));
  var_ = var;
  // UpdateRefused reads type_, min_ and max_, so it must run after they are set. PushToVariable
  // then gives the variable the default at once.
  UpdateRefused();
  PushToVariable();
}

// CheckLate runs before any field is touched, so a throw leaves nothing registered. Register runs
// last, so lookups never find a half-built parameter.
#define HVFPARM_NUMERIC_CTOR(CType, Code)                                                             \
  HVFparm::HVFparm(const char* name, double min, double def, double max, CType* var, int id,          \
                   const char* format) {                                                              \
    CheckLate(name);                                                                                  \
    InitNumeric(name, min, def, max, var, Code, id, format);                                          \
    Register();                                                                                       \
  }

HVFPARM_NUMERIC_CTOR(signed char, TYPE_INT8)
HVFPARM_NUMERIC_CTOR(unsigned char, TYPE_UINT8)
HVFPARM_NUMERIC_CTOR(short, TYPE_INT16)
HVFPARM_NUMERIC_CTOR(unsigned short, TYPE_UINT16)
HVFPARM_NUMERIC_CTOR(int, TYPE_INT32)
HVFPARM_NUMERIC_CTOR(unsigned int, TYPE_UINT32)
HVFPARM_NUMERIC_CTOR(float, TYPE_FLOAT)
HVFPARM_NUMERIC_CTOR(double, TYPE_DOUBLE)
#undef HVFPARM_NUMERIC_CTOR

HVFparm::HVFparm(const char* name, double min, double def, double max, unsigned char* var, int id,
                 const char* const* options, const char* format) {
  CheckLate(name);
  InitNumeric(name, min, def, max, var, TYPE_UINT8, id, format);
  // The list pointer is kept, not copied; the caller owns it.
  options_ = options;
  // The list may come later (SetOptions) when the owner builds it at run time.
  if (max <= min) {
    rangeFromOptions_ = true;
    // With {"a","b","c",null} the range becomes 0..2. A null list gives 0..0, which means no
    // limits until SetOptions supplies one.
    RangeFromOptions();
  }
  Register();
}

HVFparm::HVFparm(const char* name, const char* defaultText, char* var, int id, const char* format,
                 const char* refused) {
  CheckLate(name);
  CopyBounded(name_, name, sizeof(name_));
  id_ = id;
  type_ = TYPE_TEXT;
  numericEntry_ = 0;
  maxEntryLength_ = kTextEntryLength;
  CopyBounded(format_, format ? format : "%s", sizeof(format_));
  // customRefused_ both keeps this set through UpdateRefused and makes CopyText drop these
  // characters.
  if (refused) {
    customRefused_ = true;
    CopyBounded(refused_, refused, sizeof(refused_));
  }
  CopyBounded(defaultText_, defaultText, sizeof(defaultText_));
  memcpy(text_, defaultText_, sizeof(text_));
  memcpy(backupText_, defaultText_, sizeof(backupText_));
  var_ = var;
  PushToVariable();
  Register();
}

void HVFparm::Register() {
  HVFparmRegistry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (id_ > 0 && id_ < kMaxId) {
    // The table grows with kSpareIds slack: id 5 on an empty table makes it 22 slots long.
    if (static_cast<size_t>(id_) >= r.ids.size()) r.ids.resize(static_cast<size_t>(id_) + 1 + kSpareIds, nullptr);
    // On a duplicate id the later parameter takes the slot, and the earlier one is no longer
    // reachable by id.
    if (r.ids[id_] && r.ids[id_] != this)
      theLog().Write(r.Channel(), "parameter id %d registered twice ('%s', '%s')", id_, r.ids[id_]->name_, name_);
    r.ids[id_] = this;
  } else {
    if (id_ != 0) {
      theLog().Write(r.Channel(), "parameter '%s': id %d out of range, kept without id", name_, id_);
      id_ = 0;
    }
    // Only parameters without a valid id go into this list.
    r.list.push_back(this);
  }
}

HVFparm::~HVFparm() {
  HVFparmRegistry& r = Reg();
  // The dummy is a member of the registry and was never registered.
  if (this == &r.dummy) return;
  std::lock_guard<std::mutex> lock(r.mutex);
  if (id_ > 0 && static_cast<size_t>(id_) < r.ids.size() && r.ids[id_] == this) r.ids[id_] = nullptr;
  auto l = std::find(r.list.begin(), r.list.end(), this);
  if (l != r.list.end()) r.list.erase(l);
  // Removing from the name index shifts every later position, so the file ranges are fixed up. For
  // example, A{first 0, count 3} and B{first 3, count 2} with at = 1 become A count 2 and B first
  // 2.
  auto n = std::find(r.index.begin(), r.index.end(), this);
  if (n != r.index.end()) {
    int at = static_cast<int>(n - r.index.begin());
    r.index.erase(n);
    for (auto& f : r.files) {
      if (at >= f.first && at < f.first + f.count) f.count--;
      else if (f.first > at) f.first--;
    }
  }
}

// --- lookups ---

HVFparm* HVFparm::ById(int id) {
  HVFparmRegistry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  // An id of 0, or one that is out of range or unknown, yields the dummy, so callers never see
  // null.
  if (id > 0 && static_cast<size_t>(id) < r.ids.size() && r.ids[id]) return r.ids[id];
  return &r.dummy;
}

HVFparm* HVFparm::ByName(const char* name) {
  HVFparmRegistry& r = Reg();
  if (!name) return &r.dummy;
  std::lock_guard<std::mutex> lock(r.mutex);
  // The binary search needs the index sorted by CompareNames. Before Load the index is empty, so
  // every name yields the dummy.
  HVFparm* p = r.FindLocked(name);
  return p ? p : &r.dummy;
}

bool HVFparm::IsDummy() const { return this == &Reg().dummy; }

int HVFparm::NamedCount() {
  HVFparmRegistry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  return static_cast<int>(r.index.size());
}

HVFparm* HVFparm::NamedAt(int i) {
  HVFparmRegistry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (i >= 0 && static_cast<size_t>(i) < r.index.size()) return r.index[i];
  return &r.dummy;
}

// --- options and range ---

int HVFparm::OptionCount() const {
  if (!options_) return 0;
  int n = 0;
  while (n < kMaxOptions && options_[n]) n++;
  return n;
}

const char* HVFparm::OptionText(int index) const {
  // Each call counts the list again, so the cost is linear in the number of options.
  if (index < 0 || index >= OptionCount()) return nullptr;
  return options_[index];
}

void HVFparm::RangeFromOptions() {
  int n = OptionCount();
  min_ = 0;
  // An empty list gives 0..0, which HasLimits treats as no limits.
  max_ = n > 0 ? n - 1 : 0;
  UpdateRefused();
}

void HVFparm::SetRange(double min, double max) {
  min_ = min;
  max_ = max;
  // An explicit range stops later SetOptions calls from replacing it.
  rangeFromOptions_ = false;
  UpdateRefused();
}

void HVFparm::SetOptions(const char* const* options) {
  options_ = options;
  if (rangeFromOptions_) RangeFromOptions();
}

void HVFparm::SetFormat(const char* format) {
  CopyBounded(format_, format ? format : (type_ == TYPE_TEXT ? "%s" : "%.0lf"), sizeof(format_));
}

void HVFparm::UpdateRefused() {
  if (type_ == TYPE_TEXT) {
    if (!customRefused_) refused_[0] = 0;
    return;
  }
  // min == max (no limits) fails max_ > min_, so signs stay allowed. Integer kinds always refuse
  // '.': 0..100 gives ".+-" and -5..5 gives ".". Real kinds refuse only the signs, and only for a
  // non-negative range.
  bool nonNegative = min_ >= 0 && max_ > min_;
  if (type_ <= TYPE_UINT32) CopyBounded(refused_, nonNegative ? ".+-" : ".", sizeof(refused_));
  else CopyBounded(refused_, nonNegative ? "+-" : "", sizeof(refused_));
}

bool HVFparm::IsRefusedChar(char c) const {
  // NUL is always refused. A numeric entry then accepts only kNumericChars before the refused set
  // is checked.
  if (c == 0) return true;
  if (numericEntry_ && !strchr(kNumericChars, c)) return true;
  return strchr(refused_, c) != nullptr;
}

// --- the bound variable ---

namespace {
// The save thread compares bound variables while the program's threads set them, so the
// framework reads and writes a numeric variable as a whole (relaxed atomic access).
template <class T>
T LoadVar(const void* var) {
  // const_cast is needed only because atomic_ref takes a non-const reference; the load does not
  // write.
  return std::atomic_ref<T>(*static_cast<T*>(const_cast<void*>(var))).load(std::memory_order_relaxed);
}
template <class T>
void StoreVar(void* var, T v) {
  std::atomic_ref<T>(*static_cast<T*>(var)).store(v, std::memory_order_relaxed);
}
}  // namespace

void HVFparm::PushToVariable() {
  if (!var_) return;
  double v = value_.load(std::memory_order_relaxed);
  switch (type_) {
    case TYPE_INT8: StoreVar<signed char>(var_, ToVar<signed char>(v)); break;
    case TYPE_UINT8: StoreVar<unsigned char>(var_, ToVar<unsigned char>(v)); break;
    case TYPE_INT16: StoreVar<short>(var_, ToVar<short>(v)); break;
    case TYPE_UINT16: StoreVar<unsigned short>(var_, ToVar<unsigned short>(v)); break;
    case TYPE_INT32: StoreVar<int>(var_, ToVar<int>(v)); break;
    case TYPE_UINT32: StoreVar<unsigned int>(var_, ToVar<unsigned int>(v)); break;
    case TYPE_FLOAT: StoreVar<float>(var_, ToVar<float>(v)); break;
    case TYPE_DOUBLE: StoreVar<double>(var_, v); break;
    // All kTextSize bytes are copied, so a text variable must hold that many.
    case TYPE_TEXT: memcpy(var_, text_, kTextSize); break;
  }
}

void HVFparm::TakeFromVariable() {
  if (!var_) return;
  if (type_ == TYPE_TEXT) {
    // A text is taken over as it is, with no change test and no sign marker.
    CopyBounded(text_, static_cast<const char*>(var_), sizeof(text_));
    return;
  }
  double v = 0;
  switch (type_) {
    case TYPE_INT8: v = LoadVar<signed char>(var_); break;
    case TYPE_UINT8: v = LoadVar<unsigned char>(var_); break;
    case TYPE_INT16: v = LoadVar<short>(var_); break;
    case TYPE_UINT16: v = LoadVar<unsigned short>(var_); break;
    case TYPE_INT32: v = LoadVar<int>(var_); break;
    case TYPE_UINT32: v = LoadVar<unsigned int>(var_); break;
    case TYPE_FLOAT: v = LoadVar<float>(var_); break;
    case TYPE_DOUBLE: v = LoadVar<double>(var_); break;
  }
  // The sign marker of a bare "-" or "+" entry lasts until the program changes the value.
  if (VariableDiffers()) sign_ = 0;
  // Stored after the comparison above, which still needs the old value_.
  value_.store(v, std::memory_order_relaxed);
}

// Compared in the variable's own type, so a value the variable cannot represent exactly
// does not count as a change on every scan.
bool HVFparm::VariableDiffers() const {
  if (!var_) return false;
  double v = value_.load(std::memory_order_relaxed);
  switch (type_) {
    case TYPE_INT8: return LoadVar<signed char>(var_) != ToVar<signed char>(v);
    case TYPE_UINT8: return LoadVar<unsigned char>(var_) != ToVar<unsigned char>(v);
    case TYPE_INT16: return LoadVar<short>(var_) != ToVar<short>(v);
    case TYPE_UINT16: return LoadVar<unsigned short>(var_) != ToVar<unsigned short>(v);
    case TYPE_INT32: return LoadVar<int>(var_) != ToVar<int>(v);
    case TYPE_UINT32: return LoadVar<unsigned int>(var_) != ToVar<unsigned int>(v);
    case TYPE_FLOAT: return LoadVar<float>(var_) != ToVar<float>(v);
    case TYPE_DOUBLE: return LoadVar<double>(var_) != v;
    // Only the first 63 bytes count, as a text value is never longer.
    case TYPE_TEXT: return strncmp(static_cast<const char*>(var_), text_, kTextSize - 1) != 0;
  }
  return false;
}

// --- values ---

double HVFparm::Value() const {
  // Readers see the pre-edit value until the edit ends.
  return held() ? backup_ : value_.load(std::memory_order_relaxed);
}

void HVFparm::Apply() {
  bool isHeld = held();
  if (!isHeld) PushToVariable();
  HVFparmRegistry& r = Reg();
  // While held, the change is counted at EndEdit. During loading, values read from the files are
  // not counted as changes, and a nameless parameter is never saved.
  if (isHeld || r.loading.load(std::memory_order_acquire) || !HasName()) return;
  std::lock_guard<std::mutex> lock(r.mutex);
  // fileIndex_ stays -1 until Load assigns a file, so nothing is counted before that.
  if (fileIndex_ < 0 || static_cast<size_t>(fileIndex_) >= r.files.size()) return;
  r.files[fileIndex_].modified++;
  r.event->Set();
}

bool HVFparm::Set(int value) { return Set(static_cast<double>(value)); }

bool HVFparm::Set(double value) {
  value_.store(value, std::memory_order_relaxed);
  // No range check, and any bare-sign marker is dropped.
  sign_ = 0;
  Apply();
  return true;
}

void HVFparm::ResetToDefault() {
  value_.store(default_, std::memory_order_relaxed);
  // A numeric kind clears text_ so that an option text chosen earlier does not linger.
  if (type_ == TYPE_TEXT) memcpy(text_, defaultText_, sizeof(text_));
  else text_[0] = 0;
  sign_ = 0;
  Apply();
}

// A text value is one line of at most 63 characters; with a refused set, refused
// characters are left out.
void HVFparm::CopyText(char* dst, const char* src) const {
  int n = 0;
  // Refused characters that are skipped do not count toward the 63. Reading stops at a line break,
  // so "ab\ncd" gives "ab".
  for (const char* s = src; *s && n < kTextEntryLength; s++) {
    if (*s == '\r' || *s == '\n') break;
    if (customRefused_ && IsRefusedChar(*s)) continue;
    dst[n++] = *s;
  }
  dst[n] = 0;
}

bool HVFparm::SetText(const char* text) {
  if (!text) text = "";
  // The text is first matched exactly against the options. With {"low","high"}, "high" stores 1;
  // "1" matches nothing, leaves text_ empty and falls through to the parse below.
  if (options_) {
    text_[0] = 0;
    value_.store(-1, std::memory_order_relaxed);
    int n = OptionCount();
    for (int i = 0; i < n; i++) {
      if (strcmp(options_[i], text) == 0) {
        CopyBounded(text_, text, sizeof(text_));
        value_.store(i, std::memory_order_relaxed);
        sign_ = 0;
        Apply();
        return true;
      }
    }
  }
  if (type_ == TYPE_TEXT) {
    CopyText(text_, text);
    Apply();
    return true;
  }

  double v = 0;
  int8_t sign = 0;
  // Only the exact lowercase words are recognised.
  if (strcmp(text, "off") == 0) {
    v = 0;
  } else if (strcmp(text, "on") == 0) {
    v = 1;
  } else {
    // Read independently of the process locale, as the files are written.
    const char* p = text;
    while (*p == ' ' || *p == '\t') p++;
    const char* start = p;
    // from_chars rejects a leading '+', so it is skipped here. "+-" keeps its '+', which makes the
    // parse fail.
    if (*p == '+' && p[1] != '-') p++;
    const char* end = text + strlen(text);
    auto [ptr, ec] = std::from_chars(p, end, v);
    // A number too large for a double is rejected before anything is stored.
    if (ec == std::errc::result_out_of_range) return false;
    // A failed parse, or "inf"/"nan", stores 0. A leading bare sign is remembered: "-" later shows
    // as "-0", while "abc" gives plain 0. Trailing text after a number is ignored: "12abc" reads
    // as 12.
    if (ec != std::errc() || !std::isfinite(v)) {
      v = 0;
      sign = *start == '-' ? -1 : *start == '+' ? 1 : 0;
    }
  }
  value_.store(v, std::memory_order_relaxed);
  sign_ = sign;
  // Out of range, for example "12" with limits 0..10: the value is stored but not applied, so the
  // variable and the file keep theirs.
  if (min_ != max_ && (v < min_ || v > max_)) return false;
  Apply();
  return true;
}

void HVFparm::FormatFileText(char* out, size_t size) const {
  bool isHeld = held();
  if (type_ == TYPE_TEXT) {
    // While held, the file gets the text from before the edit.
    CopyBounded(out, isHeld ? backupText_ : text_, size);
    return;
  }
  double v = isHeld ? backup_ : value_.load(std::memory_order_relaxed);
  // Integer kinds are written in full, real kinds with six decimals.
  FormatNumber(type_ <= TYPE_UINT32, v, out, size);
}

const char* HVFparm::GetText(bool display) {
  if (type_ == TYPE_TEXT) {
    // format_ must take exactly one string conversion.
    if (display) snprintf(textBuffer_, sizeof(textBuffer_), format_, text_);
    else CopyBounded(textBuffer_, text_, sizeof(textBuffer_));
    return textBuffer_;
  }
  // While an edit is held the variable still has the old value; taking it would undo
  // the entry.
  if (!held()) TakeFromVariable();
  if (!display) {
    double v = value_.load(std::memory_order_relaxed);
    FormatNumber(type_ <= TYPE_UINT32, v, textBuffer_, sizeof(textBuffer_));
    return textBuffer_;
  }
  double v = value_.load(std::memory_order_relaxed);
  // Only a non-negative whole value selects an option. The -1 left by an unmatched option text
  // falls through to the numeric format.
  if (options_ && v >= 0 && v == std::floor(v)) {
    const char* option = OptionText(static_cast<int>(v));
    if (option) {
      CopyBounded(textBuffer_, option, sizeof(textBuffer_));
      return textBuffer_;
    }
  }
  if (sign_ != 0) {
    CopyBounded(textBuffer_, sign_ < 0 ? "-0" : "+0", sizeof(textBuffer_));
    return textBuffer_;
  }
  // format_ must take exactly one double conversion.
  snprintf(textBuffer_, sizeof(textBuffer_), format_, v);
  return textBuffer_;
}

// --- edit protocol ---

const char* HVFparm::BeginEdit() {
  // The variable is the program's truth: take it first, so the value kept for readers
  // and for a cancel is what the program last saw.
  TakeFromVariable();
  // The backups are written before the release store of hold_, so a reader that sees held()
  // through its acquire load also sees them.
  backup_ = value_.load(std::memory_order_relaxed);
  memcpy(backupText_, text_, sizeof(backupText_));
  hold_.store(1, std::memory_order_release);
  // A numeric entry starts from an empty line.
  return type_ == TYPE_TEXT ? text_ : "";
}

void HVFparm::CancelEdit() {
  // No Apply is needed, since Apply changes neither the variable nor the file count while held.
  value_.store(backup_, std::memory_order_relaxed);
  memcpy(text_, backupText_, sizeof(text_));
  sign_ = 0;
  hold_.store(0, std::memory_order_release);
}

void HVFparm::EndEdit() {
  // The hold must be released first; otherwise Apply would skip the variable and the file count.
  hold_.store(0, std::memory_order_release);
  Apply();
}
