// The information page and the queue listings as a browser gets them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "framework/core/HVFapp.h"
#include "tests/system/LogProbe.h"
#include "tests/web/WebClient.h"
#include "tests/web/WebPagesFixture.h"

namespace {

class HttpPages : public WebPagesFixture {
 protected:
  // Formats one number with a printf-style format into a 64-byte buffer; snprintf cuts off
  // anything longer, which leaves ample room for the "%.1f GB" capacity figures built here.
  static std::string Format(const char* format, double a) {
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
  }
  // Builds one label/value table row with the label right-aligned in bold, ending in CRLF like
  // every line of the served pages; the label may itself be markup, such as a Link.
  static std::string Row(const std::string& label, const std::string& value) {
    return "<tr><td class=\"text-right\"><strong>" + label + "</strong></td><td class=\"text-left\">" + value +
           "</td></tr>\r\n";
  }
  // Builds an anchor to a listing page; `list` is the suffix after "dbase-", so "src-recent"
  // points at the same listing that ListingShowsEveryRecordInStoredOrder fetches.
  static std::string Link(const char* list, const char* text) {
    return std::string("<a href=\"/brevant/dbase-") + list + "\" style=\"text-decoration:none\">" + text + "</a>";
  }
  // Builds the header bar up to its open form tag; callers append the form contents and closing
  // tags, so a page title is matched together with the markup around it.
  static std::string NavBar(const char* title) {
    return std::string("<br><div class=\"navbar navbar-default\" style=\"background: linear-gradient(rgb(223,242,250), "
                       "rgb(179,223,243)); border-color: rgb(143,208,236);\">\r\n") +
           "   <div class=\"container-fluid\">\r\n" + "       <div class=\"navbar-header\">\r\n" +
           "            <span class=\"navbar-brand\" style=\"color: rgb(49,112,143);\">&nbsp;" + title + "</span>\r\n" +
           "</div>\r\n" + "<form class=\"navbar-form navbar-right form-inline\" >\r\n";
  }
  // Builds the document head the pages share. A non-null style adds a style element just before
  // the head closes, as the listings need; the info page passes null and gets none.
  static std::string Head(const char* style) {
    std::string head =
        "<!DOCTYPE HTML>\r\n<html><head>\r\n"
        "<meta http-equiv=\"content-type\" content=\"text/html;charset=ISO-8859-1\">\r\n"
        "<meta http-equiv=\"cache-control\" content=\"no-cache\">\r\n"
        "<meta Hhttp-equiv=\"pragma\" content=\"no-cache\">\r\n"
        "<link href=\"css/bootstrap.min.css\" rel=\"stylesheet\"/>\r\n"
        "<link href=\"css/bootstrap-theme.min.css\" rel=\"stylesheet\"/>\r\n"
        "<script src=\"js/jquery-3.3.1.min.js\"></script>\r\n"
        "<script src=\"js/bootstrap.min.js\"></script>\r\n\r\n"
        "<title>Brevant</title>\r\n";
    if (style) head += std::string("<style>") + style + "</style>";
    return head + "</head>\r\n";
  }
};

// Rebuilds the whole info page from the fixture's contents: three disks in a ready array, source
// lists holding 3, 1 and 0 items and job lists holding 2, 1, 0 and 0.
TEST_F(HttpPages, InfoPageShowsTheArrayAndTheListsByteForByte) {
  // Capacity fills both figures by reference; the expected rows divide them by 1024 and print one
  // decimal, so they follow whatever the array reports and not fixed numbers.
  double total = 0, free = 0;
  array->Capacity(total, free);
  std::string expected =
      Head(nullptr) + "<body>\r\n<div id=\"root\" class=\"container-fluid\">\r\n" + NavBar("Brevant info") +
      "<div class=\"form-group\">\r\n</div>\r\n</form></div></div>\r\n" + "<div class=\"row\">\r\n" +
      "<div class=\"col-xs-4\">\r\n<div class=\"panel panel-default\">" +
      "<div class=\"panel-heading\"><span class=\"glyphicon glyphicon-hdd\"></span>&nbsp;Disk array (RAID4)</div>" +
      "<table class=\"table\">" + Row("Status:", "Ready") + Row("Number of disks:", "3") +
      Row("Total space:", Format("%.1f GB", total / 1024)) + Row("Free space:", Format("%.1f GB", free / 1024)) +
      "</table>\r\n</div>\r\n</div>\r\n" +
      "<div class=\"col-xs-4\">\r\n<div class=\"panel panel-default\">\r\n<div class=\"panel-heading\">"
      "<span class=\"glyphicon glyphicon-picture\"></span>&nbsp;Source database</div>\r\n<table class=\"table\">\r\n" +
      Row(Link("src-recent", "Recent items:"), "3 (3.0 GB)") + Row(Link("src-archive", "Archived items:"), "1 (2.0 GB)") +
      Row(Link("src-trash", "Trash items:"), "0 (0.0 GB)") + "</table>\r\n</div>\r\n</div>\r\n" +
      "<div class=\"col-xs-4\">\r\n<div class=\"panel panel-default\">\r\n<div class=\"panel-heading\">"
      "<span class=\"glyphicon glyphicon-print\"></span>&nbsp;Print jobs</div>\r\n<table class=\"table\">\r\n" +
      Row(Link("out-queued", "Queued items:"), "2") + Row(Link("out-printed", "Printed items:"), "1") +
      Row(Link("out-archive", "Archived items:"), "0") + Row(Link("out-trash", "Trash items:"), "0") +
      "</table>\r\n</div>\r\n</div>\r\n" + "</div>\r\n</div>\r\n</body>\r\n</html>\r\n";

  WebClient browser(port);
  // Both paths must serve the identical page, with and without the .html suffix.
  for (const char* path : {"/brevant/info", "/brevant/info.html"}) {
    WebReply r = browser.Get(path);
    ASSERT_TRUE(r.ok) << path;
    EXPECT_EQ(r.Header("Content-Type"), "text/html");
    EXPECT_EQ(r.body, expected) << path;
  }
}

// Each array state must pick a panel class and a status text; the two degraded states share the
// warning style.
TEST_F(HttpPages, ArrayStateChoosesPanelStyleAndText) {
  struct Case {
    uint8_t state;
    const char* panel;
    const char* text;
  };
  const Case cases[] = {
      {DiskArray::kFailure, "danger", "Failure"},        {DiskArray::kReady, "default", "Ready"},
      {DiskArray::kDegradedData, "warning", "Degraded data"}, {DiskArray::kDegradedParity, "warning", "Degraded parity"},
      {DiskArray::kMaintenance, "info", "Rebuilding ..."},
  };
  WebClient browser(port);
  for (const Case& c : cases) {
    // The state changes between requests on one client, so each reply must show the state set just
    // before it.
    array->SetState(c.state);
    std::string body = browser.Get("/brevant/info").body;
    EXPECT_NE(body.find(std::string("<div class=\"panel panel-") + c.panel + "\"><div class=\"panel-heading\">"
                        "<span class=\"glyphicon glyphicon-hdd\">"),
              std::string::npos)
        << c.text;
    EXPECT_NE(body.find(Row("Status:", c.text)), std::string::npos) << c.text;
  }
}

TEST_F(HttpPages, InfoPageFollowsEveryListChange) {
  // The page is kept between requests; each change must show at the very next request,
  // including one that keeps a list's count and changes only its size.
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string row;
  };
  const Case cases[] = {
      {"image received", [&] { recent.Append(Image("Roll", "Vinyl", 512.0f, false), false); },
       Row(Link("src-recent", "Recent items:"), "4 (3.5 GB)")},
      {"same count, other size",
       [&] {
         // Swapping the last item (512, shown as 0.5 GB) for one of 2048 keeps the count at 4
         // while the size goes from 3.5 to 5.0 GB; a page refreshed only on count changes would
         // still show 3.5.
         recent.RemoveAt(recent.Count() - 1, false);
         recent.Append(Image("Roll", "Vinyl", 2048.0f, false), false);
       },
       Row(Link("src-recent", "Recent items:"), "4 (5.0 GB)")},
      {"image archived", [&] { recent.TransferAt(0, archive, false); },
       Row(Link("src-archive", "Archived items:"), "2 (3.5 GB)")},
      {"image trashed", [&] { archive.TransferAt(0, trash, false); },
       Row(Link("src-trash", "Trash items:"), "1 (2.0 GB)")},
      {"job printed", [&] { queued.TransferAt(0, printed, false); }, Row(Link("out-queued", "Queued items:"), "1")},
      {"job archived", [&] { printed.TransferAt(0, jobsArchive, false); },
       Row(Link("out-archive", "Archived items:"), "1")},
      {"job trashed", [&] { queued.TransferAt(0, jobsTrash, false); }, Row(Link("out-trash", "Trash items:"), "1")},
      {"list emptied", [&] { printed.Clear(false); }, Row(Link("out-printed", "Printed items:"), "0")},
  };
  WebClient browser(port);
  browser.Get("/brevant/info");  // the page is built and kept
  // Totals carry over from case to case: moving the 1.5 GB head of recent makes the archive 2 (3.5
  // GB), and the 2.0 GB archive head then makes the trash 1 (2.0 GB).
  for (const Case& c : cases) {
    c.change();
    std::string after = browser.Get("/brevant/info").body;
    EXPECT_NE(after.find(c.row), std::string::npos) << c.what << "\n" << after;
  }
}

