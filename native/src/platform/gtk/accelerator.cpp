#include "platform/gtk/accelerator.hpp"

#include <cctype>
#include <vector>

namespace quorvex::platform::gtk {

std::optional<std::string> gtk_accelerator(std::string_view accelerator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = accelerator.find('+', start);
    // A "+" at the very end is the plus key itself ("Ctrl++").
    if (plus == std::string_view::npos || plus + 1 == accelerator.size()) {
      parts.push_back(accelerator.substr(start));
      break;
    }
    parts.push_back(accelerator.substr(start, plus - start));
    start = plus + 1;
  }
  std::string out;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string_view modifier = parts[i];
    if (modifier == "CmdOrCtrl" || modifier == "CommandOrControl") {
      out += "<Ctrl>";
    } else if (modifier == "Cmd" || modifier == "Command" || modifier == "Super") {
      out += "<Super>";
    } else if (modifier == "Ctrl" || modifier == "Control") {
      out += "<Ctrl>";
    } else if (modifier == "Shift") {
      out += "<Shift>";
    } else if (modifier == "Alt" || modifier == "Option") {
      out += "<Alt>";
    } else {
      return std::nullopt;
    }
  }
  const std::string_view key = parts.back();
  if (key.empty() || (key != "+" && key.find('+') != std::string_view::npos)) return std::nullopt;
  out += key == "+" ? "plus" : std::string(key);
  return out;
}

std::string portal_trigger(std::string_view accelerator) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = accelerator.find('+', start);
    if (plus == std::string_view::npos || plus + 1 == accelerator.size()) {
      const std::string_view key = accelerator.substr(start);
      if (key == "+") {
        out += "plus";
      } else if (key.size() == 1) {
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
      } else {
        out += key;
      }
      return out;
    }
    const std::string_view modifier = accelerator.substr(start, plus - start);
    out += modifier == "Super" ? "LOGO" : modifier == "Ctrl" ? "CTRL" : modifier == "Alt" ? "ALT" : "SHIFT";
    out += '+';
    start = plus + 1;
  }
}

}  // namespace quorvex::platform::gtk
