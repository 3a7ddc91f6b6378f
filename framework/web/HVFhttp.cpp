#include "framework/web/HVFhttp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <strings.h>
#include <vector>

#include "framework/core/HVFapp.h"
#include "framework/core/HVFformat.h"
#include "framework/core/HVFlog.h"
#include "framework/platform/FileLookup.h"
#include "framework/platform/Files.h"
#include "framework/web/HVFhttpresource.h"

namespace {

constexpr const char* kReply401 =
    "HTTP/1.1 401 Unauthorized\r\n"
    "WWW-Authenticate: Basic realm=\"Authentication required\"\r\n"
    "Content-Length: 0\r\n\r\n";
constexpr const char* kReply404 = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
constexpr const char* kReply500 = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";

// Limits of the drain after an error reply: the rest of a refused request is read (and
// dropped) for a moment so that closing does not reset the connection under the reply.
constexpr int kDrainBytes = 65536;
constexpr int kDrainWaitMs = 200;
constexpr size_t kRelayHeadLimit = 65536;

struct FileType {
  const char* extension;
  const char* type;
};
constexpr FileType kFileTypes[] = {
    {"css", "text/css"},   {"html", "text/html"}, {"ico", "image/png"},   {"js", "text/javascript"},
    {"ttf", "font/ttf"},   {"woff", "font/woff"}, {"woff2", "font/woff2"},
};

std::mutex& ServerMutex() {
  static std::mutex m;
  return m;
}
HVFhttp*& TheServer() {
  static HVFhttp* server = nullptr;  // guarded by ServerMutex(); lives for the process
  return server;
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Standard Base64; a character outside the alphabet counts as 0.
std::string DecodeBase64(const char* text) {
  auto value = [](char c) -> unsigned {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
  };
  std::string out;
  size_t n = std::strlen(text);
  for (size_t i = 0; i < n; i += 4) {
    unsigned v = 0;
    for (size_t k = 0; k < 4; ++k) v = (v << 6) | (i + k < n ? value(text[i + k]) : 0);
    out += static_cast<char>((v >> 16) & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  }
  out.resize(std::strlen(out.c_str()));  // padding decodes to terminators
  return out;
}

void Wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

// A path for a log line: characters outside printable ASCII shown as '?'.
std::string Printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) c = '?';
  }
  return out;
}

