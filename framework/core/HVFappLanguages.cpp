// Languages: the table of "Languages.csv", translation of "<keys>", and time texts.
//
// 8-bit texts of the program are UTF-8 where they are valid UTF-8; any other byte is taken
// as a Latin-1 character. Translations come out as UTF-8 (for pango) or as wide text.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "framework/core/HVFapp.h"
#include "framework/core/HVFlog.h"
#include "framework/platform/Time.h"

namespace {

// Longer lines are cut to 1023 bytes before parsing. At most 255 columns are kept, so the count
// fits the 8-bit columns_ set at the end of LoadLanguages.
constexpr size_t kMaxLine = 1023;
constexpr size_t kMaxColumns = 255;

// Length of the valid UTF-8 sequence at s[0..n), 0 when there is none.
size_t Utf8SequenceLength(const unsigned char* s, size_t n) {
  // Needs n >= 1. Cut sequences, stray continuation bytes, overlong forms (below min), values past
  // 0x10FFFF and surrogates give 0. For example, C3 A9 gives 2, while C0 80 decodes to 0, below
  // 0x80, and gives 0.
  unsigned char c = s[0];
  size_t len;
  uint32_t min;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) len = 2, min = 0x80;
  else if ((c & 0xF0) == 0xE0) len = 3, min = 0x800;
  else if ((c & 0xF8) == 0xF0) len = 4, min = 0x10000;
  else return 0;
  if (len > n) return 0;
  // 0x7F >> len keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  uint32_t cp = c & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Appends 8-bit text as UTF-8.
void AppendNarrow(std::string& out, const char* s, size_t n) {
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  for (size_t i = 0; i < n;) {
    // Valid sequences are copied as they are. Any other byte is taken as Latin-1 and written as
    // two bytes, so a lone 0xE9 becomes C3 A9 and the result is always valid UTF-8.
    size_t len = Utf8SequenceLength(u + i, n - i);
    if (len) {
      out.append(s + i, len);
      i += len;
    } else {
      out += static_cast<char>(0xC0 | (u[i] >> 6));
      out += static_cast<char>(0x80 | (u[i] & 0x3F));
      ++i;
    }
  }
}

// Decodes UTF-8 (valid by construction) into wide characters.
std::wstring Utf8ToWide(const std::string& s) {
  std::wstring w;
  w.reserve(s.size());
  const auto* u = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    size_t len = Utf8SequenceLength(u + i, s.size() - i);
    // Not reached for text built by AppendNarrow; a stray byte would keep its own value as one
    // wide character.
    if (len == 0) {
      w += static_cast<wchar_t>(u[i++]);
      continue;
    }
    uint32_t cp = len == 1 ? u[i] : (u[i] & (0x7F >> len));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (u[i + k] & 0x3F);
    w += static_cast<wchar_t>(cp);
    i += len;
  }
  return w;
}

// Every separator ends a field, so empty fields are kept: "a,;b" gives "a", "", "b", and an empty
// line gives one empty field.
std::vector<std::string> Split(const std::string& line, const char* separators) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = line.find_first_of(separators, start);
    out.push_back(line.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

std::string CleanText(const std::string& raw) {
  std::string s;
  AppendNarrow(s, raw.data(), raw.size());
  return s;
}

}  // namespace

