// A browser's side of an HTTP connection (Brevant's web server): the input is every byte
// the browser sends, requests in a row (keep-alive). The server has its root "/brevant/"
// with two pages (one open, one that needs a login, both echoing what they read), a file
// folder, and relays every other path to a web server that answers each request with a
// short page. The reply bytes are dropped; sanitizers and the end of the connection are
// what count.
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/core/HVFapp.h"
#include "framework/platform/Files.h"
#include "framework/web/HVFhttp.h"
#include "framework/web/HVFhttpresource.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

class EchoPage : public HVFhttpresource {
 public:
  EchoPage(const char* pattern, int level) { SetPath(pattern, level, false); }
  int Generate(HVFhttprequest& r) override {
    OpenBody("echo", "fluid");
    NavBar(r.method, "glyphicon-info-sign");
    OpenPanelTable(r.path);
    TableRow("Path", "%s", Escape(r.path).c_str());
    TableRow("User", "%s (%d)", r.user, r.level);
    if (r.body) TableRow("Body", "%d bytes: %s", r.bodyLength, Escape(r.body.get()).c_str());
    OpenPanelTable(nullptr);
    NavBar(nullptr);
    OpenBody(nullptr, nullptr);
    Finish();
    return 1;
  }
};

struct Server {
  Server() : web(false) {
    const std::string& dir = fuzz::ScratchFolder();
    platform::MakeDirs(dir + "/http/css");
    std::string text = "body { color: black; }\n";
    fuzz::WriteBytes(dir + "/http/css/site.css", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    app.LoadAccounts((dir + "/admins.dat").c_str(), (dir + "/users.dat").c_str());
    const char* reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    web.Serve(reinterpret_cast<const uint8_t*>(reply), std::strlen(reply));
    http.SetFileFolders((dir + "/http").c_str(), (dir + "/second").c_str());
    http.SetForwardTimeout(1);
    http.SetRelayReceiveTimeout(2000);
    http.SetMaxBody(1 << 16);
    http.Forward("*", "127.0.0.1", web.port());
    if (!http.Open("/brevant/", 0, "127.0.0.1")) std::abort();
    http.SetReceiveTimeout(2000);
  }
  HVFapp app;
  EchoPage open{"/echo*", 0};
  EchoPage locked{"/admin*", 1};
  fuzz::ScriptedPeer web;
  HVFhttp http;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Server* server = new Server;
  fuzz::Exchange(server->http.LocalPort(), data, size, 5000);
  return 0;
}
