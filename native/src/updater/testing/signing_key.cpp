#include "signing_key.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace quorvex::updater::testing {

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quorvex-updater-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

int run_program(const std::vector<std::string>& arguments) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string base64(const std::string& bytes) {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

SigningKey::SigningKey(const std::filesystem::path& directory)
    : public_file_(directory / "minisign.pub"), secret_file_(directory / "minisign.key") {
  if (run_program({QUORVEX_MINISIGN_PROGRAM, "-G", "-W", "-f", "-p", public_file_.string(), "-s",
                   secret_file_.string()}) != 0) {
    throw std::runtime_error("minisign -G failed");
  }
  public_key_ = base64(read_file(public_file_));
}

SigningKey::SigningKey(std::filesystem::path public_file, std::filesystem::path secret_file)
    : public_file_(std::move(public_file)), secret_file_(std::move(secret_file)) {
  public_key_ = base64(read_file(public_file_));
  if (public_key_.empty()) throw std::runtime_error("no public key at " + public_file_.string());
}

std::string SigningKey::sign_file(const std::filesystem::path& file, bool legacy,
                                  const std::string& trusted_comment) const {
  std::filesystem::path signature = file.string() + ".minisig";
  std::vector<std::string> command = {QUORVEX_MINISIGN_PROGRAM,
                                      "-S",
                                      "-s",
                                      secret_file_.string(),
                                      "-m",
                                      file.string(),
                                      "-x",
                                      signature.string(),
                                      "-t",
                                      trusted_comment};
  if (legacy) command.insert(command.begin() + 2, "-l");
  if (run_program(command) != 0) throw std::runtime_error("minisign -S failed");
  return read_file(signature);
}

}  // namespace quorvex::updater::testing
