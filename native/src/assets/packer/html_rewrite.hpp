// The packer's edits of the served HTML pages, done on the text with a small tag scanner (the
// pages are our own markup, UTF-8). Tags that are not edited are copied byte for byte; an edited
// tag keeps every attribute's value as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::assets::packer {

// Sets the nonce attribute of every <style> element to `placeholder`, adding it where missing.
std::string stamp_style_nonces(std::string_view html, std::string_view placeholder);

// The text content of every <script> element without a src attribute, in document order, as
// the browser reads it (browser_script_text): the text whose digest the policy must list.
std::vector<std::string> inline_script_texts(std::string_view html);

// A script element's raw bytes as the browser's HTML parser hands them to the script: every
// CR LF pair and every lone CR become LF, and a NUL becomes U+FFFD.
std::string browser_script_text(std::string_view raw_text);

// Elements marked data-installer offer the installer image: with an address they link to it and
// are shown, without one they carry the hidden attribute.
std::string apply_installer(std::string_view html, const std::optional<std::string>& href);

}  // namespace quorvex::assets::packer