// The first line names the columns (column 0 is the key column) and the second holds their display
// names. Every later line is a key followed by one text per further column. The table is cleared
// first, so a file that cannot be opened leaves no texts and no columns.
bool HVFapp::LoadLanguages(const char* path) {
  languages_.clear();
  columns_ = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    theLog().Write(0, "Can't open %s", path);
    return false;
  }
  std::vector<std::string> names, display;
  std::vector<LanguageRow> rows;
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    // Only the first line may start with this three-byte prefix; it is dropped before the column
    // names are split.
    if (n == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (n == 0) {
      names = Split(line, ",;");
      if (names.size() > kMaxColumns) names.resize(kMaxColumns);
      for (auto& s : names) s = CleanText(s);
      continue;
    }
    if (n == 1) {
      display = Split(line, ",;");
      for (auto& s : display) s = CleanText(s);
      continue;
    }
    // The key ends at the first ',' or ';', but the texts after it are split on ',' alone, so a
    // ';' inside a text is kept.
    size_t keyEnd = line.find_first_of(",;");
    std::string key = line.substr(0, keyEnd);
    // Everything from '#' on is cut from the key, so a line whose key starts with '#', or is
    // empty, is skipped.
    if (size_t hash = key.find('#'); hash != std::string::npos) key.resize(hash);
    if (key.empty()) continue;
    key = CleanText(key);
    std::vector<std::string> fields;
    if (keyEnd != std::string::npos) fields = Split(line.substr(keyEnd + 1), ",");
    LanguageRow row;
    row.key = key;
    row.texts.resize(names.size());
    for (size_t c = 0; c < names.size(); ++c) {
      // Column 0 holds the key itself and column c takes field c-1; a missing or empty field falls
      // back to the key. With columns "key,en,de", both "Yes,Yes,Ja" and "Yes,,Ja" give "Yes",
      // "Yes", "Ja". Then '|' becomes a line break.
      std::string t = c == 0 ? key : (c - 1 < fields.size() ? CleanText(fields[c - 1]) : std::string());
      if (t.empty()) t = key;
      std::replace(t.begin(), t.end(), '|', '\n');
      row.texts[c] = t;
    }
    rows.push_back(std::move(row));
  }
  columns_ = static_cast<uint8_t>(names.size());
  // The column names are keys too (the language choice shows them).
  for (size_t c = 0; c < names.size(); ++c) {
    LanguageRow row;
    row.key = names[c];
    // A column-name row shows the same text in every language: the display name, followed by " - "
    // and the name except in column 0, so "Deutsch" for "de" gives "Deutsch - de".
    std::string text = c < display.size() ? display[c] : names[c];
    if (c > 0) text += " - " + names[c];
    row.texts.assign(names.size(), text);
    languages_.push_back(std::move(row));
  }
  for (auto& r : rows) languages_.push_back(std::move(r));
  // FindRow's binary search needs this order. The sort is stable, so column-name rows stay ahead
  // of file rows and file rows stay in file order; lower_bound returns the first of equal keys, so
  // that row wins.
  std::stable_sort(languages_.begin(), languages_.end(),
                   [](const LanguageRow& a, const LanguageRow& b) { return a.key < b.key; });
  theLog().Write(0, "Languages: %d columns, %d texts", static_cast<int>(columns_), static_cast<int>(rows.size()));
  return true;
}

const HVFapp::LanguageRow* HVFapp::FindRow(const std::string& key) const {
  auto it = std::lower_bound(languages_.begin(), languages_.end(), key,
                             [](const LanguageRow& r, const std::string& k) { return r.key < k; });
  if (it == languages_.end() || it->key != key) return nullptr;
  return &*it;
}

// Each "<key>" is replaced by its text in column language_, so "a <Yes>!" gives "a ", the row's
// text and "!". The result is kCheckNoKeys without '<', kCheckMissing when a '<' has no '>' or a
// key has no row or text, otherwise kCheckAllFound.
int HVFapp::TranslateTo(const char* text, std::string& out) const {
  out.clear();
  if (!text) text = "";
  const size_t n = std::strlen(text);
  const char* lt = std::strchr(text, '<');
  if (!lt) {
    AppendNarrow(out, text, n);
    return kCheckNoKeys;
  }
  // A '<' without a closing '>' leaves the whole text as it is.
  for (const char* p = lt; p; p = std::strchr(p + 1, '<')) {
    const char* gt = std::strchr(p + 1, '>');
    if (!gt) {
      AppendNarrow(out, text, n);
      return kCheckMissing;
    }
    p = gt;
  }
  // The pass above made sure every '<' has a later '>', so close below is never null.
  int check = kCheckAllFound;
  const char* p = text;
  while (const char* open = std::strchr(p, '<')) {
    const char* close = std::strchr(open + 1, '>');
    AppendNarrow(out, p, open - p);
    std::string key(open + 1, close - open - 1);
    const LanguageRow* row = FindRow(key);
    if (row && language_ < row->texts.size()) {
      out += row->texts[language_];
    } else {
      // An unknown key is shown without its brackets, with '|' turned into line breaks as in the
      // table texts.
      std::string k;
      AppendNarrow(k, key.data(), key.size());
      std::replace(k.begin(), k.end(), '|', '\n');
      out += k;
      check = kCheckMissing;
    }
    p = close + 1;
  }
  AppendNarrow(out, p, std::strlen(p));
  return check;
}

