/*
 * Serves a single status page over HTTP. Run collects the request head up to the blank line,
 * within kMaxHeadBytes and a receive time-out. It passes the head to Answer, logs the request line
 * and the status, and sends the answer once. Answer looks only at the request line (method, path
 * and version marker) and maps it to 400, 405, 200 or 404. Page renders the PrinterState and
 * passes every text value through EscapeHtml.
 */
#include "tools/printer/PrinterWebPort.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/printer/PrinterLog.h"
#include "tools/printer/PrinterState.h"

namespace {

// Content-Length is always the body's size, even when `withBody` is false, which is what a HEAD
// answer needs.
std::string Response(int code, const char* reason, const std::string& body, bool withBody) {
  char head[256];
  std::snprintf(head, sizeof(head),
                "HTTP/1.1 %d %s\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: %zu\r\n"
                "Cache-Control: no-store\r\nConnection: close\r\n\r\n",
                code, reason, body.size());
  return withBody ? head + body : std::string(head);
}

std::string Page(PrinterState& state) {
  const PrinterOptions& o = state.options();
  PrinterStatusRecord s = state.Status();
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + PrinterWebPort::EscapeHtml(o.printerName) +
      "</title></head>\n<body>\n<h1>" + PrinterWebPort::EscapeHtml(o.printerName) + "</h1>\n";
  char buf[512];
  std::snprintf(buf, sizeof(buf),
                "<p>State: %s (%d)<br>Prints: %u<br>Progress: %u%%<br>Lines printed: %u of %u (%u received)"
                "<br>Printed length: %u mm<br>Speed: %u lines/s</p>\n",
                s.state == 9 ? "printing" : "ready", s.state, s.printCount, s.progress, s.linesPrinted, s.totalLines,
                s.linesReceived, s.printedMm, s.speed);
  page += buf;
  page += "<h2>Print modes</h2>\n<table border=\"1\"><tr><th>Letter</th><th>Name</th><th>Resolution</th>"
          "<th>Levels</th></tr>\n";
  for (const PrinterModeRecord& m : state.modes()) {
    char name[40] = {};
    std::memcpy(name, m.name, sizeof(m.name));
    // snprintf cuts a row that would pass 512 bytes, so a very long escaped name ends up
    // truncated.
    std::snprintf(buf, sizeof(buf), "<tr><td>%s</td><td>%s</td><td>%u x %u</td><td>%u</td></tr>\n",
                  PrinterWebPort::EscapeHtml(std::string(1, m.letter)).c_str(),
                  PrinterWebPort::EscapeHtml(name).c_str(), m.resolutionX, m.resolutionY, m.dropLevelCount);
    page += buf;
  }
  page += "</table>\n</body></html>\n";
  return page;
}

}  // namespace

// Only the five characters that are special in HTML text and attributes are replaced; all other
// bytes, UTF-8 sequences included, are copied unchanged.
std::string PrinterWebPort::EscapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PrinterWebPort::Answer(PrinterState& state, const std::string& head) {
  size_t eol = head.find("\r\n");
  // With no CRLF, `eol` is npos and the whole head counts as the request line.
  std::string line = head.substr(0, eol);
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
  // The line needs two spaces, and "HTTP/" must follow the second one. For example, "GET /" alone
  // gets a 400.
  if (sp1 == std::string::npos || sp2 == std::string::npos || line.compare(sp2 + 1, 5, "HTTP/") != 0) {
    // 400 and 405 answers carry their body even for HEAD, because the method has not been accepted
    // yet.
    return Response(400, "Bad Request", "<html><body>Bad request</body></html>\n", true);
  }
  std::string method = line.substr(0, sp1);
  std::string path = line.substr(sp1 + 1, sp2 - sp1 - 1);
  if (method != "GET" && method != "HEAD") {
    return Response(405, "Method Not Allowed", "<html><body>Method not allowed</body></html>\n", true);
  }
  bool body = method == "GET";
  size_t q = path.find('?');
  // The query string is dropped, so "/printer/?x=1" still gets the page.
  std::string p = path.substr(0, q);
  if (p == "/" || p == "/index.html" || p == "/printer" || p == "/printer/") {
    return Response(200, "OK", Page(state), body);
  }
  return Response(404, "Not Found", "<html><body>Not found</body></html>\n", body);
}

void PrinterWebPort::Run() {
  std::string peer = PeerAddress();
  SetReceiveTimeout(kReceiveTimeoutMs);
  std::string head;
  char buf[2048];
  while (head.find("\r\n\r\n") == std::string::npos) {
    // The size is checked before each receive, so a head can grow to almost 2 KiB past the limit
    // before it is refused. It is accepted if its blank line arrives first.
    if (head.size() > static_cast<size_t>(kMaxHeadBytes)) {
      PrinterLog::Write("web", "request head from %s longer than %d bytes: refused", peer.c_str(), kMaxHeadBytes);
      std::string r = Response(431, "Request Header Fields Too Large", "", true);
      Send(r.data(), static_cast<int>(r.size()));
      return;
    }
    int n = Receive(buf, sizeof(buf), false);
    // A time-out or a close ends the connection without an answer; it is logged only when part of
    // a head had arrived.
    if (n <= 0) {
      if (!head.empty()) PrinterLog::Write("web", "request from %s incomplete", peer.c_str());
      return;
    }
    // Bytes after the blank line (a request body) may arrive here; they are ignored.
    head.append(buf, static_cast<size_t>(n));
  }
  std::string answer = Answer(*state_, head);
  std::string request = head.substr(0, std::min<size_t>(head.find("\r\n"), 100));
  // "HTTP/1.1 " is 9 characters, so this leaves "404 Not Found" and the like.
  std::string status = answer.substr(9, answer.find("\r\n") - 9);
  PrinterLog::Write("web", "%s \"%s\" -> %s", peer.c_str(), request.c_str(), status.c_str());
  Send(answer.data(), static_cast<int>(answer.size()));
}
