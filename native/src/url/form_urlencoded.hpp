// The application/x-www-form-urlencoded parser of the URL Standard.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvex::url {

using NameValueList = std::vector<std::pair<std::string, std::string>>;

// Splits `input` at "&", each pair at its first "=", reads "+" as a space, percent-decodes and
// decodes UTF-8 (bad bytes become U+FFFD). Empty pairs are skipped; a pair without "=" has an
// empty value. The pairs come back in input order, duplicates included.
NameValueList parse_form_urlencoded(std::string_view input);

}  // namespace quorvex::url
