/*
 * Keeps every constructed resource in a process-wide, lock-guarded table and builds each
 * resource's reply in a growable character buffer. Construction and destruction add and remove the
 * resource under the table's exclusive lock, while Registered hands readers a copy taken under a
 * shared lock. SetPath stores the pattern that Matches compares request paths against. The markup
 * builders all end in AppendV, which writes the HTML head when the buffer does not exist yet and
 * relies on Reserve to keep the text terminated with spare room behind it. Empty frees the buffer,
 * so the next append starts a new reply with a head.
 */
#include "framework/web/HVFhttpresource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <shared_mutex>

namespace {

// The process-wide table of resources, in registration order.
struct Registry {
  std::shared_mutex m;  // guards list
  std::vector<HVFhttpresource*> list;
};

Registry& TheRegistry() {
  static Registry* r = new Registry;  // never destroyed: static pages unregister late
  return *r;
}

}  // namespace

const char* const HVFhttpresource::kDefaultHead =
    "<!DOCTYPE HTML>\r\n<html><head>\r\n"
    "<meta http-equiv=\"content-type\" content=\"text/html;charset=ISO-8859-1\">\r\n"
    "<meta http-equiv=\"cache-control\" content=\"no-cache\">\r\n"
    "<meta Hhttp-equiv=\"pragma\" content=\"no-cache\">\r\n"
    "<link href=\"css/bootstrap.min.css\" rel=\"stylesheet\"/>\r\n"
    "<link href=\"css/bootstrap-theme.min.css\" rel=\"stylesheet\"/>\r\n"
    "<script src=\"js/jquery-3.3.1.min.js\"></script>\r\n"
    "<script src=\"js/bootstrap.min.js\"></script>\r\n";

HVFhttpresource::HVFhttpresource() {
  Registry& r = TheRegistry();
  std::unique_lock<std::shared_mutex> lk(r.m);
  r.list.push_back(this);
}

HVFhttpresource::~HVFhttpresource() {
  Registry& r = TheRegistry();
  std::unique_lock<std::shared_mutex> lk(r.m);
  // Erase-remove drops every entry equal to this; a resource not in the list leaves it unchanged.
  r.list.erase(std::remove(r.list.begin(), r.list.end(), this), r.list.end());
}

std::vector<HVFhttpresource*> HVFhttpresource::Registered() {
  Registry& r = TheRegistry();
  std::shared_lock<std::shared_mutex> lk(r.m);
  // Returned by value, so a request can walk the list while pages are added or removed.
  return r.list;
}

int HVFhttpresource::Generate(HVFhttprequest&) { return 0; }

void HVFhttpresource::SetPath(const char* pattern, int requiredLevel, bool secondPass) {
  // Zeroing first and copying at most 63 characters keeps pattern_ terminated; longer patterns are
  // cut and a null pattern becomes empty.
  std::memset(pattern_, 0, sizeof pattern_);
  std::strncpy(pattern_, pattern ? pattern : "", kPatternSize - 1);
  patternLength_ = std::strlen(pattern_);
  // For "/info*" the length drops from 6 to 5, so "/info/x" and "/info" match by prefix while
  // "/inf" does not.
  prefix_ = patternLength_ > 0 && pattern_[patternLength_ - 1] == '*';
  if (prefix_) --patternLength_;  // the '*' is not compared
  requiredLevel_ = requiredLevel;
  secondPass_ = secondPass;
}

bool HVFhttpresource::Matches(const char* path) const {
  if (!path) return false;
  if (prefix_) return std::strncmp(path, pattern_, patternLength_) == 0;
  // An exact pattern ignores the query: "/echo" matches "/echo?x=1" but not "/echo/".
  if (const char* q = std::strchr(path, '?')) {
    size_t n = static_cast<size_t>(q - path);
    return n == patternLength_ && std::strncmp(path, pattern_, n) == 0;
  }
  return std::strcmp(path, pattern_) == 0;
}

// ---------------------------------------------------------------------------------------
// Reply

void HVFhttpresource::Reserve(size_t free) {
  // Keeps length_ plus free plus the terminator within capacity_.
  if (capacity_ - length_ >= free + 1) return;
  // Grow in whole steps, keeping room for the terminator.
  size_t need = length_ + free + 1;
  // From an empty buffer, Reserve(32767) needs 32768 and gets one step; at 65000 used of 65536,
  // Reserve(2048) needs 67049 and grows to 98304.
  size_t grown = std::max(capacity_, kGrowStep);
  while (grown < need) grown += kGrowStep;
  std::unique_ptr<char[]> bigger(new char[grown]);
  if (length_) std::memcpy(bigger.get(), content_.get(), length_);
  bigger[length_] = 0;
  content_ = std::move(bigger);
  capacity_ = grown;
}

