#pragma once
// The parameter store. Every setting is an HVFparm: a named, typed, range-checked value
// bound to an ordinary program variable, edited through one text interface (keyboard and
// edit dialogs) and saved by a background thread into "<file>.par", where <file> is the
// text of the parameter's name before its first '.'. Parameters without a name are working
// values reachable by id only and are never saved.
//
// Lifecycle: construct every named parameter (once, at start), then HVFparm::Load freezes
// the set of names, reads the files and starts the save thread. Parameters without a name
// may be constructed at any time (also on the stack, e.g. a dialog's temporary value).
//
// Threads: values are read and set from any thread without locks (single doubles and short
// texts, as the program's own variables are). The registry (id table, name index, file
// table) has a mutex of its own; no call holds it while touching the disk.
//
// Sections (sources): registration, lookups, values, bound variables, edit protocol  HVFparm.cpp
//                     the ".par" files: Load, SaveAll, the save thread, test hooks  HVFparmStore.cpp
//                     the registry both share (internal)                          HVFparmRegistry.h
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/platform/Sync.h"

class HVFparm {
 public:
  // Type codes.
  enum Type : uint8_t {
    TYPE_INT8 = 0,     // signed char
    TYPE_UINT8 = 1,    // unsigned char (also the enumeration form)
    TYPE_INT16 = 2,    // short
    TYPE_UINT16 = 3,   // unsigned short
    TYPE_INT32 = 4,    // int
    TYPE_UINT32 = 5,   // unsigned int
    TYPE_FLOAT = 6,    // float
    TYPE_DOUBLE = 7,   // double
    TYPE_TEXT = 8,     // char array of kTextSize bytes
  };

  static constexpr int kNameSize = 64;       // 63 characters and a terminator
  static constexpr int kTextSize = 64;       // text values and GetText results
  static constexpr int kFormatSize = 16;
  static constexpr int kRefusedSize = 96;
  static constexpr int kFileNameSize = 40;   // file part of the names plus ".par"
  static constexpr int kSpareIds = 16;       // the id table keeps this many free slots above the highest id
  static constexpr int kNumericEntryLength = 20;
  static constexpr int kTextEntryLength = 63;
  static constexpr uint32_t kSaveDelayMs = 1000;    // after a change is signalled
  static constexpr uint32_t kScanPeriodMs = 10000;  // scan for variables changed directly
  // Characters a numeric-entry parameter takes at all.
  static constexpr const char* kNumericChars = "0123456789+-.";

  // --- registration ---
  // Numeric forms: (name, min, default, max, variable or null, id, display format).
  // min == max means no limits. `name` may be "" (never saved). id 0 = no id.
  // The variable receives the default at once and every applied change afterwards. The
  // save thread reads a numeric variable as a whole (relaxed atomic), so a thread that sets
  // it directly while the thread runs does the same (std::atomic_ref).
  // Throws std::logic_error("Cannot create new named parms after 'Load()'") for a named
  // parameter constructed after the first Load.
  HVFparm(const char* name, double min, double def, double max, signed char* var, int id = 0,
          const char* format = "%.0lf");
  HVFparm(const char* name, double min, double def, double max, unsigned char* var, int id = 0,
          const char* format = "%.0lf");
  HVFparm(const char* name, double min, double def, double max, short* var, int id = 0,
          const char* format = "%.0lf");
  HVFparm(const char* name, double min, double def, double max, unsigned short* var, int id = 0,
          const char* format = "%.0lf");
  HVFparm(const char* name, double min, double def, double max, int* var, int id = 0,
          const char* format = "%.0lf");
  HVFparm(const char* name, double min, double def, double max, unsigned int* var, int id = 0,
          const char* format = "%.0lf");
  HVFparm(const char* name, double min, double def, double max, float* var, int id = 0,
          const char* format = "%.0lf");
  HVFparm(const char* name, double min, double def, double max, double* var, int id = 0,
          const char* format = "%.0lf");
  // Enumeration: the value is the index of the chosen text in `options` (a null-terminated
  // list the caller keeps alive; texts may be "<keys>"). When max <= min the range is taken
  // from the list (0 .. count - 1) and follows later SetOptions calls.
  HVFparm(const char* name, double min, double def, double max, unsigned char* var, int id,
          const char* const* options, const char* format = "%.0lf");
  // The same with the list still to come (SetOptions); spelt out so a literal nullptr
  // chooses this form.
  HVFparm(const char* name, double min, double def, double max, unsigned char* var, int id, std::nullptr_t,
          const char* format = "%.0lf")
      : HVFparm(name, min, def, max, var, id, static_cast<const char* const*>(nullptr), format) {}
  // Text: `var` (or null) must hold kTextSize bytes. `refused` lists characters the entry
  // refuses (null: none; the text is then cut at 63 characters).
  HVFparm(const char* name, const char* defaultText, char* var, int id = 0, const char* format = "%s",
          const char* refused = nullptr);

  // Leaves the registry (id table, list, name index). Named parameters normally live for
  // the whole process.
  ~HVFparm();
  HVFparm(const HVFparm&) = delete;
  HVFparm& operator=(const HVFparm&) = delete;

  // --- access ---
  // The parameter with that id, or the dummy parameter (never null) when there is none.
  static HVFparm* ById(int id);
  // The named parameter (exact, case-sensitive), or the dummy. Only after the first Load.
  static HVFparm* ByName(const char* name);
  // True for the dummy returned by failed lookups.
  bool IsDummy() const;

