#include "assets/packer/html_rewrite.hpp"

#include <algorithm>
#include <cctype>
#include <functional>

namespace quorvex::assets::packer {
namespace {

struct Attribute {
  std::string name;  // lower case
  std::optional<std::string> value;  // as written, character references left alone
  char quote = '"';                  // the quote it was written with; '"' when unquoted or new
};

struct Tag {
  std::string name;  // lower case
  std::vector<Attribute> attributes;
  bool self_closing = false;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Parses the opening tag that starts at html[at] == '<'; returns the index after its '>'.
std::size_t parse_tag(std::string_view html, std::size_t at, Tag& tag) {
  std::size_t i = at + 1;
  std::size_t start = i;
  while (i < html.size() && !is_space(html[i]) && html[i] != '>' && html[i] != '/') ++i;
  tag.name = lower(html.substr(start, i - start));
  while (i < html.size()) {
    while (i < html.size() && is_space(html[i])) ++i;
    if (i >= html.size()) break;
    if (html[i] == '>') return i + 1;
    if (html[i] == '/') {
      tag.self_closing = true;
      ++i;
      continue;
    }
    start = i;
    while (i < html.size() && !is_space(html[i]) && html[i] != '>' && html[i] != '=' &&
           html[i] != '/') {
      ++i;
    }
    Attribute attribute{lower(html.substr(start, i - start)), std::nullopt};
    while (i < html.size() && is_space(html[i])) ++i;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && is_space(html[i])) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const char quote = html[i++];
        start = i;
        while (i < html.size() && html[i] != quote) ++i;
        attribute.value = std::string(html.substr(start, i - start));
        attribute.quote = quote;
        if (i < html.size()) ++i;
      } else {
        start = i;
        while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
        attribute.value = std::string(html.substr(start, i - start));
      }
    }
    tag.attributes.push_back(std::move(attribute));
  }
  return html.size();
}

// The attribute's value in quotes that keep it intact: its own quote when the value does not
// hold that character, else the other one, else double quotes with &quot; (the same value once
// the browser has decoded it).
std::string quoted(const Attribute& attribute) {
  const std::string& value = *attribute.value;
  const char other = attribute.quote == '"' ? '\'' : '"';
  if (value.find(attribute.quote) == std::string::npos) {
    return attribute.quote + value + attribute.quote;
  }
  if (value.find(other) == std::string::npos) return other + value + other;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string serialise(const Tag& tag) {
  std::string out = "<" + tag.name;
  for (const Attribute& attribute : tag.attributes) {
    out += ' ' + attribute.name;
    if (attribute.value) out += "=" + quoted(attribute);
  }
  out += tag.self_closing ? " />" : ">";
  return out;
}

// Elements whose content the browser reads as text up to their end tag: a "<script>" inside
// them is no element. (noscript counts, as the pages are shown with scripting on.)
bool holds_raw_text(std::string_view name) {
  for (std::string_view raw : {"script", "style", "title", "textarea", "xmp", "iframe", "noembed",
                               "noframes", "noscript"}) {
    if (name == raw) return true;
  }
  return false;
}

Attribute* find(Tag& tag, std::string_view name) {
  for (Attribute& attribute : tag.attributes) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

// Walks the opening tags of `html`, skipping comments and the content of raw-text elements.
// `visit` may rewrite a tag (returns true to have it re-serialised) and sees the raw text of
// script and style elements.
void walk(std::string_view html, std::string* out,
          const std::function<bool(Tag&, std::string_view raw_text)>& visit) {
  std::size_t copied = 0;
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    if (html.substr(i, 4) == "<!--") {
      const std::size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    if (i + 1 >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i + 1]))) {
      ++i;
      continue;
    }
    Tag tag;
    const std::size_t after = parse_tag(html, i, tag);
    std::string_view raw_text;
    std::size_t next = after;
    if (holds_raw_text(tag.name)) {
      const std::string closing = "</" + tag.name;
      std::size_t end = after;
      while (end < html.size()) {
        end = html.find("</", end);
        if (end == std::string_view::npos) {
          end = html.size();
          break;
        }
        // "</script>" ends the element, "</scripts>" does not.
        const std::size_t behind = end + closing.size();
        if (lower(html.substr(end, closing.size())) == closing &&
            (behind >= html.size() || is_space(html[behind]) || html[behind] == '>' ||
             html[behind] == '/')) {
          break;
        }
        end += 2;
      }
      raw_text = html.substr(after, end - after);
      next = end;
    }
    if (visit(tag, raw_text) && out != nullptr) {
      out->append(html.substr(copied, i - copied));
      *out += serialise(tag);
      copied = after;
    }
    i = next;
  }
  if (out != nullptr) out->append(html.substr(copied));
}

}  // namespace

std::string browser_script_text(std::string_view raw_text) {
  std::string out;
  out.reserve(raw_text.size());
  for (std::size_t i = 0; i < raw_text.size(); ++i) {
    const char c = raw_text[i];
    if (c == '\r') {
      out += '\n';
      if (i + 1 < raw_text.size() && raw_text[i + 1] == '\n') ++i;
    } else if (c == '\0') {
      out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
    } else {
      out += c;
    }
  }
  return out;
}

std::string stamp_style_nonces(std::string_view html, std::string_view placeholder) {
  std::string out;
  walk(html, &out, [&](Tag& tag, std::string_view) {
    if (tag.name != "style") return false;
    if (Attribute* nonce = find(tag, "nonce")) {
      nonce->value = std::string(placeholder);
    } else {
      tag.attributes.push_back({"nonce", std::string(placeholder)});
    }
    return true;
  });
  return out;
}

std::vector<std::string> inline_script_texts(std::string_view html) {
  std::vector<std::string> texts;
  walk(html, nullptr, [&](Tag& tag, std::string_view raw_text) {
    if (tag.name == "script" && find(tag, "src") == nullptr) {
      texts.push_back(browser_script_text(raw_text));
    }
    return false;
  });
  return texts;
}

std::string apply_installer(std::string_view html, const std::optional<std::string>& href) {
  std::string out;
  walk(html, &out, [&](Tag& tag, std::string_view) {
    if (find(tag, "data-installer") == nullptr) return false;
    std::erase_if(tag.attributes, [](const Attribute& a) { return a.name == "hidden"; });
    if (href) {
      if (Attribute* link = find(tag, "href")) {
        link->value = *href;
      } else {
        tag.attributes.push_back({"href", *href});
      }
    } else {
      tag.attributes.push_back({"hidden", std::nullopt});
    }
    return true;
  });
  return out;
}

}  // namespace quorvex::assets::packer