void HVFhttpresource::WriteHead() {
  // Allocates the first 32768-byte buffer even for non-HTML replies, so AppendV always has a
  // buffer to write into.
  Reserve(kGrowStep - 1);
  if (!html_) return;
  auto put = [this](const char* text) {
    size_t n = std::strlen(text);
    Reserve(n + kMinimumFree);
    // Copies the terminator too, which Reserve left room for.
    std::memcpy(content_.get() + length_, text, n + 1);
    length_ += n;
  };
  put(head_.empty() ? kDefaultHead : head_.c_str());
  put("\r\n");
  put("<title>");
  put(title_.empty() ? kDefaultTitle : title_.c_str());
  put("</title>\r\n");
  if (!style_.empty()) {
    put("<style>");
    put(style_.c_str());
    put("</style>");
  }
  if (!script_.empty()) {
    put("<script>\r\n");
    put(script_.c_str());
    put("\r\n</script>");
  }
  put("</head>\r\n");
}

void HVFhttpresource::AppendV(const char* format, va_list args) {
  if (!content_) WriteHead();
  va_list again;
  // The first vsnprintf consumes args, so a second pass needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(content_.get() + length_, capacity_ - length_, format, args);
  // With 768 bytes left, a 1000-character result is cut short, so the buffer grows to fit it and
  // the text is formatted again.
  if (n > 0 && static_cast<size_t>(n) >= capacity_ - length_) {
    // Longer than the room left: grow to fit and format again.
    Reserve(static_cast<size_t>(n));
    n = std::vsnprintf(content_.get() + length_, capacity_ - length_, format, again);
  }
  va_end(again);
  // A negative result adds nothing, and the terminator still gets written.
  if (n > 0) length_ += static_cast<size_t>(n);
  content_[length_] = 0;
  // Leaves at least 2048 free bytes for the next append.
  Reserve(kMinimumFree);
}

void HVFhttpresource::Append(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  AppendV(format, ap);
  va_end(ap);
}

void HVFhttpresource::Finish() {
  if (html_) Append("</html>\r\n");
}

void HVFhttpresource::SetContent(const char* bytes, size_t length) {
  // Reset first so that Reserve copies none of the old reply into a new buffer.
  length_ = 0;
  Reserve(length + kMinimumFree);
  if (length) std::memcpy(content_.get(), bytes, length);
  length_ = length;
  content_[length_] = 0;
}

void HVFhttpresource::SetStyle(const char* text) { style_ = text ? text : ""; }
void HVFhttpresource::SetScript(const char* text) { script_ = text ? text : ""; }
void HVFhttpresource::SetTitle(const char* text) { title_ = text ? text : ""; }
void HVFhttpresource::SetHead(const char* text) { head_ = text ? text : ""; }

void HVFhttpresource::Empty() {
  // The content type, HTML flag and path stay as they were.
  content_.reset();
  capacity_ = length_ = 0;
  head_.clear();
  title_.clear();
  style_.clear();
  script_.clear();
}

// ---------------------------------------------------------------------------------------
// Page building

void HVFhttpresource::OpenBody(const char* id, const char* kind) {
  // Called with null, it closes what an earlier call opened, so calls come in pairs.
  if (!id) {
    Append("</div>\r\n</body>\r\n");
    return;
  }
  Append("<body>\r\n");
  if (kind) Append("<div id=\"%s\" class=\"container-%s\">\r\n", id, kind);
  else Append("<div id=\"%s\" class=\"container\">\r\n", id);
}

void HVFhttpresource::NavBar(const char* title, const char* icon, const char* formAttributes) {
  if (!title) {
    Append("</form></div></div>\r\n");
    return;
  }
  Append("<br><div class=\"navbar navbar-default\" style=\"background: linear-gradient(rgb(223,242,250), "
         "rgb(179,223,243)); border-color: rgb(143,208,236);\">\r\n");
  Append("   <div class=\"container-fluid\">\r\n");
  Append("       <div class=\"navbar-header\">\r\n");
  Append("            <span class=\"navbar-brand\" style=\"color: rgb(49,112,143);\">");
  if (icon) Append("<span class=\"glyphicon glyphicon-%s\"></span>", icon);
  Append("&nbsp;%s</span>\r\n", title);
  Append("</div>\r\n");
  // Form attributes are inserted as given, without escaping.
  Append("<form class=\"navbar-form navbar-right form-inline\" %s>\r\n", formAttributes ? formAttributes : "");
}

void HVFhttpresource::OpenPanelTable(const char* title, const char* icon) {
  if (!title) {
    Append("</table>\r\n</div>\r\n");
    return;
  }
  Append("<div class=\"panel panel-default\">\r\n");
  Append("<div class=\"panel-heading\">");
  if (icon) Append("<span class=\"glyphicon glyphicon-%s\"></span>", icon);
  Append("&nbsp;%s</div>\r\n", title);
  Append("<table class=\"table\">\r\n");
}

void HVFhttpresource::TableRow(const char* label, const char* format, ...) {
  char value[kRowValueSize];
  va_list ap;
  va_start(ap, format);
  // Values longer than 1023 characters are cut to fit the buffer.
  std::vsnprintf(value, sizeof value, format, ap);
  va_end(ap);
  Append("<tr><td class=\"text-right\"><strong>%s</strong></td><td class=\"text-left\">%s</td></tr>\r\n", label,
         value);
}

std::string HVFhttpresource::Escape(const char* text) {
  std::string out;
  if (!text) return out;
  // Other bytes are copied as they are: "a<b" becomes "a&lt;b".
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += *p;
    }
  }
  return out;
}
