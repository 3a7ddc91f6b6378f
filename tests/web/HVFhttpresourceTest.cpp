// Reply building of pages: the generated head, growth of the content, the page helpers
// and path patterns.
#include "framework/web/HVFhttpresource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Title, style and script are each written once inside the head, in that order, after the default
// head text.
TEST(HVFhttpresource, HeadCarriesTitleStyleAndScriptOnce) {
  HVFhttpresource page;
  page.SetTitle("Status");
  page.SetStyle("td { color: red; }");
  page.SetScript("var a = 1;");
  page.Append("<body>%d</body>", 7);
  page.Finish();
  std::string text = page.Content();
  std::string head = HVFhttpresource::kDefaultHead;
  EXPECT_EQ(text, head + "\r\n<title>Status</title>\r\n<style>td { color: red; }</style>"
                         "<script>\r\nvar a = 1;\r\n</script></head>\r\n<body>7</body></html>\r\n");
  EXPECT_EQ(page.ContentLength(), text.size());
  // Emptied, the next reply starts again with the default title and no style or script.
  page.Empty();
  page.Append("x");
  text = page.Content();
  EXPECT_NE(text.find("<title>Brevant</title>\r\n</head>\r\nx"), std::string::npos) << text;
}

TEST(HVFhttpresource, ContentGrowsInSteps) {
  HVFhttpresource page;
  page.SetHtml(false);
  page.Append("a");
  // The first append allocates exactly one growth step.
  EXPECT_EQ(page.Capacity(), HVFhttpresource::kGrowStep);
  std::string chunk(1000, 'b');
  for (int i = 0; i < 100; ++i) page.Append("%s", chunk.c_str());
  // 100 chunks of 1000 bytes after the single "a" give 100001 bytes.
  EXPECT_EQ(page.ContentLength(), 100001u);
  EXPECT_EQ(page.Capacity() % HVFhttpresource::kGrowStep, 0u);
  // Capacity stays a whole number of steps and always leaves at least kMinimumFree bytes unused
  // after the content.
  EXPECT_GE(page.Capacity() - page.ContentLength(), HVFhttpresource::kMinimumFree);
  // One append longer than the free room still arrives whole.
  std::string big(100000, 'c');
  page.Append("%s", big.c_str());
  EXPECT_EQ(page.ContentLength(), 200001u);
  // The 100000-byte append begins at offset 100001, right after the earlier content, so the check
  // shows it arrived whole.
  EXPECT_EQ(std::string(page.Content()).substr(100001), big);
}

TEST(HVFhttpresource, HelpersWriteTheirMarkup) {
  HVFhttpresource page;
  page.SetHtml(false);
  // Each helper opens its markup when given a name and closes what it opened when given nullptr,
  // so the calls must come in nested pairs.
  page.OpenBody("root", nullptr);
  page.NavBar("Title", "cog", "action=\"/x\"");
  page.NavBar(nullptr);
  page.OpenPanelTable("Panel", nullptr);
  // The value is a printf-style format with its arguments, here giving "3 of 4".
  page.TableRow("Label:", "%d of %s", 3, "4");
  page.OpenPanelTable(nullptr);
  page.OpenBody(nullptr, nullptr);
  EXPECT_EQ(std::string(page.Content()),
            "<body>\r\n<div id=\"root\" class=\"container\">\r\n"
            "<br><div class=\"navbar navbar-default\" style=\"background: linear-gradient(rgb(223,242,250), "
            "rgb(179,223,243)); border-color: rgb(143,208,236);\">\r\n"
            "   <div class=\"container-fluid\">\r\n       <div class=\"navbar-header\">\r\n"
            "            <span class=\"navbar-brand\" style=\"color: rgb(49,112,143);\">"
            "<span class=\"glyphicon glyphicon-cog\"></span>&nbsp;Title</span>\r\n</div>\r\n"
            "<form class=\"navbar-form navbar-right form-inline\" action=\"/x\">\r\n"
            "</form></div></div>\r\n"
            "<div class=\"panel panel-default\">\r\n<div class=\"panel-heading\">&nbsp;Panel</div>\r\n"
            "<table class=\"table\">\r\n"
            "<tr><td class=\"text-right\"><strong>Label:</strong></td><td class=\"text-left\">3 of 4</td></tr>\r\n"
            "</table>\r\n</div>\r\n</div>\r\n</body>\r\n");
}

TEST(HVFhttpresource, PatternsMatchByPrefixOrWholePath) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  };
  const Case cases[] = {
      {"/info*", "/info", true},         {"/info*", "/info.html", true},   {"/info*", "/inf", false},
      {"/info", "/info", true},          {"/info", "/info?a=1", true},     {"/info", "/info.html", false},
      {"/info", "/info.html?a", false},  {"/info", "/inf?o", false},       {"*", "/anything", true},
  };
  HVFhttpresource page;
  for (const Case& c : cases) {
    page.SetPath(c.pattern, 0, false);
    EXPECT_EQ(page.Matches(c.path), c.match) << c.pattern << " " << c.path;
  }
}

TEST(HVFhttpresource, EscapeNeutralisesMarkup) {
  // Quotes and the ampersand are replaced too, not only angle brackets; the single quote becomes
  // "&#39;".
  EXPECT_EQ(HVFhttpresource::Escape("<a href='x'>\"&\"</a>"),
            "&lt;a href=&#39;x&#39;&gt;&quot;&amp;&quot;&lt;/a&gt;");
}

}  // namespace
