/*
 * Serves a job's proof as a PNG. The request path is cut down to an id and checked. Each failing
 * step (bad id, sources not set, no layout, drawing failure) answers kNotFound and writes a log
 * line. On success the PNG bytes become a non-HTML response.
 */
#include "operator/HttpProofImage.h"

#include <cstring>
#include <memory>
#include <string>

#include "framework/core/HVFlog.h"
#include "layout/Layout.h"
#include "layout/LayoutEditor.h"
#include "operator/HttpPageSources.h"
#include "print/Proof.h"
#include "storage/JobHeader.h"

namespace {

constexpr const char* kPrefix = "/proof/";
constexpr const char* kExtension = ".png";

int HttpChannel() {
  static const int channel = HVFlog::Instance().AddChannel("HTTP");
  return channel;
}

// The request target as a log line may show it: printable characters, at most 60.
std::string Shown(const char* text) {
  std::string s;
  // Each byte outside 0x20..0x7E becomes '?', and copying stops at 60 characters, so a log line
  // never carries control bytes or an unbounded path.
  for (const char* p = text; *p && s.size() < 60; ++p) s += (*p >= 0x20 && *p < 0x7F) ? *p : '?';
  return s;
}

}  // namespace

HVF_HTTP_Proof_Image::HVF_HTTP_Proof_Image() { SetPath("/proof/*", 0, false); }

int HVF_HTTP_Proof_Image::Generate(HVFhttprequest& request) {
  HVFlog& log = HVFlog::Instance();
  // What follows "/proof/", up to a query.
  const char* at = std::strstr(request.path, kPrefix);
  std::string name = at ? at + std::strlen(kPrefix) : "";
  const size_t query = name.find('?');
  if (query != std::string::npos) name.resize(query);
  const size_t ext = std::strlen(kExtension);
  std::string id;
  // The name must be longer than the extension and end with it. For example, "12-3.png?x=1" gives
  // "12-3", while ".png" alone or "12-3.jpg" leaves the id empty for ValidId to judge.
  if (name.size() > ext && name.compare(name.size() - ext, ext, kExtension) == 0) id = name.substr(0, name.size() - ext);
  if (!Proof::ValidId(id.c_str())) {
    log.Write(HttpChannel(), "Proof: refused '%s'", Shown(request.path).c_str());
    return kNotFound;
  }
  const HttpPageSources sources = HttpPageSources::Current();
  if (!sources.jobArray || !sources.printModes || !sources.sourceReceiving) {
    log.Write(HttpChannel(), "Proof %s: the disk array is not ready", id.c_str());
    return kNotFound;
  }
  std::unique_ptr<Layout> layout = Proof::LayoutOf(id.c_str(), *sources.jobArray, *sources.printModes);
  if (!layout) {
    log.Write(HttpChannel(), "Proof %s: no such job or image", id.c_str());
    return kNotFound;
  }
  ProofOptions o;
  o.mediaWidthMm = LayoutEditor::MediaWidthMm();
  std::string png;
  // WriteToMemory fills png, and only kDone lets it be served.
  const Proof::Result r = Proof::WriteToMemory(*layout, *sources.printModes, *sources.sourceReceiving, o, png);
  if (r != Proof::kDone) {
    log.Write(HttpChannel(), "Proof %s: %s", id.c_str(), Proof::ResultText(r));
    return kNotFound;
  }
  SetHtml(false);
  SetContentType("image/png");
  SetContent(png.data(), png.size());
  return 1;
}
