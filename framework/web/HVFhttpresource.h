#pragma once
// Base of the pages the HTTP server generates. A page is registered by path pattern when
// it is constructed (in construction order; the application's pages are static objects)
// and builds its reply into a text buffer with the builder operations below, which write
// Bootstrap 3 markup.
//
// Threads: the server locks a resource (Lock/Unlock) while it generates and while its
// reply is sent, so one page serves one browser at a time; different pages run in
// parallel. The registry is written at start (and by tests) and read by every request.
#include <cstdarg>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/web/HVFhttprequest.h"

class HVFhttpresource {
 public:
  static constexpr size_t kGrowStep = 32768;      // the content grows in steps of 32 KB
  static constexpr size_t kMinimumFree = 2048;    // room kept free after every append
  static constexpr size_t kPatternSize = 64;
  static constexpr size_t kRowValueSize = 1024;   // TableRow values: 1023 characters
  static constexpr const char* kDefaultTitle = "Brevant";
  static const char* const kDefaultHead;

  // Registers the resource at the end of the process-wide table.
  HVFhttpresource();
  // Takes the resource out of the table.
  virtual ~HVFhttpresource();
  HVFhttpresource(const HVFhttpresource&) = delete;
  HVFhttpresource& operator=(const HVFhttpresource&) = delete;

  // What Generate returns besides 1 and 0: the path is this resource's but names nothing
  // it has (the server answers 404; the resource has logged why).
  static constexpr int kNotFound = -1;

  // 1 = reply built (send it), 0 = not mine (the server tries the next resource),
  // kNotFound. Runs with the resource locked, on the browser connection's thread.
  virtual int Generate(HVFhttprequest& request);

  // Path pattern relative to the server's root ("/info*": a trailing '*' matches by
  // prefix), the access level a request needs, and whether ordinary resources of the
  // same path are tried first.
  void SetPath(const char* pattern, int requiredLevel, bool secondPass);
  // True when `path` (relative to the root) is this resource's.
  bool Matches(const char* path) const;
  int RequiredLevel() const { return requiredLevel_; }
  bool SecondPass() const { return secondPass_; }

  // --- reply builders ---
  // printf-style; the first append of a reply writes the HTML head when the HTML flag is on.
  void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void AppendV(const char* format, va_list args);
  // Closes the HTML document.
  void Finish();
  // The reply is these bytes as they stand (a page kept from an earlier request: no head
  // is added); later appends go after them.
  void SetContent(const char* bytes, size_t length);
  void SetStyle(const char* text);     // the head's <style> element ("" = none)
  void SetScript(const char* text);    // the head's <script> element ("" = none)
  void SetTitle(const char* text);     // "" = the default title
  void SetHead(const char* text);      // "" = the default head
  void SetContentType(const char* type) { contentType_ = type ? type : ""; }
  void SetHtml(bool on) { html_ = on; }

  // "<body>" and the container ("fluid" kind -> class container-fluid; null kind ->
  // container); a null id closes both.
  void OpenBody(const char* id, const char* kind);
  // The page's navigation bar with an optional glyphicon and form attributes; a null
  // title closes it.
  void NavBar(const char* title, const char* icon = nullptr, const char* formAttributes = nullptr);
  // A panel holding a table; a null title closes both.
  void OpenPanelTable(const char* title, const char* icon = nullptr);
  // One label / value row; the value is formatted (at most 1023 characters).
  void TableRow(const char* label, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // Text safe inside HTML elements and attribute values (&, <, >, " and ' replaced).
  static std::string Escape(const char* text);

  // --- used by the server ---
  const char* ContentType() const { return contentType_.c_str(); }
  const char* Content() const { return content_.get() ? content_.get() : ""; }
  size_t ContentLength() const { return length_; }
  size_t Capacity() const { return capacity_; }
  // Frees the content and clears head, title, style and script.
  void Empty();
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

  // A copy of the table in registration order (a stable view for one request).
  static std::vector<HVFhttpresource*> Registered();

 private:
  void Reserve(size_t free);
  void WriteHead();

  int requiredLevel_ = 0;
  std::unique_ptr<char[]> content_;
  size_t capacity_ = 0;
  size_t length_ = 0;
  std::string contentType_ = "text/html";
  std::string head_, title_, style_, script_;
  bool html_ = true;
  char pattern_[kPatternSize] = {};
  size_t patternLength_ = 0;
  bool prefix_ = false;
  bool secondPass_ = false;
  std::mutex mutex_;  // one request at a time; guards the reply fields above
};
