// quorvex-pack: turns the served tree into the asset table compiled into the executable.
//
//   quorvex-pack --served DIR --out DIR --icon PNG [--installer FILE]
//
// Writes OUT/assets.bin (every file Brotli-compressed, back to back), OUT/asset_blob.S (which
// pulls assets.bin into the executable with .incbin, so the compiler never parses the bytes)
// and OUT/embedded_assets.cpp (the table: keys, offsets, sizes, script digests, window icon).
// Outputs are rewritten only when an input changed, so an unchanged tree costs no rebuild.
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/asset_table.hpp"
#include "assets/packer/html_rewrite.hpp"

namespace fs = std::filesystem;
using namespace quorvex::assets;

namespace {

struct Options {
  fs::path served;
  fs::path out;
  fs::path icon;
  std::optional<fs::path> installer;
};

struct PackedFile {
  std::string key;
  std::string served;  // bytes as served
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "quorvex-pack: " << message << "\n";
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("read " + path.string() + ": cannot open");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_if_changed(const fs::path& path, const std::string& content) {
  std::error_code ignored;
  if (fs::exists(path, ignored) && read_file(path) == content) return;
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary);
    out << content;
    if (!out) fail("write " + temporary.string() + ": failed");
  }
  fs::rename(temporary, path);
}

std::string sha256_source(std::string_view bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, length);
  std::string source = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return source;
}

std::string sha256_hex(std::string_view bytes) {
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                           reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(hex);
  g_free(hex);
  return out;
}

bool is_text(std::string_view key) {
  for (std::string_view ext : {".html", ".js", ".mjs", ".css", ".json", ".svg", ".txt", ".map",
                               ".webmanifest"}) {
    if (key.ends_with(ext)) return true;
  }
  return false;
}

std::string compress(std::string_view key, const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(
      BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, is_text(key) ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
      bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
      reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) fail("compress " + std::string(key) + ": Brotli failed");
  out.resize(size);
  return out;
}

// A C++ string literal for `text`, with octal escapes for anything outside plain ASCII.
std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"";
}