  // Current value; while an edit is held, the value before the edit began.
  double Value() const;
  // Stores the value without range check and applies it (variable, save). Always true.
  bool Set(int value);
  bool Set(double value);
  // Parses and checks `text` (option text, "on", "off" or a number; any text for the text
  // kind). False when refused (out of range): the parameter then holds the value, but the
  // variable and the file keep theirs.
  bool SetText(const char* text);
  // The value as text in this parameter's own buffer (valid until the next GetText on it).
  // display: option text, "-0"/"+0" after a bare sign, else the display format. Not display
  // (file form): the whole number for integer kinds, six decimals ("%lf") for reals, the
  // text for the text kind. Numbers first take in the variable unless an edit is held.
  const char* GetText(bool display = true);
  // Current = default, then apply.
  void ResetToDefault();
  // Changes the limits (min == max: none) and the characters refused for them. The value
  // is left as it is.
  void SetRange(double min, double max);
  // Replaces the option list (null: none). A range taken from the list follows it.
  void SetOptions(const char* const* options);
  // Replaces the display format (numeric kinds: one double conversion such as "%.2lf").
  void SetFormat(const char* format);

  // --- edit protocol (keyboard and edit dialogs) ---
  // Holds the parameter: the variable keeps its value, Value() returns the old value and
  // nothing is saved until EndEdit. Returns the current text (text kind) or "".
  const char* BeginEdit();
  // Releases and restores the value (and text) from before the edit.
  void CancelEdit();
  // Releases and applies the value entered.
  void EndEdit();
  // True when the entry refuses character `c`.
  bool IsRefusedChar(char c) const;

  // --- the store ---
  // Freezes the named set (first call), reads every ".par" file and starts the save
  // thread. False when a file could not be opened (its parameters keep their defaults and
  // the whole file is written at the next save).
  static bool Load();
  // Writes every file with a modified parameter; with `scan`, first takes in variables the
  // program changed directly. False when a file could not be written.
  static bool SaveAll(bool scan);
  static bool IsLoaded();   // the first Load has run
  static bool IsLoading();  // a Load is reading files

  // Folder of the ".par" files; "" (default) is the working directory.
  static void SetFolder(const std::string& folder);
  static std::string Folder();

  // Named parameters in name order (after the first Load).
  static int NamedCount();
  static HVFparm* NamedAt(int index);  // the dummy when out of range

  // --- test hooks ---
  // Forgets every parameter and file, stops the save thread and restores the defaults
  // (working-directory folder, 1 s / 10 s timing, save thread on). Parameters that still
  // exist are no longer registered and may be destroyed afterwards.
  static void Reset();
  // Delay after a signalled change and period of the scan (running thread included).
  static void SetSaveTiming(uint32_t delayMs, uint32_t periodMs);
  // Whether Load starts the save thread (default true); tests drive it with SaveThreadStep.
  static void EnableSaveThread(bool enable);
  // One turn of the save thread on the calling thread: wait for a change up to the scan
  // period; signalled: sleep the delay, then save; timed out: save with scan.
  static platform::WaitResult SaveThreadStep();
  // Number of modified parameters counted for the file of this parameter (0 for none).
  int PendingChanges() const;

  // --- accessors (UI, dialogs, web) ---
  const char* name() const { return name_; }
  bool HasName() const { return name_[0] != 0; }
  int id() const { return id_; }
  Type type() const { return static_cast<Type>(type_); }
  bool IsText() const { return type_ == TYPE_TEXT; }
  bool IsInteger() const { return type_ <= TYPE_UINT32; }
  const char* const* options() const { return options_; }
  int OptionCount() const;
  const char* OptionText(int index) const;  // null when out of range
  double min() const { return min_; }
  double max() const { return max_; }
  bool HasLimits() const { return min_ != max_; }
  double DefaultValue() const { return default_; }
  const char* DefaultText() const { return defaultText_; }
  const char* text() const { return text_; }  // current text (text kind, or the chosen option)
  const char* format() const { return format_; }
  const char* refused() const { return refused_; }
  bool NumericEntry() const { return numericEntry_ != 0; }
  int MaxEntryLength() const { return maxEntryLength_; }
  bool held() const { return hold_.load(std::memory_order_acquire) != 0; }
  int SignMarker() const { return sign_; }
  void* variable() const { return var_; }

  // --- a parameter acts as its number ---
  operator double() const { return Value(); }
  explicit operator bool() const { return Value() != 0; }
  HVFparm& operator=(int value) { Set(value); return *this; }
  HVFparm& operator=(double value) { Set(value); return *this; }

 private:
  struct DummyTag {};
  explicit HVFparm(DummyTag);
  void InitNumeric(const char* name, double min, double def, double max, void* var, uint8_t type, int id,
                   const char* format);
  void Register();
  void UpdateRefused();
  void RangeFromOptions();
  void Apply();
  void PushToVariable();
  void TakeFromVariable();
  bool VariableDiffers() const;
  void FormatFileText(char* out, size_t size) const;
  void CopyText(char* dst, const char* src) const;

  friend struct HVFparmRegistry;

  char name_[kNameSize] = {};
  const char* const* options_ = nullptr;
  int id_ = 0;
  std::atomic<uint8_t> hold_{0};
  uint8_t numericEntry_ = 0;
  int maxEntryLength_ = kNumericEntryLength;
  char defaultText_[kTextSize] = {};
  char text_[kTextSize] = {};
  char backupText_[kTextSize] = {};
  double min_ = 0, max_ = 0, default_ = 0;
  std::atomic<double> value_{0};
  double backup_ = 0;
  uint8_t type_ = TYPE_DOUBLE;
  int8_t sign_ = 0;
  char format_[kFormatSize] = {};
  char refused_[kRefusedSize] = {};
  char textBuffer_[kTextSize] = {};
  int fileIndex_ = -1;                // slot in the file table; -1: none (no name, or before Load)
  void* var_ = nullptr;
  bool customRefused_ = false;        // text kind: refused set given at registration
  bool rangeFromOptions_ = false;
};
