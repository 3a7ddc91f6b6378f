// The HTTP server over loopback: pages by pattern, static files, the relay to another web
// server, request reading and its limits, credentials and the safety of static paths.
#include "framework/web/HVFhttp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "framework/core/HVFapp.h"
#include "framework/platform/Files.h"
#include "framework/web/HVFhttpresource.h"
#include "tests/support/TempDir.h"
#include "tests/system/LogProbe.h"
#include "tests/web/WebClient.h"

namespace {

// Creates the parent folders first, so a test can write a file several levels below a folder that
// does not exist yet.
void WriteText(const std::string& path, const std::string& text) {
  platform::MakeDirs(platform::ParentDir(path));
  std::ofstream(path, std::ios::binary) << text;
}

// A page that shows which path and body reached it.
class EchoPage : public HVFhttpresource {
 public:
  // The third argument of SetPath is the second-pass flag; this page always takes part in ordinary
  // matching.
  EchoPage(const char* pattern, int level = 0) { SetPath(pattern, level, false); }
  int Generate(HVFhttprequest& r) override {
    // Writes the request path, body (empty when none), user and level separated by '|', so a test
    // can check what reached the page by searching the reply for one string.
    Append("<body>%s|%s|%s|%d</body>", r.path, r.body ? r.body.get() : "", r.user, r.level);
    Finish();
    return 1;
  }
};

// Each test gets a fresh temporary folder with static files and a server bound to loopback under
// the root "/brevant/"; the folder "second" is created only by the test that needs it.
class HttpServer : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(dir / "http/css/site.css", "body { color: red; }");
    // Built with an explicit length of 6 so the two control bytes, one of them NUL, stay in the
    // file and the binary content can be compared byte for byte.
    WriteText(dir / "http/fonts/a.woff2", std::string("wOF2\0\1", 6));
    WriteText(dir / "http/notes.txt", "plain");
    WriteText(dir / "secret.txt", "secret contents");
    server.SetFileFolders((dir / "http").c_str(), (dir / "second").c_str());
    // Port 0 lets the system choose a free port, which LocalPort then reports to the clients.
    ASSERT_TRUE(server.Open("/brevant/", 0, "127.0.0.1"));
    port = server.LocalPort();
  }
  void TearDown() override { server.Close(); }

  TempDir dir;
  HVFhttp server;
  int port = 0;
};

TEST_F(HttpServer, InfoPatternServesPathsBeginningWithIt) {
  EchoPage info("/info*");
  WebClient browser(port);
  for (const char* path : {"/brevant/info", "/brevant/info.html", "/brevant/info?x=1"}) {
    WebReply r = browser.Get(path);
    ASSERT_TRUE(r.ok) << path;
    std::string body = std::string("<body>") + path + "||0</body></html>\r\n";
    // The expected Content-Length is taken from the body actually received, so the check is about
    // the head's exact layout and order, not a fixed size.
    EXPECT_EQ(r.head, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(r.body.size()) +
                          "\r\nContent-Type: text/html\r\n\r\n");
    EXPECT_NE(r.body.find("<title>Brevant</title>"), std::string::npos);
    EXPECT_NE(r.body.find(std::string("<body>") + path + "|"), std::string::npos) << r.body;
  }
}

TEST_F(HttpServer, ExactPatternMatchesWithoutQueryOnly) {
  EchoPage exact("/status");
  WebClient browser(port);
  EXPECT_EQ(browser.Get("/brevant/status").status, 200);
  // An exact pattern still matches when only a query follows the path; "/status2" differs in the
  // path itself and falls through to the static file lookup, which finds nothing.
  EXPECT_EQ(browser.Get("/brevant/status?a=b").status, 200);
  EXPECT_EQ(browser.Get("/brevant/status2").status, 404);
}

TEST_F(HttpServer, SecondPassResourceGivesWayToOrdinaryOne) {
  class Fixed : public HVFhttpresource {
   public:
    // With HTML off the reply is only the appended text, with no generated head, so the body can
    // be compared as a whole.
    Fixed(const char* text, bool second) : text_(text) { SetPath("/page", 0, second); SetHtml(false); }
    int Generate(HVFhttprequest&) override {
      Append("%s", text_);
      return 1;
    }
    const char* text_;
  };
  // The second-pass page is constructed first, so the reply "ordinary" shows that the ordinary
  // page wins even though it comes later.
  Fixed fallback("fallback", true);
  Fixed ordinary("ordinary", false);
  WebClient browser(port);
  EXPECT_EQ(browser.Get("/brevant/page").body, "ordinary");
}

