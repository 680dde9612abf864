#include "assets/csp.hpp"

#include <algorithm>
#include <cctype>
#include <random>

#include "assets/asset_table.hpp"

namespace quorvex::assets {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Replaces every occurrence of `placeholder` with its own fresh nonce, collecting the sources.
std::string replace_placeholders(std::string_view text, std::string_view placeholder,
                                 const NonceSource& next_nonce, std::vector<std::string>& nonces) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(placeholder); at != std::string_view::npos;
       at = text.find(placeholder, from)) {
    out.append(text.substr(from, at - from));
    const std::string nonce = std::to_string(next_nonce());
    out += nonce;
    nonces.push_back("'nonce-" + nonce + "'");
    from = at + placeholder.size();
  }
  out.append(text.substr(from));
  return out;
}

void add_sources(Policy& policy, std::string_view directive, const std::vector<std::string>& nonces,
                 std::span<const std::string_view> hashes) {
  if (nonces.empty() && hashes.empty()) return;
  auto& sources = policy.sources_of(directive);
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) {
    sources.push_back("'self'");
  }
  sources.insert(sources.end(), nonces.begin(), nonces.end());
  for (std::string_view hash : hashes) sources.emplace_back(hash);
}

}  // namespace

Policy Policy::parse(std::string_view text) {
  Policy policy;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.find(';', from);
    if (end == std::string_view::npos) end = text.size();
    std::vector<std::string> words = split_words(text.substr(from, end - from));
    if (!words.empty()) {
      std::string name = words.front();
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      words.erase(words.begin());
      // A repeated directive is ignored by browsers; keep the first.
      if (policy.sources(name) == nullptr) policy.directives_.emplace_back(name, std::move(words));
    }
    from = end + 1;
  }
  return policy;
}

std::string Policy::serialise() const {
  std::string out;
  for (const auto& [name, sources] : directives_) {
    if (!out.empty()) out += ' ';
    out += name;
    for (const auto& source : sources) out += ' ' + source;
    out += ';';
  }
  return out;
}

const std::vector<std::string>* Policy::sources(std::string_view directive) const {
  for (const auto& [name, sources] : directives_) {
    if (name == directive) return &sources;
  }
  return nullptr;
}

std::vector<std::string>& Policy::sources_of(std::string_view directive) {
  for (auto& [name, sources] : directives_) {
    if (name == directive) return sources;
  }
  return directives_.emplace_back(std::string(directive), std::vector<std::string>{}).second;
}

NonceSource system_nonce_source() {
  return [] {
    thread_local std::random_device device;
    std::uint64_t value = device();
    value = (value << 32) | device();
    return value;
  };
}

CompletedPage complete_policy(std::string_view configured_policy, std::string_view page_text,
                              std::span<const std::string_view> script_hashes,
                              std::span<const std::string_view> style_hashes,
                              const NonceSource& next_nonce) {
  Policy policy = Policy::parse(configured_policy);
  std::vector<std::string> script_nonces;
  std::vector<std::string> style_nonces;
  std::string text =
      replace_placeholders(page_text, kScriptNoncePlaceholder, next_nonce, script_nonces);
  text = replace_placeholders(text, kStyleNoncePlaceholder, next_nonce, style_nonces);
  add_sources(policy, "script-src", script_nonces, script_hashes);
  add_sources(policy, "style-src", style_nonces, style_hashes);
  return CompletedPage{std::move(text), policy.serialise()};
}

}  // namespace quorvex::assets