// The file part of a resource path, percent-decoded once, as a path relative to the file
// folder (no leading '/'). False when it could leave the folder: not starting with '/', a
// ".." part (also when written with %2e), a backslash, a NUL or another control byte.
bool SafeRelativePath(const std::string& resourcePath, std::string& out) {
  if (resourcePath.empty() || resourcePath[0] != '/') return false;
  std::string decoded;
  for (size_t i = 0; i < resourcePath.size(); ++i) {
    char c = resourcePath[i];
    if (c == '%') {
      if (i + 2 >= resourcePath.size()) return false;
      int hi = HVFformat::HexDigit(resourcePath[i + 1]), lo = HVFformat::HexDigit(resourcePath[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == 0x7F) return false;
    decoded += c;
  }
  // Parts: no "..", no "." and no empty part except a trailing one (a folder name).
  size_t start = 1;
  while (start <= decoded.size()) {
    size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    std::string part = decoded.substr(start, end - start);
    if (part == ".." || part == ".") return false;
    if (part.empty() && end != decoded.size()) return false;
    start = end + 1;
  }
  out = decoded.substr(1);
  return true;
}

const char* StatusLine(int status) {
  switch (status) {
    case 413: return "HTTP/1.1 413 Payload Too Large\r\n";
    case 414: return "HTTP/1.1 414 URI Too Long\r\n";
    case 431: return "HTTP/1.1 431 Request Header Fields Too Large\r\n";
    default: return "HTTP/1.1 400 Bad Request\r\n";
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction and settings

HVFhttp::HVFhttp() = default;

HVFhttp::HVFhttp(const HVFhttp& other) : HVFsocket(other) {
  std::lock_guard<std::mutex> lk(other.settingsMutex_);
  std::memcpy(root_, other.root_, sizeof root_);
  forward_ = other.forward_;
  fileFolder_ = other.fileFolder_;
  secondFolder_ = other.secondFolder_;
  forwardTimeoutSeconds_ = other.forwardTimeoutSeconds_;
  relayReceiveTimeoutMs_ = other.relayReceiveTimeoutMs_;
  maxBody_ = other.maxBody_;
}

HVFhttp::~HVFhttp() = default;

HVFsocket* HVFhttp::Clone() const { return new HVFhttp(*this); }

bool HVFhttp::Start(const char* root, int port, const char* bindAddress) {
  std::lock_guard<std::mutex> lk(ServerMutex());
  HVFhttp*& server = TheServer();
  if (!server) server = new HVFhttp;
  else if (server->IsOpen()) return true;
  return server->Open(root, port, bindAddress);
}

void HVFhttp::SetForward(const char* pattern, const char* host, int port) {
  std::lock_guard<std::mutex> lk(ServerMutex());
  if (HVFhttp* server = TheServer()) server->Forward(pattern, host, port);
}

HVFhttp* HVFhttp::Server() {
  std::lock_guard<std::mutex> lk(ServerMutex());
  return TheServer();
}

bool HVFhttp::Open(const char* root, int port, const char* bindAddress) {
  {
    std::lock_guard<std::mutex> lk(settingsMutex_);
    std::memset(root_, 0, sizeof root_);
    std::strncpy(root_, root ? root : "/", kRootSize - 1);
  }
  return Listen("HTTP", port, true, true, bindAddress);
}

void HVFhttp::Forward(const char* pattern, const char* host, int port) {
  std::lock_guard<std::mutex> lk(settingsMutex_);
  forward_ = ForwardSettings();
  if (!pattern || !host) return;
  forward_.set = true;
  std::strncpy(forward_.pattern, pattern, kForwardFieldSize - 1);
  std::strncpy(forward_.host, host, kForwardFieldSize - 1);
  forward_.port = port;
}

void HVFhttp::SetFileFolders(const char* folder, const char* secondFolder) {
  std::lock_guard<std::mutex> lk(settingsMutex_);
  fileFolder_ = folder ? folder : kDefaultFileFolder;
  secondFolder_ = secondFolder ? secondFolder : "";
}

// ---------------------------------------------------------------------------------------
// Reading requests

int HVFhttp::ReadLine(HVFhttprequest& r, int& headBytes, int tooLongStatus) {
  lineLength_ = 0;
  for (;;) {
    char c;
    if (Receive(&c, 1, true) != 1) return -1;
    if (++headBytes > kHeadLimit) return 431;
    if (forward_.set) r.raw += c;
    if (c == '\r') continue;
    if (c == '\n') break;
    if (lineLength_ >= kLineLimit) return tooLongStatus;
    line_[lineLength_++] = c;
  }
  line_[lineLength_] = 0;
  return 1;
}

int HVFhttp::ReadRequest(HVFhttprequest& r) {
  r.Reset();
  int headBytes = 0;
  // Empty lines before a request line are skipped (some clients end a body with CRLF).
  do {
    int rc = ReadLine(r, headBytes, 414);
    if (rc != 1) return rc;
  } while (lineLength_ == 0);

  // Request line: method and target are the first two blank-separated words.
  {
    const char* p = line_;
    while (*p == ' ') ++p;
    const char* m = p;
    while (*p && *p != ' ') ++p;
    size_t mlen = static_cast<size_t>(p - m);
    while (*p == ' ') ++p;
    const char* t = p;
    while (*p && *p != ' ') ++p;
    size_t tlen = static_cast<size_t>(p - t);
    if (mlen == 0 || tlen == 0 || mlen >= sizeof r.method) return 400;
    if (tlen >= sizeof r.path) return 414;
    std::memcpy(r.method, m, mlen);
    r.method[mlen] = 0;
    std::memcpy(r.path, t, tlen);
    r.path[tlen] = 0;
    r.post = strcasecmp(r.method, "POST") == 0;
  }

  long long contentLength = 0;
  for (;;) {
    int rc = ReadLine(r, headBytes, 431);
    if (rc != 1) return rc;
    if (lineLength_ == 0) break;
    if (r.post) {
      // Header names are case-insensitive: a body whose length went unseen would be
      // read as the next request.
      if (const char* cl = strcasestr(line_, "Content-Length:")) {
        const char* v = std::strchr(cl, ' ');
        if (!v) return 400;
        while (*v == ' ') ++v;
        char* end = nullptr;
        if (!std::isdigit(static_cast<unsigned char>(*v))) return 400;
        contentLength = std::strtoll(v, &end, 10);
        while (end && (*end == ' ' || *end == '\t')) ++end;
        if (!end || *end) return 400;
        if (contentLength > maxBody_) return 413;
      }
    }
    if (std::strstr(line_, "Authorization: Basic ")) ReadCredentials(r, line_);
  }

  if (r.post && contentLength > 0) {
    int n = static_cast<int>(contentLength);
    r.body.reset(new char[static_cast<size_t>(n) + 1]);
    int got = Receive(r.body.get(), n, true);
    if (got != n) return -1;  // closed or timed out inside the body
    r.body[n] = 0;
    r.bodyLength = n;
    if (forward_.set) r.raw.append(r.body.get(), static_cast<size_t>(n));
  }
  return 0;
}

void HVFhttp::ReadCredentials(HVFhttprequest& r, const char* line) {
  // The third blank-separated word: "Authorization:", "Basic", the credentials.
  const char* p = line;
  for (int word = 0; word < 2; ++word) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
  }
  while (*p == ' ') ++p;
  const char* e = p;
  while (*e && *e != ' ') ++e;
  size_t n = static_cast<size_t>(e - p);
  if (n == 0 || n > static_cast<size_t>(kCredentialsLimit)) return;
  std::string encoded(p, n);
  std::string text = DecodeBase64(encoded.c_str());
  Wipe(encoded);
  size_t colon = text.find(':');
  HVFapp* app = HVFapp::Get();
  if (colon != std::string::npos && colon < 32 && app) {
    char name[32] = {};
    std::memcpy(name, text.data(), colon);
    int level = app->Authenticate(name, text.c_str() + colon + 1);
    if (level > 0) {
      std::strncpy(r.user, name, sizeof r.user - 1);
      r.level = static_cast<uint8_t>(level);
    }
  }
  Wipe(text);
}

// ---------------------------------------------------------------------------------------
// Serving

void HVFhttp::Run() {
  SetReceiveBuffer(kReadAhead);
  relay_.SetReceiveTimeout(relayReceiveTimeoutMs_);
  for (;;) {
    int rc = ReadRequest(request_);
    if (rc < 0) break;
    if (rc > 0) {
      Log("Refused request (%d)", rc);
      SendErrorAndDrain(rc);
      break;
    }
    Step step;
    try {
      step = Serve(request_);
    } catch (...) {
      Log("HTTP thread failure! '%s'", Printable(request_.path).c_str());
      SendFixed(kReply500);
      step = Step::End;
    }
    if (step == Step::End) break;
  }
  request_.Reset();
  if (forward_.set) relay_.Close();  // writes "Disconnected" on channel 0
}

HVFhttp::Step HVFhttp::Serve(HVFhttprequest& r) {
  int level = r.level;
  HVFapp* app = HVFapp::Get();
  if (app && app->disableHttpAuthentication && level < 1) level = 1;

  if (forward_.set) {
    bool relay = std::strcmp(forward_.pattern, "*") == 0 ? !StartsWith(r.path, root_)
                                                          : StartsWith(r.path, forward_.pattern);
    if (relay) return Relay(r);
  }

  // The resource path: the root path minus its last character is taken off the front
  // ("/brevant/info.html" -> "/info.html").
  const char* path = r.path;
  size_t rootLength = std::strlen(root_);
  if (rootLength > 0 && StartsWith(path, root_)) path += rootLength - 1;
  std::string resourcePath = path;

  std::vector<HVFhttpresource*> table = HVFhttpresource::Registered();
  for (int pass = 0; pass < 2; ++pass) {
    for (HVFhttpresource* res : table) {
      if (pass == 0 && res->SecondPass()) continue;
      if (!res->Matches(resourcePath.c_str())) continue;
      if (level < res->RequiredLevel()) return SendFixed(kReply401) ? Step::Next : Step::End;
      bool served = false;
      Step step = ServeResource(*res, r, served);
      if (served) return step;
    }
  }
  return ServeFile(resourcePath.c_str());
}

HVFhttp::Step HVFhttp::ServeResource(HVFhttpresource& res, HVFhttprequest& r, bool& served) {
  // One request at a time per resource: the reply is generated and copied into this
  // connection's reply buffer under the resource's lock, and the resource is emptied
  // before it is unlocked (also when the page fails). The copy then goes out after the
  // lock is released, so that a slow browser does not hold the page up for the others.
  struct Guard {
    HVFhttpresource& res;
    ~Guard() {
      res.Empty();
      res.Unlock();
    }
  };
  {
    res.Lock();
    Guard guard{res};
    const int generated = res.Generate(r);
    if (generated == HVFhttpresource::kNotFound) {
      served = true;
      return SendFixed(kReply404) ? Step::Next : Step::End;
    }
    if (generated != 1) return Step::Next;
    served = true;
    char header[160];
    std::snprintf(header, sizeof header, "Content-Type: %s\r\n", res.ContentType());
    ComposeOk(header, res.Content(), res.ContentLength());
  }
  return SendComposed() ? Step::Next : Step::End;
}

HVFhttp::Step HVFhttp::ServeFile(const char* resourcePath) {
  std::string rp = resourcePath;
  size_t q = rp.rfind('?');
  if (q != std::string::npos) rp.resize(q);
  std::string name = fileFolder_ + rp;

  std::string relative;
  if (!SafeRelativePath(rp, relative)) {
    Log("Refused resource '%s'", Printable(name).c_str());
    return SendFixed(kReply404) ? Step::Next : Step::End;
  }
  std::string folder = fileFolder_;
  std::string file = folder + "/" + relative;
  if (!platform::FileExists(file)) {
    std::string found = platform::FindNoCase(folder, relative);
    if (found.empty() && !secondFolder_.empty()) {
      folder = secondFolder_;
      file = folder + "/" + relative;
      if (!platform::FileExists(file)) found = platform::FindNoCase(folder, relative);
      else found = file;
    }
    if (!found.empty()) file = found;
  }
  if (!platform::FileExists(file) || platform::IsDirectory(file)) {
    Log("Missing resource '%s'", Printable(name).c_str());
    return SendFixed(kReply404) ? Step::Next : Step::End;
  }
  // A link inside the folder must not lead out of it.
  if (!platform::IsInside(folder, file)) {
    Log("Refused resource '%s'", Printable(name).c_str());
    return SendFixed(kReply404) ? Step::Next : Step::End;
  }
  std::string content;
  if (!platform::ReadFile(file, content)) {
    Log("Missing resource '%s'", Printable(name).c_str());
    return SendFixed(kReply404) ? Step::Next : Step::End;
  }
  std::string headers = "Cache-Control: max-age=3600\r\n";
  size_t dot = file.rfind('.');
  if (dot != std::string::npos) {
    const char* ext = file.c_str() + dot + 1;
    for (const FileType& t : kFileTypes) {
      if (std::strcmp(ext, t.extension) == 0) {
        headers += "Content-Type: ";
        headers += t.type;
        headers += "\r\n";
        break;
      }
    }
  }
  ComposeOk(headers.c_str(), content.data(), content.size());
  return SendComposed() ? Step::Next : Step::End;
}

// ---------------------------------------------------------------------------------------
// Relay to the other web server

HVFhttp::Step HVFhttp::Relay(HVFhttprequest& r) {
  // A relay connection kept from an earlier request may have been closed by the other
  // server meanwhile: then it is opened once more and the request sent again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool reused = relay_.IsConnected();
    if (!reused) {
      if (!relay_.Connect("HTTP-Fwd", forward_.host, forward_.port, forwardTimeoutSeconds_, false)) {
        return SendFixed(kReply404) ? Step::Next : Step::End;
      }
      relay_.SetReceiveBuffer(kReadAhead);
    }
    int rc = -1;
    if (relay_.Send(r.raw.data(), static_cast<int>(r.raw.size())) == static_cast<int>(r.raw.size())) {
      rc = RelayOnce(strcasecmp(r.method, "HEAD") == 0);
    }
    if (rc == 1) return Step::Next;
    relay_.Close();
    if (rc < 0) return Step::End;  // the browser has part of a reply: it cannot go on
    if (!reused) break;
  }
  return SendFixed(kReply404) ? Step::Next : Step::End;
}

int HVFhttp::RelayOnce(bool headRequest) {
  // The reply head, line by line with CR dropped; each line goes to the browser with
  // CRLF. The head is passed on in one piece once it is complete.
  std::string head, line;
  long long contentLength = -1;
  int status = 0;
  for (;;) {
    line.clear();
    for (;;) {
      char c;
      if (relay_.Receive(&c, 1, true) != 1) return 0;
      if (c == '\r') continue;
      if (c == '\n') break;
      line += c;
      if (head.size() + line.size() > kRelayHeadLimit) return 0;
    }
    head += line;
    head += "\r\n";
    if (line.empty()) break;
    if (status == 0) {
      const char* sp = std::strchr(line.c_str(), ' ');
      status = sp ? std::atoi(sp + 1) : 0;
    } else if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
      contentLength = std::atoll(line.c_str() + 15);
    }
  }
  if (Send(head.data(), static_cast<int>(head.size())) != static_cast<int>(head.size())) return -1;

  // The reply to HEAD has no body whatever its Content-Length says (that is the length a
  // GET would get); waiting for one would hold the browser until the relay times out.
  bool noBody = headRequest || (status >= 100 && status < 200) || status == 204 || status == 304;
  if (noBody) return 1;
  char piece[kRelayPiece];
  if (contentLength < 0) {
    // No length: the body runs until the other server closes; so does this connection.
    for (;;) {
      int n = relay_.Receive(piece, kRelayPiece, false);
      if (n <= 0) return -1;
      if (Send(piece, n) != n) return -1;
    }
  }
  while (contentLength > 0) {
    int want = static_cast<int>(std::min<long long>(contentLength, kRelayPiece));
    int n = relay_.Receive(piece, want, true);
    if (n != want) return -1;
    if (Send(piece, n) != n) return -1;
    contentLength -= n;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// Replies

bool HVFhttp::SendFixed(const char* reply) {
  return Send(reply, 0) > 0;
}

void HVFhttp::ComposeOk(const char* extraHeaders, const char* body, size_t length) {
  char status[64];
  std::snprintf(status, sizeof status, "HTTP/1.1 200 OK\r\nContent-Length: %d\r\n", static_cast<int>(length));
  reply_.clear();
  reply_ += status;
  reply_ += extraHeaders;
  reply_ += "\r\n";
  replyHead_ = reply_.size();
  reply_.append(body, length);
}

bool HVFhttp::SendComposed() {
  // Head and body leave in one send, so that no reply waits for an acknowledgement
  // between its two parts; only a very large body is sent on its own.
  constexpr size_t kOneSend = 1 << 20;
  size_t first = reply_.size() <= kOneSend ? reply_.size() : replyHead_;
  if (Send(reply_.data(), static_cast<int>(first)) != static_cast<int>(first)) {
    theLog().Write(0, "HTTP: write error (1)");
    return false;
  }
  size_t rest = reply_.size() - first;
  if (rest > 0 && Send(reply_.data() + first, static_cast<int>(rest)) != static_cast<int>(rest)) {
    theLog().Write(0, "HTTP: write error (2)");
    return false;
  }
  return true;
}

void HVFhttp::SendErrorAndDrain(int status) {
  std::string reply = StatusLine(status);
  reply += "Content-Length: 0\r\nConnection: close\r\n\r\n";
  if (Send(reply.data(), static_cast<int>(reply.size())) <= 0) return;
  SetReceiveBuffer(0);
  SetReceiveTimeout(kDrainWaitMs);
  char sink[4096];
  for (int drained = 0; drained < kDrainBytes;) {
    int n = Receive(sink, sizeof sink, false);
    if (n <= 0) break;
    drained += n;
  }
}