std::string icon_rgba(const fs::path& png) {
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(png.c_str(), &error);
  if (loaded == nullptr) {
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    fail("load icon " + png.string() + ": " + message);
  }
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(rgba, 32, 32, GDK_INTERP_HYPER);
  g_object_unref(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(scaled);
  const int stride = gdk_pixbuf_get_rowstride(scaled);
  std::string out;
  for (int y = 0; y < 32; ++y) {
    out.append(reinterpret_cast<const char*>(pixels + y * stride), 32 * 4);
  }
  g_object_unref(scaled);
  return out;
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) fail("option " + flag + " needs a value");
    const std::string value = argv[++i];
    if (flag == "--served") {
      options.served = value;
    } else if (flag == "--out") {
      options.out = value;
    } else if (flag == "--icon") {
      options.icon = value;
    } else if (flag == "--installer") {
      if (!value.empty()) options.installer = value;
    } else {
      fail("unknown option " + flag);
    }
  }
  if (options.served.empty() || options.out.empty() || options.icon.empty()) {
    fail("usage: quorvex-pack --served DIR --out DIR --icon PNG [--installer FILE]");
  }
  if (!fs::is_directory(options.served)) {
    fail("read served tree " + options.served.string() + ": not a directory (build the client first)");
  }
  if (!fs::exists(options.served / "index.html")) {
    fail("read served tree " + options.served.string() + ": it has no index.html");
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  fs::create_directories(options.out);

  std::vector<PackedFile> files;
  for (const auto& item : fs::recursive_directory_iterator(options.served)) {
    if (!item.is_regular_file()) continue;
    // The client build leaves Brotli and gzip copies beside its files for HTTP servers; the
    // table compresses each file itself, so the copies would only take room.
    const fs::path& path = item.path();
    if ((path.extension() == ".br" || path.extension() == ".gz") &&
        fs::is_regular_file(fs::path(path).replace_extension())) {
      continue;
    }
    const std::string relative = fs::relative(item.path(), options.served).generic_string();
    files.push_back({"/" + relative, read_file(item.path())});
  }
  std::optional<std::string> installer_key;
  if (options.installer) {
    installer_key = "/downloads/" + options.installer->filename().string();
    files.push_back({*installer_key, read_file(*options.installer)});
  }
  std::sort(files.begin(), files.end(),
            [](const PackedFile& a, const PackedFile& b) { return a.key < b.key; });

  // Page edits come first: the digests are taken from the bytes as served.
  std::map<std::string, std::vector<std::string>> page_hashes;
  std::vector<std::string> global_hashes;
  for (PackedFile& file : files) {
    if (file.key.ends_with(".html")) {
      file.served = packer::apply_installer(file.served, installer_key);
      file.served = packer::stamp_style_nonces(file.served, kStyleNoncePlaceholder);
      for (const std::string& script : packer::inline_script_texts(file.served)) {
        page_hashes[file.key].push_back(sha256_source(script));
      }
    } else if (file.key.ends_with(".js") || file.key.ends_with(".mjs")) {
      global_hashes.push_back(sha256_source(file.served));
    }
  }

  const std::string icon = icon_rgba(options.icon);
  std::string fingerprint = "v1\n" + sha256_hex(icon) + "\n";
  for (const PackedFile& file : files) fingerprint += file.key + " " + sha256_hex(file.served) + "\n";
  const fs::path stamp = options.out / "pack.stamp";
  const fs::path blob_path = options.out / "assets.bin";
  std::error_code ignored;
  if (fs::exists(stamp, ignored) && fs::exists(blob_path, ignored) && read_file(stamp) == fingerprint) {
    return 0;
  }

  std::string blob;
  std::ostringstream table;
  table << "// Generated by quorvex-pack from the served tree; do not edit.\n"
        << "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
        << "#include \"assets/asset_table.hpp\"\n#include \"assets/embedded_icon.hpp\"\n\n"
        << "extern \"C\" const std::uint8_t quorvex_asset_blob[];\n\n"
        << "namespace quorvex::assets {\nnamespace {\n\n"
        << "const AssetEntry kEntries[] = {\n";
  for (const PackedFile& file : files) {
    const std::string stored = compress(file.key, file.served);
    table << "    {" << cpp_literal(file.key) << ", {quorvex_asset_blob + " << blob.size() << ", "
          << stored.size() << "}, " << file.served.size() << "},\n";
    blob += stored;
    std::cout << "quorvex-pack: " << file.key << " " << file.served.size() << " -> " << stored.size()
              << " bytes\n";
  }
  table << "};\n\nconstexpr std::string_view kGlobalScriptHashes[] = {\n";
  for (const std::string& hash : global_hashes) table << "    " << cpp_literal(hash) << ",\n";
  if (global_hashes.empty()) table << "    \"\",\n";
  table << "};\n\n";
  int page_index = 0;
  for (const auto& [key, hashes] : page_hashes) {
    table << "constexpr std::string_view kPage" << page_index++ << "[] = {\n";
    for (const std::string& hash : hashes) table << "    " << cpp_literal(hash) << ",\n";
    table << "};\n";
  }
  table << "\nconst PageHashes kPageHashes[] = {\n";
  page_index = 0;
  for (const auto& [key, hashes] : page_hashes) {
    table << "    {" << cpp_literal(key) << ", kPage" << page_index++ << "},\n";
  }
  table << "    {\"\", {}},\n};\n\nconstexpr std::uint8_t kWindowIcon[" << icon.size() << "] = {";
  for (std::size_t i = 0; i < icon.size(); ++i) {
    table << (i % 24 == 0 ? "\n    " : " ") << static_cast<unsigned>(static_cast<std::uint8_t>(icon[i]))
          << ",";
  }
  table << "\n};\n\n}  // namespace\n\n"
        << "const AssetTable& embedded_asset_table() {\n"
        << "  static const AssetTable table{kEntries, std::span(kGlobalScriptHashes, "
        << global_hashes.size() << "), std::span(kPageHashes, " << page_hashes.size() << ")};\n"
        << "  return table;\n}\n\n"
        << "std::span<const std::uint8_t, kWindowIconBytes> embedded_window_icon() {\n"
        << "  return std::span<const std::uint8_t, kWindowIconBytes>(kWindowIcon, kWindowIconBytes);\n"
        << "}\n\n}  // namespace quorvex::assets\n";

  std::string escaped_blob_path;
  for (char c : fs::absolute(blob_path).string()) {
    if (c == '"' || c == '\\') escaped_blob_path += '\\';
    escaped_blob_path += c;
  }
  // Preprocessed assembly (.S): one file for ELF (Linux, any architecture) and Mach-O (macOS),
  // where C symbols carry a leading underscore and sections are named segment,section.
  const std::string incbin = "  .incbin \"" + escaped_blob_path + "\"\n  .byte 0\n";
  const std::string assembly =
      "/* Generated by quorvex-pack; pulls the compressed assets into the executable. */\n"
      "#if defined(__APPLE__)\n"
      "  .section __TEXT,__const\n"
      "  .p2align 4\n"
      "  .globl _quorvex_asset_blob\n"
      "_quorvex_asset_blob:\n" + incbin +
      "#else\n"
      "  .section .rodata.quorvex_assets,\"a\"\n"
      "  .balign 16\n"
      "  .globl quorvex_asset_blob\n"
      "  .type quorvex_asset_blob, %object\n"
      "quorvex_asset_blob:\n" + incbin +
      "  .size quorvex_asset_blob, . - quorvex_asset_blob\n"
      "  .section .note.GNU-stack,\"\",%progbits\n"
      "#endif\n"
      "/* blob " + sha256_hex(blob) + " */\n";

  write_if_changed(blob_path, blob);
  write_if_changed(options.out / "embedded_assets.cpp", table.str());
  write_if_changed(options.out / "asset_blob.S", assembly);
  write_if_changed(stamp, fingerprint);
  return 0;
}
