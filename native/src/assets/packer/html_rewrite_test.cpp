#include "assets/packer/html_rewrite.hpp"

#include <gtest/gtest.h>

namespace quorvex::assets::packer {
namespace {

TEST(HtmlRewrite, StampsEveryStyleElementWithThePlaceholder) {
  const std::string html =
      "<head><STYLE>a{}</STYLE><style nonce=\"old\" media=all>b{}</style>"
      "<!-- <style>c{}</style> --><script>const s = '<style>';</script></head>";
  EXPECT_EQ(stamp_style_nonces(html, "P"),
            "<head><style nonce=\"P\">a{}</STYLE><style nonce=\"P\" media=\"all\">b{}</style>"
            "<!-- <style>c{}</style> --><script>const s = '<style>';</script></head>");
}

TEST(HtmlRewrite, FindsInlineScriptsInDocumentOrder) {
  const std::string html =
      "<script>one()</script><script src=\"/a.js\"></script><!-- <script>no()</script> -->"
      "<script type=\"module\">\n two('</scr' + 'ipt>')\n</SCRIPT><p>text</p><script></script>";
  EXPECT_EQ(inline_script_texts(html),
            (std::vector<std::string>{"one()", "\n two('</scr' + 'ipt>')\n", ""}));
}

TEST(HtmlRewrite, ShowsTheInstallerButtonOnlyWithAnImage) {
  const std::string html = "<a class=\"btn\" data-installer hidden href=\"#baixar\">x</a><a href=\"#\">y</a>";
  EXPECT_EQ(apply_installer(html, std::string("/downloads/Q.dmg")),
            "<a class=\"btn\" data-installer href=\"/downloads/Q.dmg\">x</a><a href=\"#\">y</a>");
  EXPECT_EQ(apply_installer(html, std::nullopt),
            "<a class=\"btn\" data-installer href=\"#baixar\" hidden>x</a><a href=\"#\">y</a>");
}

TEST(HtmlRewrite, ReadsScriptTextAsTheBrowserDoes) {
  struct Case {
    const char* raw;
    const char* browser;
  };
  const Case cases[] = {
      {"a();\r\nb();\r\n", "a();\nb();\n"},
      {"a();\rb();\r", "a();\nb();\n"},
      {"a();\r\r\nb();\n\r", "a();\n\nb();\n\n"},
      {"'\xE3\x82\xA2'\r\n", "'\xE3\x82\xA2'\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(browser_script_text(c.raw), c.browser) << c.raw;
  EXPECT_EQ(browser_script_text(std::string_view("a\0b", 3)), "a\xEF\xBF\xBD" "b");

  // A page checked out with CR LF line ends yields the same texts as its LF original.
  const std::string lf = "<head>\n<script>\n  go();\n</script>\n</head>\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(inline_script_texts(crlf), inline_script_texts(lf));
  EXPECT_EQ(inline_script_texts(crlf), (std::vector<std::string>{"\n  go();\n"}));
}

TEST(HtmlRewrite, FindsTheRealEndOfEachRawTextElement) {
  const std::string html =
      "<title>a <script>no()</script></title>"
      "<script>if (a </scripts> b) x('</script'+'>')</SCRIPT \n>"
      "<noscript><script>no()</script></noscript>"
      "<textarea><script>no()</script></textarea>"
      "<script/>two()</script><SCRIPT SRC='/x.js'></SCRIPT>";
  EXPECT_EQ(inline_script_texts(html),
            (std::vector<std::string>{"if (a </scripts> b) x('</script'+'>')", "two()"}));
}

TEST(HtmlRewrite, KeepsAttributeValuesIntactWhenItRewritesATag) {
  struct Case {
    const char* html;
    const char* stamped;
  };
  const Case cases[] = {
      // A single-quoted value holding a double quote keeps its single quotes.
      {"<style data-x='say \"hi\"'>", "<style data-x='say \"hi\"' nonce=\"P\">"},
      // A double-quoted value holding a single quote keeps its double quotes.
      {"<style title=\"it's\">", "<style title=\"it's\" nonce=\"P\">"},
      // Single quotes stay single quotes.
      {"<style media='screen'>", "<style media='screen' nonce=\"P\">"},
      // Unquoted values are quoted.
      {"<style media=screen>", "<style media=\"screen\" nonce=\"P\">"},
      // An unquoted value that holds a double quote gets single quotes.
      {"<style data-x=a\"b>", "<style data-x='a\"b' nonce=\"P\">"},
      // Character references are left as written.
      {"<style title=\"a &amp; &quot;b&quot;\">", "<style title=\"a &amp; &quot;b&quot;\" nonce=\"P\">"},
      // Valueless attributes stay valueless; a nonce written with single quotes is replaced.
      {"<style disabled nonce='old'>", "<style disabled nonce='P'>"},
  };
  for (const Case& c : cases) EXPECT_EQ(stamp_style_nonces(c.html, "P"), c.stamped) << c.html;

  // A value holding both quotes (possible only unquoted) is written with &quot;, which the
  // browser reads back as '"'.
  EXPECT_EQ(stamp_style_nonces("<style data-x=a\"b'c>", "P"),
            "<style data-x=\"a&quot;b'c\" nonce=\"P\">");
  // The installer edit keeps the quoting of the attributes it does not touch.
  EXPECT_EQ(apply_installer("<a data-installer title='a \"b\"' hidden>x</a>", std::string("/d.dmg")),
            "<a data-installer title='a \"b\"' href=\"/d.dmg\">x</a>");
}

}  // namespace
}  // namespace quorvex::assets::packer
