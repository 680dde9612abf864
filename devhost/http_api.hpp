// The plain HTTP side of the host: the pairing endpoints ("/pairing-qr", its SVG form,
// "/pairing-consume") and the built client tree. Requests come from the daemon's own pages
// (same origin), from the desktop application's private origin, or from nowhere else:
// - the Host header must name this machine (an IP address, localhost or a configured name), so a
//   web page cannot reach the pairing endpoints by rebinding its own domain to this address;
// - cross-origin requests are answered, with CORS headers, only for allowed origins; any other
//   origin gets 403 before a code is touched.
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "identity.hpp"
#include "pairing.hpp"
#include "static_files.hpp"

namespace devhost {

namespace http = boost::beast::http;
using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;

struct HttpConfig {
  std::string advertised_host = "127.0.0.1";  // used when a request's Host is not usable
  unsigned short port = 0;
  std::vector<std::string> host_names;       // extra names the Host header may carry
  std::vector<std::string> allowed_origins;  // exact origins allowed cross-origin
  // Whether peers other than this machine may read the current code from "/pairing-qr". Off, a
  // phone pairs from the printed QR code or link; on, anyone who reaches the port can take the
  // pairing window before the user does.
  bool lan_pairing_lookup = false;
};

// What the HTTP layer knows of a request besides its text.
struct RequestContext {
  bool from_this_machine = true;  // the peer is a loopback address
};

class HttpApi {
 public:
  HttpApi(HttpConfig config, Pairing& pairing, const HostIdentity& identity,
          const StaticFiles& files);

  void set_port(unsigned short port) { config_.port = port; }

  HttpResponse handle(const HttpRequest& request, RequestContext context = {}) const;

  // Whether a Host header names this machine.
  bool host_allowed(std::string_view host_header) const;
  // Whether a page of `origin` may open the WebSocket: the client served here (same origin), the
  // desktop application, `--allow-origin` ones, and programs that send no Origin at all.
  bool socket_origin_allowed(std::string_view origin, std::string_view host_header) const;
  // Whether a cross-origin page of `origin` may read the pairing endpoints.
  bool origin_allowed(std::string_view origin) const;

  // The address clients should use: the request's Host when it is allowed, else the advertised
  // host and port.
  std::string authority(std::string_view host_header) const;
  std::string pair_url(std::string_view authority, const std::string& code) const;
  nlohmann::json payload(std::string_view authority, const PairingToken& token) const;

 private:
  HttpResponse pairing_qr(const HttpRequest& request, bool svg) const;
  HttpResponse pairing_consume(const HttpRequest& request, std::string_view query) const;
  HttpResponse static_file(const HttpRequest& request, std::string_view path) const;

  HttpConfig config_;
  Pairing& pairing_;
  const HostIdentity& identity_;
  const StaticFiles& files_;
};

// The value of one query parameter, percent-decoded; nothing when absent or malformed.
std::optional<std::string> query_parameter(std::string_view query, std::string_view name);

// The entity tag of a static response's bytes (quoted, as sent in ETag).
std::string entity_tag(std::string_view content);

// Whether an If-None-Match header names `tag` (compared weakly) or is "*".
bool none_match_covers(std::string_view if_none_match, std::string_view tag);

std::string html_escape(std::string_view text);

}  // namespace devhost
