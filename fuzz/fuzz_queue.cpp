// A queue list file ("Source.db", "Out.db", ...: 40,960-byte records back to back) as the
// boot reads it: the input's first byte chooses one of the eight list files, the rest is
// that file on the array. Both queues load all their lists and run their load checks
// (files of every image, images of every layout), and the web page lists every list, as
// a browser asks for them right after a start.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/platform/Files.h"
#include "framework/web/HVFhttprequest.h"
#include "fuzz/support/FuzzArray.h"
#include "operator/HttpDbaseInfo.h"
#include "operator/HttpPageSources.h"
#include "print/OneImageJob.h"
#include "queues/OutQ.h"
#include "queues/OutQControl.h"
#include "queues/QueueDb.h"
#include "queues/SourceQ.h"
#include "tests/support/AnsweringDialogs.h"

namespace {

const char* const kLists[] = {kSourceDbFile, kSourceArchiveDbFile, kSourceTrashDbFile, kOutDbFile,
                              kOutActiveDbFile, kOutPrintedDbFile, kOutArchiveDbFile, kOutTrashDbFile};
const char* const kPages[] = {"/dbase-src-recent", "/dbase-src-archive", "/dbase-src-trash", "/dbase-out-queued",
                              "/dbase-out-printed", "/dbase-out-archive", "/dbase-out-trash"};

fuzz::FuzzArray* g_array;
HVF_HTTP_Dbase_Info* g_page;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_array = new fuzz::FuzzArray;
  // One stored image and its one-image job, for records that name them.
  g_array->StoreJob(40, 4, "1000-1");
  g_page = new HVF_HTTP_Dbase_Info;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  for (const char* list : kLists)
    for (char volume : {'e', 'f'}) platform::RemoveFile(g_array->Volume(volume) + "/Brevant/" + list);
  const std::string path = g_array->Volume('e') + "/Brevant/" + kLists[data[0] % 8];
  if (!fuzz::WriteBytes(path, data + 1, size - 1)) std::abort();

  DiskArray& array = g_array->array();
  AnsweringDialogs dialogs;
  QueueContext context{array};
  context.dialogs = &dialogs;
  auto source = std::make_unique<SourceQ>(context);
  OutQControl control;
  auto out = std::make_unique<OutQ>(context, control);
  OneImageJob::InstallLayoutCheck(*out, array);
  source->Load();
  out->Load();

  HttpPageSources::Use(HttpPageSources::Of(array, *source, *out, nullptr));  // no proofs
  for (const char* page : kPages) {
    HVFhttprequest request;
    std::strcpy(request.path, page);
    g_page->Lock();
    g_page->Generate(request);
    g_page->Empty();
    g_page->Unlock();
  }
  HttpPageSources::Use(HttpPageSources());
  return 0;
}
