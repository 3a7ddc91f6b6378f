#pragma once
// The HTTP/1.1 server for the operator's browser. It serves the pages registered as
// HVFhttpresource objects under one root path ("/brevant/"), static files (style sheets,
// scripts, fonts) from the "http" folder, and relays every other request to another web
// server (the printer controller's) over a relay connection of its own per browser
// connection, so that one address gives the browser both.
//
// One server per process, listening on one port with a thread per browser connection;
// each connection is a copy of the server object (Clone) that answers its requests in
// order (keep-alive) until the browser closes it or a request cannot be read.
//
// Replies are fixed: 200 with Content-Length and the extra header lines, 401 (with a Basic
// challenge), 404 and 500 with an empty body. Requests beyond the limits below get 400,
// 413, 414 or 431 and the connection is closed. Static paths never leave the file folder.
#include <cstdint>
#include <mutex>
#include <string>

#include "framework/net/HVFsocket.h"
#include "framework/web/HVFhttprequest.h"

class HVFhttpresource;

class HVFhttp : public HVFsocket {
 public:
  static constexpr int kRootSize = 64;
  static constexpr int kForwardFieldSize = 64;
  static constexpr int kLineLimit = 2047;          // characters of a request or header line
  static constexpr int kHeadLimit = 8192;          // bytes of a request head
  static constexpr int kCredentialsLimit = 127;    // characters of the Base64 credentials
  static constexpr int kRelayPiece = 2048;         // bytes per relayed body piece
  static constexpr int kReadAhead = 4096;
  static constexpr int kDefaultForwardTimeoutSeconds = 3;
  static constexpr int kDefaultRelayReceiveTimeoutMs = 30000;
  static constexpr int kDefaultMaxBody = 1 << 20;  // bytes of a POST body
  static constexpr const char* kDefaultFileFolder = "http";
  static constexpr const char* kDefaultSecondFolder = "DI-Raridivar/http";

  HVFhttp();
  // Copies the root path, the forwarding settings and the file and limit settings.
  HVFhttp(const HVFhttp& other);
  ~HVFhttp() override;

  HVFsocket* Clone() const override;
  // Answers the requests of one browser connection, then closes the relay connection.
  void Run() override;

  // --- the process-wide server (the application's boot sequence) ---
  // Creates the server once and listens ("HTTP", thread per connection, logging on) on
  // `port` of `bindAddress` (null: the sockets' default); a later call only listens again
  // when the server is not listening. False when the port cannot be opened.
  static bool Start(const char* root, int port, const char* bindAddress = nullptr);
  // Forwarding of the process-wide server: "*" relays every path outside the root path,
  // any other pattern the paths that begin with it. Null pattern: no forwarding.
  static void SetForward(const char* pattern, const char* host, int port);
  static HVFhttp* Server();  // null before Start

  // --- this object as a server (Start uses these; tests run servers of their own) ---
  bool Open(const char* root, int port, const char* bindAddress = nullptr);
  void Forward(const char* pattern, const char* host, int port);
  // Settings read by connections accepted later.
  void SetFileFolders(const char* folder, const char* secondFolder);
  void SetForwardTimeout(int seconds) { forwardTimeoutSeconds_ = seconds; }
  void SetRelayReceiveTimeout(int milliseconds) { relayReceiveTimeoutMs_ = milliseconds; }
  void SetMaxBody(int bytes) { maxBody_ = bytes; }
  const char* Root() const { return root_; }

 private:
  struct ForwardSettings {
    bool set = false;
    char pattern[kForwardFieldSize] = {};
    char host[kForwardFieldSize] = {};
    int port = 0;
  };
  enum class Step { Next, End };

  // 0 = request read; -1 = the connection ends (closed, failed or timed out); otherwise
  // the status of the error reply (400, 413, 414, 431) after which the connection ends.
  int ReadRequest(HVFhttprequest& r);
  // One line into line_ (CR dropped); 1 = line, -1 = connection ended, else an error status.
  int ReadLine(HVFhttprequest& r, int& headBytes, int tooLongStatus);
  void ReadCredentials(HVFhttprequest& r, const char* line);
  Step Serve(HVFhttprequest& r);
  Step Relay(HVFhttprequest& r);
  // Relays one reply (only its head when it answers a HEAD request); 1 = done, 0 = nothing
  // reached the browser (the relay failed before the reply head was complete), -1 = the
  // browser got part of a reply.
  int RelayOnce(bool headRequest);
  Step ServeResource(HVFhttpresource& resource, HVFhttprequest& r, bool& served);
  Step ServeFile(const char* resourcePath);
  // The 200 reply with `extraHeaders` and the body, into reply_.
  void ComposeOk(const char* extraHeaders, const char* body, size_t length);
  bool SendComposed();
  bool SendFixed(const char* reply);
  void SendErrorAndDrain(int status);

  // Settings (copied by Clone; the forwarding guarded by settingsMutex_ on the server).
  mutable std::mutex settingsMutex_;
  char root_[kRootSize] = {};
  ForwardSettings forward_;
  std::string fileFolder_ = kDefaultFileFolder;
  std::string secondFolder_ = kDefaultSecondFolder;
  int forwardTimeoutSeconds_ = kDefaultForwardTimeoutSeconds;
  int relayReceiveTimeoutMs_ = kDefaultRelayReceiveTimeoutMs;
  int maxBody_ = kDefaultMaxBody;

  // Connection state (copies only).
  HVFhttprequest request_;
  HVFsocket relay_;
  char line_[kLineLimit + 1] = {};
  int lineLength_ = 0;
  std::string reply_;
  size_t replyHead_ = 0;  // bytes of reply_ before the body
};