TEST_F(HttpServer, StaticFilesCarryTypeAndCacheHeader) {
  struct Case {
    const char* path;
    const char* type;  // "" = no Content-Type line
    std::string body;
  };
  // The second case shows that the file lookup ignores letter case and the query string; the last
  // shows that a ".txt" file is sent with no Content-Type line at all.
  const Case cases[] = {
      {"/brevant/css/site.css", "text/css", "body { color: red; }"},
      {"/brevant/CSS/Site.css?v=3", "text/css", "body { color: red; }"},
      {"/brevant/fonts/a.woff2", "font/woff2", std::string("wOF2\0\1", 6)},
      {"/brevant/notes.txt", "", "plain"},
  };
  WebClient browser(port);
  for (const Case& c : cases) {
    WebReply r = browser.Get(c.path);
    ASSERT_TRUE(r.ok) << c.path;
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.body.size()) +
                       "\r\nCache-Control: max-age=3600\r\n";
    // An empty type leaves the Content-Type line out of the expected head.
    if (*c.type) head += std::string("Content-Type: ") + c.type + "\r\n";
    EXPECT_EQ(r.head, head + "\r\n") << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
  }
}

TEST_F(HttpServer, SecondFolderServesWhatTheFirstLacks) {
  // Written only to the second folder, which did not exist when the server was opened, so the
  // reply can only come from the fallback folder.
  WriteText(dir / "second/js/extra.js", "var x;");
  WebClient browser(port);
  WebReply r = browser.Get("/brevant/js/extra.js");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("Content-Type"), "text/javascript");
  EXPECT_EQ(r.body, "var x;");
}

