// The reply of the printer's web server as the relay reads it: a browser asks Brevant's
// web server for a path outside "/brevant/" (GET, or HEAD when the input's first byte is
// odd), the relay passes the request on, and the input (after that byte) is every byte the
// other server answers before it closes.
#include <cstdlib>
#include <string>

#include "framework/web/HVFhttp.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

struct Server {
  Server() : web(true) {
    http.SetForwardTimeout(1);
    http.SetRelayReceiveTimeout(2000);
    http.Forward("*", "127.0.0.1", web.port());
    if (!http.Open("/brevant/", 0, "127.0.0.1")) std::abort();
  }
  fuzz::ScriptedPeer web;
  HVFhttp http;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Server* server = new Server;
  if (size == 0) return 0;
  server->web.Serve(data + 1, size - 1);
  const std::string request = std::string(data[0] & 1 ? "HEAD" : "GET") +
                              " /index.html HTTP/1.1\r\nHost: printer\r\n\r\n";
  fuzz::Exchange(server->http.LocalPort(), reinterpret_cast<const uint8_t*>(request.data()), request.size(), 5000);
  return 0;
}