// The check result is passed on only when checkLocalization is set; otherwise 0.
int HVFapp::Translate(const char* text, std::wstring& out) const {
  std::string utf8;
  int check = TranslateTo(text, utf8);
  out = Utf8ToWide(utf8);
  return checkLocalization ? check : 0;
}

std::string HVFapp::TranslateUtf8(const char* text) const {
  std::string utf8;
  TranslateTo(text, utf8);
  return utf8;
}

// Flag 0x08 gives a duration and ignores the other flags. Otherwise the parts are appended in this
// order: 0x01 short date, 0x20 long date, 0x02 time, 0x04 milliseconds, 0x10 compact date, 0x40
// hours and minutes.
const char* HVFapp::FormatTime(int flags, int64_t seconds, int milliseconds, bool utc) {
  // Results live in a ring of ten buffers shared by all threads; the index is taken
  // atomically so that concurrent callers never share a buffer among ten calls.
  static char buffers[kTimeBuffers][kTimeBufferSize];
  static std::atomic<unsigned> next{0};
  char* buf = buffers[next.fetch_add(1, std::memory_order_relaxed) % kTimeBuffers];
  buf[0] = 0;
  size_t used = 0;
  auto append = [&](const char* s) {
    size_t len = std::strlen(s);
    // A part that is too long is cut so the terminator still fits; once the buffer is full, later
    // parts add nothing.
    if (used + len >= static_cast<size_t>(kTimeBufferSize)) len = kTimeBufferSize - 1 - used;
    std::memcpy(buf + used, s, len);
    used += len;
    buf[used] = 0;
  };
  char part[48];
  if (flags & 0x08) {
    // Negative durations show as 0. 90061 seconds give "1:01:01:01"; 3661 give "1:01:01", since
    // the day field is left out at zero days.
    long long s = seconds < 0 ? 0 : seconds;
    long long days = s / 86400;
    int h = static_cast<int>(s / 3600 % 24), m = static_cast<int>(s / 60 % 60), sec = static_cast<int>(s % 60);
    if (days > 0) std::snprintf(part, sizeof part, "%lld:%02d:%02d:%02d", days, h, m, sec);
    else std::snprintf(part, sizeof part, "%d:%02d:%02d", h, m, sec);
    append(part);
    return buf;
  }
  std::tm tm{};
  // utc is forced on when IsEmbedded() is true.
  platform::BreakDown(seconds, utc || IsEmbedded(), tm);
  if (flags & 0x01) {
    // A zero time prints a zeroed date rather than the date of second 0.
    if (seconds == 0) append("00/00/00 ");
    else if (std::strftime(part, sizeof part, "%d/%m/%y ", &tm)) append(part);
  }
  if (flags & 0x20) {
    if (seconds == 0) append("00/00/0000 ");
    else if (std::strftime(part, sizeof part, "%d/%m/%Y ", &tm)) append(part);
  }
  if ((flags & 0x02) && std::strftime(part, sizeof part, "%H:%M:%S", &tm)) append(part);
  if (flags & 0x04) {
    std::snprintf(part, sizeof part, ".%03d", milliseconds);
    append(part);
  }
  if ((flags & 0x10) && std::strftime(part, sizeof part, "%y%m%d", &tm)) append(part);
  if ((flags & 0x40) && std::strftime(part, sizeof part, "%H:%M", &tm)) append(part);
  return buf;
}
