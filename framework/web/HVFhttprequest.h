#pragma once
// One HTTP request as HVFhttp reads it from a browser connection. A connection keeps one
// record and resets it before every request; pages read it in HVFhttpresource::Generate.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

struct HVFhttprequest {
  static constexpr int kMethodSize = 20;      // 19 characters and a terminator
  static constexpr int kPathSize = 2032;      // 2031 characters and a terminator
  static constexpr int kUserSize = 80;        // 79 characters and a terminator

  char method[kMethodSize] = {};
  char path[kPathSize] = {};                  // the request target, query included
  bool post = false;                          // the method is "POST" in any letter case
  std::unique_ptr<char[]> body;               // POST body plus a terminator, or null
  int bodyLength = 0;
  char user[kUserSize] = {};                  // authenticated user ("" = nobody)
  uint8_t level = 0;                          // access level of the credentials (0 = none)
  // Bytes as received (head, then body), kept only while forwarding is configured.
  std::string raw;

  void Reset() {
    method[0] = 0;
    path[0] = 0;
    post = false;
    body.reset();
    bodyLength = 0;
    user[0] = 0;
    level = 0;
    raw.clear();
  }
};