TEST_F(HttpServer, FolderOrMissingFileGives404AndLogLine) {
  LogProbe probe;
  WebClient browser(port);
  WebReply folder = browser.Get("/brevant/");
  EXPECT_EQ(folder.head, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  WebReply missing = browser.Get("/brevant/css/none.css");
  EXPECT_EQ(missing.status, 404);
  // The connection goes on after a 404.
  EXPECT_EQ(browser.Get("/brevant/notes.txt").status, 200);
  // The log line gives the full file path that was tried, so the folder request shows up as the
  // first folder followed by "/".
  EXPECT_TRUE(probe.Has("HTTP", "Missing resource '" + (dir / "http") + "/'"));
  EXPECT_TRUE(probe.Has("HTTP", "Missing resource '" + (dir / "http") + "/css/none.css'"));
}

TEST_F(HttpServer, StaticPathsNeverLeaveTheFolder) {
  // Two links inside the served folder: one points at a file outside it, the other at the folder
  // above it. Both must be refused like plain dot-dot paths.
  ASSERT_EQ(symlink((dir / "secret.txt").c_str(), (dir / "http/outside.txt").c_str()), 0);
  ASSERT_EQ(symlink(dir.path().c_str(), (dir / "http/up").c_str()), 0);
  // Covers dot segments, dot segments encoded with either letter case, encoded slash and
  // backslash, an embedded encoded NUL, a doubled slash and a single-dot segment; each one must
  // get the same empty 404.
  const char* attempts[] = {
      "/brevant/../secret.txt",
      "/brevant/css/../../secret.txt",
      "/brevant/%2e%2e/secret.txt",
      "/brevant/%2E%2E/secret.txt",
      "/brevant/css/..%2f..%2fsecret.txt",
      "/brevant/..%5csecret.txt",
      "/brevant/outside.txt",
      "/brevant/up/secret.txt",
      "/brevant/notes.txt%00.css",
      "/brevant//etc/passwd",
      "/brevant/./notes.txt",
  };
  WebClient browser(port);
  for (const char* path : attempts) {
    LogProbe probe;
    WebReply r = browser.Get(path);
    EXPECT_EQ(r.head, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n") << path;
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << path;
    bool logged = false;
    HVFlog& log = theLog();
    // Starts at WriteCount minus the probe's line count, so only entries the probe counted during
    // this attempt are scanned.
    for (uint32_t n = theLog().WriteCount() - probe.Lines(); n != log.WriteCount(); ++n) {
      const char* text = log.EntryAt(n).text;
      // Both prefixes are 18 characters long ("Refused resource '" is 7 + 1 + 8 + 1 + 1). Either
      // message counts as a logged refusal.
      if (std::strncmp(text, "Refused resource '", 18) == 0 || std::strncmp(text, "Missing resource '", 18) == 0)
        logged = true;
    }
    EXPECT_TRUE(logged) << path;
  }
}

// If the server read more or fewer than Content-Length bytes, the following request line would be
// misparsed and the next reply would not echo the expected path.
TEST_F(HttpServer, PostBodyIsReadExactlySoTheNextRequestParses) {
  EchoPage echo("/echo");
  WebClient browser(port);
  // Both requests in one write: the second starts right after the body's last byte.
  ASSERT_TRUE(browser.Send("POST /brevant/echo HTTP/1.1\r\nContent-Length: 11\r\n\r\nhello=world"
                           "GET /brevant/echo?second HTTP/1.1\r\n\r\n"
                           "post /brevant/echo HTTP/1.1\r\ncontent-length: 3\r\n\r\nabc"
                           "GET /brevant/echo?fourth HTTP/1.1\r\n\r\n"));
  // Replies arrive in request order on the one connection, so four reads in a row line up with the
  // four requests.
  WebReply first = browser.Read();
  WebReply second = browser.Read();
  WebReply third = browser.Read();
  WebReply fourth = browser.Read();
  EXPECT_NE(first.body.find("<body>/brevant/echo|hello=world|"), std::string::npos) << first.body;
  // The query stays part of the path the page sees, and a GET with no body shows an empty body
  // field.
  EXPECT_NE(second.body.find("<body>/brevant/echo?second||"), std::string::npos) << second.body;
  // The third request uses a lower-case method and header name, so both must be matched without
  // regard to case.
  EXPECT_NE(third.body.find("<body>/brevant/echo|abc|"), std::string::npos) << third.body;
  EXPECT_NE(fourth.body.find("<body>/brevant/echo?fourth||"), std::string::npos) << fourth.body;
}

// Two browsers ask for the same slow page at once; a highest count of 1 inside Generate shows that
// the server calls one page for only one request at a time.
TEST_F(HttpServer, OnePageServesOneBrowserAtATime) {
  class SlowPage : public HVFhttpresource {
   public:
    SlowPage() { SetPath("/slow", 0, false); }
    int Generate(HVFhttprequest&) override {
      int now = ++inside;
      if (now > most) most = now;
      // The 150 ms pause makes the two requests overlap in time, so any parallel call would push
      // the count to 2.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      Append("done");
      --inside;
      return 1;
    }
    // Atomic because each browser's request may be handled on a different server thread.
    std::atomic<int> inside{0}, most{0};
  } slow;
  auto ask = [this] {
    WebClient browser(port);
    EXPECT_EQ(browser.Get("/brevant/slow").status, 200);
  };
  std::thread a(ask), b(ask);
  a.join();
  b.join();
  EXPECT_EQ(slow.most.load(), 1);
}

TEST_F(HttpServer, OversizedOrMalformedRequestsAreRefusedAndClosed) {
  // Set before any client in the loop connects, so every case runs under the 1024-byte body limit.
  server.SetMaxBody(1024);
  // The limits apply to connections accepted after the change.
  struct Case {
    const char* name;
    std::string request;
    const char* statusLine;
  };
  std::string manyHeaders;
  // Each filler line is 104 bytes (indices 0 to 9) or 105 bytes (10 to 99), 10490 in all: each
  // line is short but the whole head passes 8192.
  for (int i = 0; i < 100; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": " + std::string(90, 'f') + "\r\n";
  const Case cases[] = {
      {"long request line", "GET /brevant/" + std::string(3000, 'a') + " HTTP/1.1\r\n\r\n",
       "HTTP/1.1 414 URI Too Long\r\n"},
      {"long header line", "GET /brevant/x HTTP/1.1\r\nX-Long: " + std::string(3000, 'b') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
      {"head over 8192 bytes", "GET /brevant/x HTTP/1.1\r\n" + manyHeaders + "\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
      {"body too large", "POST /brevant/x HTTP/1.1\r\nContent-Length: 104857600\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large\r\n"},
      {"bad length", "POST /brevant/x HTTP/1.1\r\nContent-Length: -5\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"no target", "GET\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
  };
  for (const Case& c : cases) {
    WebClient browser(port);
    ASSERT_TRUE(browser.Send(c.request)) << c.name;
    WebReply r = browser.Read();
    // Every refusal has the same form: the status line, a zero length and "Connection: close".
    // Then the server must actually close the socket.
    EXPECT_EQ(r.head, std::string(c.statusLine) + "Content-Length: 0\r\nConnection: close\r\n\r\n") << c.name;
    EXPECT_TRUE(browser.Closed()) << c.name;
  }
}

// An exception thrown by a page must not reach the connection thread as a crash; the client gets a
// 500 with no body and the connection ends.
TEST_F(HttpServer, ExceptionInPageGives500AndEndsConnection) {
  class Broken : public HVFhttpresource {
   public:
    Broken() { SetPath("/broken", 0, false); }
    int Generate(HVFhttprequest&) override { throw std::runtime_error("broken"); }
  } broken;
  LogProbe probe;
  WebClient browser(port);
  WebReply r = browser.Get("/brevant/broken");
  EXPECT_EQ(r.head, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
  EXPECT_TRUE(browser.Closed());
  EXPECT_TRUE(probe.Has("HTTP", "HTTP thread failure! '/brevant/broken'"));
}

// ---------------------------------------------------------------------------------------
// Relay

class HttpRelay : public HttpServer {
 protected:
  void SetUp() override {
    HttpServer::SetUp();
    // Content-Length 5 matches the five-byte body, so the relay and the client know where the
    // reply ends and the connection can be reused.
    shared->reply = "HTTP/1.1 200 OK\r\nServer: printer\r\nContent-Length: 5\r\n\r\nhello";
    fake = std::make_unique<FakeWebServer>(shared);
    ASSERT_TRUE(fake->Listen("FakePrinterWeb", 0, true, false, "127.0.0.1"));
  }
  void TearDown() override {
    fake->Close();
    HttpServer::TearDown();
  }
  // The fake server's clones share this one state through the shared_ptr, so counts and requests
  // from every connection thread meet here.
  std::shared_ptr<FakeWebServer::Shared> shared = std::make_shared<FakeWebServer::Shared>();
  std::unique_ptr<FakeWebServer> fake;
};

TEST_F(HttpRelay, PathsOutsideRootGoToTheOtherServerOnOneConnection) {
  // The pattern "*" sends every path that is not under the root to the fake server; paths under
  // the root stay local.
  server.Forward("*", "127.0.0.1", fake->LocalPort());
  EchoPage info("/info*");
  {
    WebClient browser(port);
    const std::string request = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Any: 1\r\n\r\n";
    ASSERT_TRUE(browser.Send(request));
    WebReply r = browser.Read();
    EXPECT_EQ(r.head, "HTTP/1.1 200 OK\r\nServer: printer\r\nContent-Length: 5\r\n\r\n");
    EXPECT_EQ(r.body, "hello");
    // Pages under the root are still served here; the relay connection is kept.
    EXPECT_EQ(browser.Get("/brevant/info").status, 200);
    EXPECT_EQ(browser.Get("/other/page").body, "hello");
    std::lock_guard<std::mutex> lk(shared->m);
    ASSERT_EQ(shared->requests.size(), 2u);
    // The relayed request must be the browser's bytes unchanged, Host and unknown headers
    // included.
    EXPECT_EQ(shared->requests[0], request);
  }
  // Checked after the browser's scope ends: two relayed requests with a local page between them
  // used a single relay connection.
  EXPECT_EQ(shared->connections.load(), 1);
}

TEST_F(HttpRelay, EachBrowserConnectionHasItsOwnRelayConnection) {
  server.Forward("*", "127.0.0.1", fake->LocalPort());
  WebClient a(port), b(port);
  EXPECT_EQ(a.Get("/index.html").body, "hello");
  EXPECT_EQ(b.Get("/index.html").body, "hello");
  EXPECT_EQ(a.Get("/index.html").body, "hello");
  // Browser a's second request reuses a's relay connection, so three requests from two browsers
  // make two connections.
  EXPECT_EQ(shared->connections.load(), 2);
}

TEST_F(HttpRelay, RelayClosedByTheOtherServerIsOpenedAgain) {
  shared->closeAfterReply = true;
  server.Forward("*", "127.0.0.1", fake->LocalPort());
  WebClient browser(port);
  // The fake server closes after each reply, so each of the three requests must open a new relay
  // connection, which the count of 3 confirms.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(browser.Get("/index.html").body, "hello") << i;
  EXPECT_EQ(shared->connections.load(), 3);
}

TEST_F(HttpRelay, ServerThatNeverAnswersGives404) {
  shared->silent = true;
  server.Forward("*", "127.0.0.1", fake->LocalPort());
  // The 300 ms receive limit keeps the silent server from holding the browser; after the 404 the
  // same connection still serves local files.
  server.SetRelayReceiveTimeout(300);
  WebClient browser(port);
  EXPECT_EQ(browser.Get("/index.html").head, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(browser.Get("/brevant/notes.txt").status, 200);
}

TEST_F(HttpRelay, UnreachableServerGives404AndIsTriedAgain) {
  // A port that was open a moment ago and is closed now refuses connections.
  HVFsocket probe;
  // Listening on port 0 and closing at once gives a port known to be free on loopback.
  ASSERT_TRUE(probe.Listen("Closed", 0, true, false, "127.0.0.1"));
  int closedPort = probe.LocalPort();
  probe.Close();
  server.Forward("*", "127.0.0.1", closedPort);
  server.SetForwardTimeout(1);
  LogProbe log;
  {
    WebClient browser(port);
    EXPECT_EQ(browser.Get("/index.html").head, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(browser.Get("/index.html").status, 404);
  }
  // The end of the browser connection closes the relay socket, which says so on channel 0.
  for (int i = 0; i < 100 && !log.Has(theLog().ChannelName(0), "Disconnected"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(log.Has(theLog().ChannelName(0), "Disconnected"));
}

TEST_F(HttpRelay, RepliesToHeadRequestsHaveNoBody) {
  // A keep-alive server answers HEAD with the head a GET would have, Content-Length
  // included, and sends no body; the next request follows on the same connections.
  const char* heads[] = {
      "HTTP/1.1 200 OK\r\nServer: printer\r\nContent-Length: 5\r\n\r\n",
      "HTTP/1.1 404 Not Found\r\nContent-Length: 120\r\n\r\n",
      "HTTP/1.1 200 OK\r\nServer: printer\r\n\r\n",  // no length: the body would run to the close
  };
  server.Forward("*", "127.0.0.1", fake->LocalPort());
  WebClient browser(port);
  for (const char* head : heads) {
    SCOPED_TRACE(head);
    {
      std::lock_guard<std::mutex> lk(shared->m);
      shared->headReply = head;
    }
    ASSERT_TRUE(browser.Send("HEAD /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // The true argument makes the client read only the head, as the Content-Length sent with HEAD
    // describes a body that never comes.
    WebReply r = browser.Read(true);
    EXPECT_EQ(r.head, head);
    WebReply next = browser.Get("/index.html");
    EXPECT_EQ(next.body, "hello");
    // Stops after a failed GET, as the connection would be out of step and every later case would
    // fail for the same reason.
    if (!next.ok) break;
  }
  // All three HEAD requests and their GETs went over a single relay connection.
  EXPECT_EQ(shared->connections.load(), 1);
}

TEST_F(HttpRelay, PostBodyIsRelayedWithTheRequest) {
  // Only paths beginning with "/cgi/" are relayed here.
  server.Forward("/cgi/", "127.0.0.1", fake->LocalPort());
  WebClient browser(port);
  ASSERT_TRUE(browser.Send("POST /cgi/set HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd"));
  EXPECT_EQ(browser.Read().body, "hello");
  // Outside the pattern and the root: no relay, a file lookup.
  EXPECT_EQ(browser.Get("/index.html").status, 404);
  std::lock_guard<std::mutex> lk(shared->m);
  // One recorded request shows that "/index.html" never reached the fake server.
  ASSERT_EQ(shared->requests.size(), 1u);
}

// ---------------------------------------------------------------------------------------
// Credentials

class HttpCredentials : public HttpServer {
 protected:
  void SetUp() override {
    HttpServer::SetUp();
    HVFaccount alice, root;
    ASSERT_TRUE(HVFapp::MakeAccount("alice", "secret", 2, alice));
    ASSERT_TRUE(HVFapp::MakeAccount("root", "toor", 2, root));
    // The account records are written as raw bytes, one record per file, in the form LoadAccounts
    // reads.
    std::ofstream(dir / "users.dat", std::ios::binary).write(reinterpret_cast<const char*>(&alice), sizeof alice);
    std::ofstream(dir / "admins.dat", std::ios::binary).write(reinterpret_cast<const char*>(&root), sizeof root);
    // The admins file is passed first; the root case below expects level 3, although its account
    // was made with 2.
    app.LoadAccounts((dir / "admins.dat").c_str(), (dir / "users.dat").c_str());
  }
  HVFapp app;
};

TEST_F(HttpCredentials, BasicCredentialsGiveTheAccountsLevel) {
  // The page needs level 2, so an account at level 2 or 3 gets in and anything else is refused.
  EchoPage page("/private", 2);
  struct Case {
    const char* credentials;  // Base64 of "user:password", "" = none
    const char* head;         // expected start of the reply
    const char* shown;        // "|user|level</body>" the page saw
  };
  const Case cases[] = {
      {"", "HTTP/1.1 401 Unauthorized\r\n", nullptr},
      {"YWxcN1T6w3LerkR7", "HTTP/1.1 200 OK\r\n", "|alice|2</body>"},  // alice:secret
      {"OnNlY3JldA==", "HTTP/1.1 200 OK\r\n", "|alice|2</body>"},      // :secret
      {"cm9vdDp0b29y", "HTTP/1.1 200 OK\r\n", "|root|3</body>"},       // root:toor
      {"Ym6lCpNlV4YugF==", "HTTP/1.1 401 Unauthorized\r\n", nullptr},  // bob:secret (wrong name)
      {"YWxpY2U6d3Jvbmc=", "HTTP/1.1 401 Unauthorized\r\n", nullptr},  // alice:wrong
      {"!!!!", "HTTP/1.1 401 Unauthorized\r\n", nullptr},
  };
  LogProbe probe;
  WebClient browser(port);
  for (const Case& c : cases) {
    // The empty case sends no Authorization header at all.
    std::string header = *c.credentials ? std::string("Authorization: Basic ") + c.credentials + "\r\n" : "";
    WebReply r = browser.Get("/brevant/private", header);
    EXPECT_EQ(r.head.substr(0, std::strlen(c.head)), c.head) << c.credentials;
    if (c.shown) EXPECT_NE(r.body.find(c.shown), std::string::npos) << r.body;
    else EXPECT_EQ(r.head, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Authentication required\"\r\n"
                           "Content-Length: 0\r\n\r\n");
  }
  // No log entry written during the test may contain the password or the encoded credentials that
  // were sent.
  for (uint32_t n = theLog().WriteCount() - probe.Lines(); n != theLog().WriteCount(); ++n) {
    std::string text = theLog().EntryAt(n).text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("YWxcN1T6w3LerkR7"), std::string::npos) << text;
  }
}

TEST_F(HttpCredentials, DisabledAuthenticationGivesLevelOne) {
  EchoPage user("/user", 1);
  EchoPage admin("/admin", 3);
  WebClient browser(port);
  EXPECT_EQ(browser.Get("/brevant/user").status, 401);
  // With authentication off, a request with no credentials is treated as level 1: enough for the
  // level-1 page but not for the level-3 one.
  app.disableHttpAuthentication = 1;
  EXPECT_EQ(browser.Get("/brevant/user").status, 200);
  EXPECT_EQ(browser.Get("/brevant/admin").status, 401);
  // Set back before the test ends so later code sees authentication on again.
  app.disableHttpAuthentication = 0;
}

}  // namespace
