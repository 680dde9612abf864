// Benchmarks of the update path, each side by side with a floor measured in the same run:
//  - downloading a 128 MiB package from a loopback host: peak memory growth against the package
//    size (one buffer, no copies); fails above 1.25x. Runs first, while the peak mark is low;
//  - verifying a 64 MiB package against its prehashed minisign signature, against hashing the
//    same bytes with BLAKE2b-512 alone (the verifier's unavoidable work); fails above 1.5x.
#include <sodium.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "updater/download.hpp"
#include "updater/minisign.hpp"
#include "updater/testing/release_host.hpp"
#include "updater/testing/signing_key.hpp"

namespace {

using namespace quorvex::updater;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  bool ok = true;
  {
    testing::ReleaseHost host;
    testing::Reply reply{200, "OK", ""};
    reply.filler_bytes = 128u << 20;
    host.serve("/pkg", reply);
    long before = peak_rss_kib();
    auto start = Clock::now();
    GetOptions options;
    options.default_accept = "application/octet-stream";
    auto body = http_get(host.url("/pkg"), {}, options);
    double elapsed = seconds_since(start);
    if (!body.ok()) return 1;
    double growth = static_cast<double>(peak_rss_kib() - before) * 1024 / body->size();
    std::printf(
        "download 128 MiB: %.0f ms (%.0f MB/s); peak memory growth %.2fx the package "
        "(limit 1.25)\n",
        elapsed * 1e3, 128 * 1.048576 / elapsed, growth);
    ok = ok && growth <= 1.25;
  }
  {
    testing::TempDir dir;
    testing::SigningKey key(dir.path());
    std::string package(64u << 20, '\0');
    randombytes_buf(package.data(), package.size());
    testing::write_file(dir.path() / "package", package);
    auto signature = parse_signature(testing::base64(key.sign_file(dir.path() / "package")));
    auto public_key = parse_public_key(key.public_key());
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(package.data()),
                                        package.size());
    double best_floor = 1e9, best_verify = 1e9;
    for (int round = 0; round < 5; ++round) {
      auto start = Clock::now();
      std::uint8_t hash[64];
      crypto_generichash(hash, sizeof(hash), bytes.data(), bytes.size(), nullptr, 0);
      best_floor = std::min(best_floor, seconds_since(start));
      start = Clock::now();
      if (!verify(bytes, *signature, *public_key).ok()) return 1;
      best_verify = std::min(best_verify, seconds_since(start));
    }
    double ratio = best_verify / best_floor;
    std::printf(
        "verify 64 MiB: %.1f ms (%.0f MB/s); BLAKE2b floor %.1f ms; ratio %.2f (limit 1.5)\n",
        best_verify * 1e3, 64 * 1.048576 / best_verify, best_floor * 1e3, ratio);
    ok = ok && ratio <= 1.5;
  }
  return ok ? 0 : 1;
}
