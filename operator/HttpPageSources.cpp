#include "operator/HttpPageSources.h"

#include <mutex>

#include "operator/HttpBrevantInfo.h"
#include "operator/HttpDbaseInfo.h"
#include "operator/HttpProofImage.h"

namespace {

std::mutex& SourcesMutex() {
  static std::mutex m;
  return m;
}
HttpPageSources& TheSources() {
  static HttpPageSources s;  // guarded by SourcesMutex()
  return s;
}

// The application's pages, registered in this order at static initialisation.
HVF_HTTP_Brevant_Info theInfoPage;
HVF_HTTP_Dbase_Info theDbasePage;
HVF_HTTP_Proof_Image theProofImage;

}  // namespace

void HttpPageSources::Use(const HttpPageSources& sources) {
  std::lock_guard<std::mutex> lk(SourcesMutex());
  TheSources() = sources;
}

HttpPageSources HttpPageSources::Current() {
  std::lock_guard<std::mutex> lk(SourcesMutex());
  return TheSources();
}
