// The information page in a real browser: headless Chromium loads /brevant/info from a
// loopback server with the Bootstrap files of the program's http folder (scripts/fetch-web),
// the test reads what the browser made of it (panels, figures, the styles in force),
// follows the link to a queue listing and keeps screenshots in build/tests/screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "framework/platform/Files.h"
#include "framework/web/HVFhttpresource.h"
#include "tests/support/TempDir.h"
#include "tests/web/WebPagesFixture.h"

namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

// A page of the test that loads the information page in a frame, writes what it finds
// into its own document (which the browser dumps), clicks the link to the recent source
// images and writes what the listing shows.
class BrowserCheckPage : public HVFhttpresource {
 public:
  BrowserCheckPage() {
    SetPath("/browsercheck", 0, false);
    SetHtml(false);
  }
  int Generate(HVFhttprequest&) override {
    Append("%s", R"(<!DOCTYPE html><html><body><pre id="out">pending</pre>
<iframe id="f" src="/brevant/info" width="1280" height="720"></iframe>
<script>
var lines = [], step = 0, f = document.getElementById('f');
function put(k, v) { lines.push(k + '=' + v); }
f.onload = function () {
  var d = f.contentDocument, w = f.contentWindow;
  if (step === 0) {
    step = 1;
    put('panels', d.querySelectorAll('.panel').length);
    d.querySelectorAll('.panel-heading').forEach(function (h, i) { put('heading' + i, h.textContent.trim()); });
    d.querySelectorAll('.panel tr').forEach(function (tr) {
      put('row', tr.cells[0].textContent.trim() + ' ' + tr.cells[1].textContent.trim());
    });
    put('bodyFont', w.getComputedStyle(d.body).fontFamily);
    put('headingImage', w.getComputedStyle(d.querySelector('.panel-default > .panel-heading')).backgroundImage);
    put('glyph', w.getComputedStyle(d.querySelector('.glyphicon-hdd'), '::before').fontFamily);
    put('brand', d.querySelector('.navbar-brand').textContent.trim());
    var link = d.querySelector('a[href="/brevant/dbase-src-recent"]');
    put('link', link ? 'found' : 'missing');
    if (link) link.click(); else finish();
  } else {
    put('listingTitle', d.querySelector('.navbar-brand').textContent.trim());
    var rows = d.querySelectorAll('table.table-striped tbody tr');
    put('listingRows', rows.length);
    put('dangerRows', d.querySelectorAll('tr.danger').length);
    rows.forEach(function (tr) { put('listing', tr.cells[1].textContent.trim()); });
    put('stripe', w.getComputedStyle(rows[0]).backgroundColor);
    finish();
  }
};
function finish() { document.getElementById('out').textContent = '\n' + lines.join('\n') + '\ndone'; }
</script></body></html>)");
    return 1;
  }
};

class WebBrowser : public WebPagesFixture {
 protected:
  void SetUp() override {
    if (!platform::FileExists(kChromium)) GTEST_SKIP() << "no Chromium at " << kChromium << " (scripts/deps installs it)";
    if (!platform::FileExists(std::string(BREVANT_BIN_DIR) + "/http/css/bootstrap.min.css"))
      GTEST_SKIP() << "no Bootstrap in " << BREVANT_BIN_DIR << "/http (run scripts/fetch-web)";
    WebPagesFixture::SetUp();
  }

  // Runs Chromium headless with a fresh profile on `arguments`; returns what it printed.
  std::string Chromium(const std::string& arguments) {
    TempDir profile;
    std::string command = std::string("timeout 90 ") + kChromium +
                          " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                          " --disable-background-networking --disable-component-update --disable-sync"
                          " --no-proxy-server --disable-dev-shm-usage --disable-extensions --disable-default-apps"
                          " --no-pings --disable-domain-reliability"
                          " --disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider,"
                          "AutofillServerCommunication,CertificateTransparencyComponentUpdater,"
                          "NetworkTimeServiceQuerying"
                          // No name is ever looked up: the browser reaches nothing but loopback.
                          " \"--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1\""
                          " --user-data-dir=" +
                          profile.path() + " " + arguments + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
    return out;
  }
  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

TEST_F(WebBrowser, InfoPageShowsStyledPanelsAndLeadsToListing) {
  BrowserCheckPage check;
  std::string dom = Chromium("--virtual-time-budget=15000 --dump-dom " + Url("/brevant/browsercheck"));
  ASSERT_NE(dom.find("\ndone"), std::string::npos) << dom;

  for (const char* line : {
           "panels=3",
           "heading0=Disk array (RAID4)",
           "heading1=Source database",
           "heading2=Print jobs",
           "row=Status: Ready",
           "row=Number of disks: 3",
           "row=Recent items: 3 (3.0 GB)",
           "row=Archived items: 1 (2.0 GB)",
           "row=Trash items: 0 (0.0 GB)",
           "row=Queued items: 2",
           "row=Printed items: 1",
           "brand=Brevant info",
           "link=found",
           // Bootstrap's font, the theme's panel gradient and the icon font are in force.
           "glyph=\"Glyphicons Halflings\"",
           "listingTitle=Source queue: recent items",
           "listingRows=3",
           "dangerRows=1",
           "listing=Banner 3m",
           "listing=Poster &lt;A0&gt; &amp; \"more\"",
           "listing=Flag",
       }) {
    EXPECT_NE(dom.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << dom;
  }
  EXPECT_NE(dom.find("bodyFont=\"Helvetica Neue\""), std::string::npos) << dom;
  EXPECT_NE(dom.find("headingImage=linear-gradient("), std::string::npos) << dom;
  // Striped rows: the first body row has Bootstrap's grey.
  EXPECT_NE(dom.find("stripe=rgb(249, 249, 249)"), std::string::npos) << dom;
}

TEST_F(WebBrowser, ScreenshotsOfInfoAndListing) {
  platform::MakeDirs("screenshots");
  struct Shot {
    const char* file;
    const char* path;
  };
  for (const Shot& s : {Shot{"screenshots/web_info.png", "/brevant/info"},
                        Shot{"screenshots/web_listing.png", "/brevant/dbase-src-recent"}}) {
    platform::RemoveFile(s.file);
    Chromium(std::string("--hide-scrollbars --window-size=1280,600 --virtual-time-budget=5000 --screenshot=") +
             s.file + " " + Url(s.path));
    std::string png;
    ASSERT_TRUE(platform::ReadFile(s.file, png)) << s.file;
    EXPECT_GT(png.size(), 1000u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  }
}

}  // namespace
