// The application's own web pages behind the HTTP server, as a browser reaches them: the
// information page, the queue listings and job proofs ("/brevant/proof/ID.png"). The input
// is every byte the browser sends. The array holds one stored image ("1000-1") and a
// layout of it ("1-1"), both queues are loaded, and every other path is relayed to a web
// server that answers with a short page.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/web/HVFhttp.h"
#include "fuzz/support/FuzzArray.h"
#include "fuzz/support/FuzzSupport.h"
#include "layout/Layout.h"
#include "operator/HttpPageSources.h"
#include "queues/OutQ.h"
#include "queues/OutQControl.h"
#include "queues/SourceQ.h"
#include "tests/support/AnsweringDialogs.h"

namespace {

struct World {
  World() : web(false) {
    array.StoreJob(90, 12, "1000-1");
    Layout layout(array.array());
    std::strcpy(layout.id, "1-1");
    std::strcpy(layout.name, "two copies");
    ReceivedJob job(array.array(), &array.modes());
    job.Init("1000-1", false);
    layout.printMode = job.printMode;
    layout.AddImage(&job, 0, 0, 0, 0, 0, 0);
    layout.AddImage(&job, 100, 3, 300, 20, 8, 2);
    layout.MakePreview();
    if (!layout.Write()) std::abort();
    QueueContext context{array.array()};
    context.dialogs = &dialogs;
    source = std::make_unique<SourceQ>(context);
    out = std::make_unique<OutQ>(context, control);
    source->Load();
    out->Load();
    HttpPageSources::Use(HttpPageSources::Of(array.array(), *source, *out, &array.modes()));
    const char* reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    web.Serve(reinterpret_cast<const uint8_t*>(reply), std::strlen(reply));
    http.SetForwardTimeout(1);
    http.SetRelayReceiveTimeout(2000);
    http.Forward("*", "127.0.0.1", web.port());
    if (!http.Open("/brevant/", 0, "127.0.0.1")) std::abort();
  }
  fuzz::FuzzArray array;
  AnsweringDialogs dialogs;
  OutQControl control;
  std::unique_ptr<SourceQ> source;
  std::unique_ptr<OutQ> out;
  fuzz::ScriptedPeer web;
  HVFhttp http;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  // A proof takes a while on a busy machine, more so with the sanitizers: the exchange waits
  // for the server's end of the connection (a hang is the fuzzer's time-out to report), so
  // that no request is still being served when the next input comes or leaks are checked.
  const std::string reply = fuzz::Exchange(world->http.LocalPort(), data, size, 300000);
  // FUZZ_VERBOSE=1: the status lines of the replies (for keeping the seeds useful).
  static const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
  for (size_t at = reply.find("HTTP/1.1 "); verbose && at != std::string::npos; at = reply.find("HTTP/1.1 ", at + 1))
    std::fprintf(stderr, "%s\n", reply.substr(at, reply.find('\r', at) - at).c_str());
  return 0;
}