TEST_F(HttpPages, ListingShowsEveryRecordInStoredOrder) {
  WebClient browser(port);
  WebReply r = browser.Get("/brevant/dbase-src-recent");
  ASSERT_EQ(r.status, 200);
  // The rows are searched only from the end of the header on, so header text can never satisfy a
  // row search.
  std::string rows = r.body.substr(r.body.find("</tr></thead>\r\n</tr></thead>\r\n"));
  const QueueRecord* first = recent.Stored(0);
  // The date cell is formatted with the application's own time formatting of the stored record, so
  // the expected row matches whatever that formatting yields.
  std::string date = HVFapp::FormatTime(0x41, first->time);
  EXPECT_NE(rows.find("<tr ><td>" + date + "</td>\r\n<td>Banner 3m</td>\r\n<td>Vinyl matte</td>\r\n"
                      "<td class='text-right'>1536.0</td>\r\n<td></td>\r\n</tr>"),
            std::string::npos)
      << rows;
  // A record whose files are missing is marked; names cannot add markup to the page.
  EXPECT_NE(rows.find("<tr class='danger'><td>"), std::string::npos);
  // A name holding <, >, & and double quotes must appear with each replaced by its entity.
  EXPECT_NE(rows.find("<td>Poster &lt;A0&gt; &amp; &quot;more&quot;</td>"), std::string::npos);
  // Banner before Poster before Flag confirms rows keep the stored order.
  EXPECT_LT(rows.find("Banner 3m"), rows.find("Poster"));
  EXPECT_LT(rows.find("Poster"), rows.find("Flag"));
  EXPECT_NE(r.body.find(NavBar("Source queue: recent items") + "</form></div></div>\r\n"), std::string::npos);
  // Listing pages pass their padding rule to Head, unlike the info page.
  EXPECT_NE(r.body.find("<style>tr td { padding: 5px !important; }</style>"), std::string::npos);

  // The job listing's header ends with a print mode column, and its first row follows the header
  // directly.
  WebReply jobs = browser.Get("/brevant/dbase-out-queued");
  EXPECT_NE(jobs.body.find("<th class=\"text-center\">Print mode</th></tr></thead>\r\n</tr></thead>\r\n<tr ><td>"),
            std::string::npos);
  EXPECT_NE(jobs.body.find("<td>Layout 1</td>\r\n<td>600x600 4 pass</td>\r\n</tr>"), std::string::npos);
}

// An empty list still gets its title and full header, with the table closing right after it.
TEST_F(HttpPages, EmptyListHasHeaderAndNoRows) {
  WebClient browser(port);
  WebReply r = browser.Get("/brevant/dbase-src-trash");
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("Source queue: trash items"), std::string::npos);
  EXPECT_NE(r.body.find("<th class=\"text-center\" width='80px'>Cmd</th></tr></thead>\r\n</tr></thead>\r\n"
                        "</tbody></table>\r\n</div></div>\r\n</div>\r\n</body>\r\n</html>\r\n"),
            std::string::npos)
      << r.body;
}

// A listing name that matches no list is looked up as a file under the binary directory's http
// folder, which answers 404 with an empty body and logs the missing path.
TEST_F(HttpPages, UnknownListingFallsThroughTo404) {
  // The probe is created before the request so that the log line written while serving it is
  // captured.
  LogProbe probe;
  WebClient browser(port);
  EXPECT_EQ(browser.Get("/brevant/dbase-nothing").head, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  EXPECT_TRUE(probe.Has("HTTP", std::string("Missing resource '") + BREVANT_BIN_DIR + "/http/dbase-nothing'"));
}

}  // namespace
