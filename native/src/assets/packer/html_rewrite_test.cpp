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

}  // namespace
}  // namespace quorvex::assets::packer
