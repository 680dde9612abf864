#include "http_api.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <boost/beast/http/field.hpp>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "json_file.hpp"
#include "qr.hpp"

namespace devhost {
namespace {

constexpr std::string_view kPairUrlHeader = "X-QUORVEX-PAIR-URL";

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The host part of a Host header ("[::1]:80" → "::1", "Name:80" → "name"); empty unless the
// header is exactly a host name or address with an optional numeric port: anything after the
// port ("localhost:8787.evil.example") makes it unusable, since it would end up in links.
std::string host_part(std::string_view header) {
  if (header.empty() || header.size() > 255) return {};
  std::string_view host = header;
  std::string_view port;
  if (header.front() == '[') {
    const auto close = header.find(']');
    if (close == std::string_view::npos) return {};
    host = header.substr(1, close - 1);
    port = header.substr(close + 1);
    unsigned char buffer[16];
    if (::inet_pton(AF_INET6, std::string(host).c_str(), buffer) != 1) return {};
  } else {
    const auto colon = header.find(':');
    host = header.substr(0, colon);
    if (colon != std::string_view::npos) port = header.substr(colon);
    if (host.empty() || host.front() == '.' || host.front() == '-') return {};
    for (unsigned char c : host) {
      if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return {};
    }
  }
  if (!port.empty()) {
    if (port.front() != ':' || port.size() < 2 || port.size() > 6) return {};
    unsigned long number = 0;
    for (unsigned char c : port.substr(1)) {
      if (!std::isdigit(c)) return {};
      number = number * 10 + (c - '0');
    }
    if (number == 0 || number > 65535) return {};
  }
  return lower(host);
}

bool is_ip_literal(const std::string& host) {
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

HttpResponse text_response(const HttpRequest& request, http::status status, std::string body,
                           std::string_view type = "text/plain; charset=utf-8") {
  HttpResponse response{status, request.version()};
  response.set(http::field::content_type, type);
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.keep_alive(request.keep_alive());
  response.body() = std::move(body);
  response.prepare_payload();
  return response;
}

}  // namespace

std::string entity_tag(std::string_view content) {
  // FNV-1a over the bytes sent: each coding of a file gets a tag of its own.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : content) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  char text[19];
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
  return text;
}

bool none_match_covers(std::string_view if_none_match, std::string_view tag) {
  while (!if_none_match.empty()) {
    const auto comma = if_none_match.find(',');
    std::string_view item = if_none_match.substr(0, comma);
    if_none_match = comma == std::string_view::npos ? std::string_view() : if_none_match.substr(comma + 1);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    // If-None-Match compares weakly: a "W/" tag stands for the same content.
    if (item.substr(0, 2) == "W/") item.remove_prefix(2);
    if (item == "*" || item == tag) return true;
  }
  return false;
}

std::optional<std::string> query_parameter(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    auto eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    if (key != name) continue;
    if (eq == std::string_view::npos) return std::string();
    return percent_decode(pair.substr(eq + 1));
  }
  return std::nullopt;
}

std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

HttpApi::HttpApi(HttpConfig config, Pairing& pairing, const HostIdentity& identity,
                 const StaticFiles& files)
    : config_(std::move(config)), pairing_(pairing), identity_(identity), files_(files) {}

bool HttpApi::host_allowed(std::string_view host_header) const {
  const std::string host = host_part(host_header);
  if (host.empty()) return false;
  if (is_ip_literal(host) || host == "localhost" || host == lower(config_.advertised_host)) {
    return true;
  }
  return std::any_of(config_.host_names.begin(), config_.host_names.end(),
                     [&](const std::string& name) { return lower(name) == host; });
}

bool HttpApi::socket_origin_allowed(std::string_view origin, std::string_view host_header) const {
  // Programs other than browsers send no Origin; every browser does, so a page elsewhere on the
  // web cannot open the socket in the user's name.
  if (origin.empty()) return true;
  if (!host_allowed(host_header)) return false;
  const std::string lowered = lower(origin);
  const std::string host = lower(host_header);
  if (lowered == "http://" + host || lowered == "https://" + host) return true;
  return origin_allowed(origin);
}

bool HttpApi::origin_allowed(std::string_view origin) const {
  if (std::find(config_.allowed_origins.begin(), config_.allowed_origins.end(), origin) !=
      config_.allowed_origins.end()) {
    return true;
  }
  // The desktop application's pages live on its own private scheme; no web page can have such
  // an origin.
  const std::string text = lower(origin);
  return text.rfind("quorvex-", 0) == 0 && text.find("://") != std::string::npos;
}

std::string HttpApi::authority(std::string_view host_header) const {
  if (host_allowed(host_header)) return std::string(host_header);
  const bool v6 = config_.advertised_host.find(':') != std::string::npos;
  return (v6 ? "[" + config_.advertised_host + "]" : config_.advertised_host) + ":" +
         std::to_string(config_.port);
}

std::string HttpApi::pair_url(std::string_view authority, const std::string& code) const {
  return "http://" + std::string(authority) + "/app/#pair=" + code;
}

nlohmann::json HttpApi::payload(std::string_view authority, const PairingToken& token) const {
  return {{"ws_url", "ws://" + std::string(authority) + "/ws"},
          {"pairing_token", token.token},
          {"host_id", identity_.host_id},
          {"host_public_key", identity_.public_key},
          {"expires_at", iso8601(token.expires_at)}};
}

HttpResponse HttpApi::handle(const HttpRequest& request, RequestContext context) const {
  const std::string_view target = request.target();
  const auto question = target.find('?');
  const std::string_view path = target.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  const std::string_view host = request[http::field::host];
  if (!host_allowed(host)) {
    return text_response(request, http::status::forbidden, "unknown host name\n");
  }

  const bool pairing = path == "/pairing-qr" || path == "/pairing-consume";
  const std::string_view origin = request[http::field::origin];
  const bool cross_origin = !origin.empty() && origin != "http://" + std::string(host);
  if (pairing && cross_origin && !origin_allowed(origin)) {
    return text_response(request, http::status::forbidden, "origin not allowed\n");
  }

  HttpResponse response;
  if (request.method() == http::verb::options && pairing) {
    response = text_response(request, http::status::no_content, "");
    response.set(http::field::access_control_allow_methods, "GET, OPTIONS");
    response.set(http::field::access_control_max_age, "600");
  } else if (request.method() != http::verb::get && request.method() != http::verb::head) {
    response = text_response(request, http::status::method_not_allowed, "method not allowed\n");
    response.set(http::field::allow, "GET, HEAD");
  } else if (path == "/pairing-qr" && !context.from_this_machine && !config_.lan_pairing_lookup) {
    // The current code turns into a shell: only this machine's own pages read it.
    response = text_response(request, http::status::forbidden,
                             "the pairing code is shown only on the host's own screen: scan the "
                             "QR code or open the link it printed\n");
  } else if (path == "/pairing-qr") {
    response =
        pairing_qr(request, query_parameter(query, "format") == std::optional<std::string>("svg"));
  } else if (path == "/pairing-consume") {
    response = pairing_consume(request, query);
  } else if (path == "/ws") {
    response = text_response(request, http::status::upgrade_required, "WebSocket only\n");
  } else {
    response = static_file(request, path);
  }

  if (pairing && cross_origin) {
    response.set(http::field::access_control_allow_origin, origin);
    response.set(http::field::access_control_expose_headers, kPairUrlHeader);
    response.set(http::field::vary, "Origin");
  }
  if (request.method() == http::verb::head) {
    response.body().clear();
  }
  return response;
}

HttpResponse HttpApi::pairing_qr(const HttpRequest& request, bool svg) const {
  auto code = pairing_.current_code();
  if (!code) {
    // The body tells the two apart; clients show the matching advice.
    return text_response(request, http::status::unauthorized,
                         pairing_.window_used_up()
                             ? "pairing code used up: run `quorvex-devhost pair` for a new one\n"
                             : "pairing code expired: run `quorvex-devhost pair` for a new one\n");
  }
  const std::string url = pair_url(authority(request[http::field::host]), *code);
  auto image = qr_svg(url);
  if (!image)
    return text_response(request, http::status::internal_server_error, image.error().message);
  HttpResponse response;
  if (svg) {
    response = text_response(request, http::status::ok, *image, "image/svg+xml");
  } else {
    std::string page =
        "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<title>Pair with this host</title>"
        "<body style=\"background:#0a0a0a;color:#c9d6cd;font-family:monospace;text-align:center\">"
        "<h1 style=\"color:#39ff88\">Pair with this host</h1>"
        "<div style=\"width:280px;height:280px;margin:auto\">" +
        *image +
        "</div>"
        "<p>Scan the code, or open <a style=\"color:#35f2ff\" href=\"" +
        html_escape(url) + "\">" + html_escape(url) +
        "</a></p><p>The code works once.</p></body></html>\n";
    response =
        text_response(request, http::status::ok, std::move(page), "text/html; charset=utf-8");
  }
  response.set(kPairUrlHeader, url);
  return response;
}

HttpResponse HttpApi::pairing_consume(const HttpRequest& request, std::string_view query) const {
  auto code = query_parameter(query, "code");
  if (!code || code->empty()) {
    return text_response(request, http::status::bad_request, "missing code\n");
  }
  auto token = pairing_.consume_code(*code);
  if (!token) {
    return text_response(request, http::status::unauthorized,
                         "pairing code expired or already used\n");
  }
  return text_response(request, http::status::ok,
                       dump_json(payload(authority(request[http::field::host]), *token)),
                       "application/json");
}

HttpResponse HttpApi::static_file(const HttpRequest& request, std::string_view path) const {
  if (!files_.available()) {
    return text_response(request, http::status::not_found,
                         "the client is not built: run scripts/build, or pass --served DIR\n");
  }
  auto file = files_.resolve(path);
  if (!file) return text_response(request, http::status::not_found, "not found\n");
  // The build leaves Brotli and gzip copies beside the files worth compressing.
  const EncodedFile chosen = files_.choose_encoding(*file, request[http::field::accept_encoding]);
  std::ifstream in(chosen.file, std::ios::binary);
  std::stringstream body;
  body << in.rdbuf();
  std::string content = body.str();
  // The files a browser must ask about again on every use ("no-cache": the pages, fonts, icons)
  // carry a validator: unchanged, they come back as "304 Not Modified" without a body.
  const std::string tag = entity_tag(content);
  const bool unchanged = none_match_covers(request[http::field::if_none_match], tag);
  auto response = text_response(request, unchanged ? http::status::not_modified : http::status::ok,
                                unchanged ? std::string() : std::move(content),
                                content_type_for(*file));
  if (!chosen.encoding.empty()) response.set(http::field::content_encoding, chosen.encoding);
  if (files_.has_encoded_copies(*file)) response.set(http::field::vary, "Accept-Encoding");
  response.set(http::field::etag, tag);
  // Files under assets/ carry a content hash in their names: they never change under a name.
  // Judged by the file served, so a miss that falls back to the landing page is not cached.
  const auto relative = file->lexically_relative(files_.root()).generic_string();
  const bool hashed = relative.rfind("assets/", 0) == 0;
  response.set(http::field::cache_control,
               hashed ? "public, max-age=31536000, immutable" : "no-cache");
  response.set("Referrer-Policy", "no-referrer");
  return response;
}

}  // namespace devhost
