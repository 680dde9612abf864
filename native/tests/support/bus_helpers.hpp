// Test support for code that talks to services on the session bus: start a helper service from
// native/tests/dbus/, wait for it to own its name, pump the main loop until something happens.
// Tests that use it run inside a private bus (dbus-run-session), never the user's.
#pragma once

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvex::testing {

// Runs the main context until `done` holds or `timeout` passes; returns `done()`.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return true;
}

// A helper process that prints "ready" once it serves; killed when the object goes away.
class HelperProcess {
 public:
  explicit HelperProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, nullptr, &out, nullptr, &error)) {
      const std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error("start helper " + argv.front() + ": " + message);
    }
    FILE* stream = fdopen(out, "r");
    char line[64] = {};
    if (stream == nullptr || fgets(line, sizeof line, stream) == nullptr ||
        std::string(line).rfind("ready", 0) != 0) {
      stop();
      throw std::runtime_error("start helper " + argv.front() + " " + argv.back() +
                               ": it never became ready");
    }
    fclose(stream);
  }
  ~HelperProcess() { stop(); }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
    pid_ = 0;
  }

 private:
  GPid pid_ = 0;
};

inline std::unique_ptr<HelperProcess> start_bus_helper(const std::string& script,
                                                       std::vector<std::string> args = {}) {
  std::vector<std::string> argv{"/usr/bin/python3",
                                std::string(QUORVEX_TEST_DBUS_DIR) + "/" + script};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<HelperProcess>(argv);
}

inline GDBusConnection* session_bus() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) throw std::runtime_error("connect to the session bus: none");
  return bus;
}

// A call that keeps the main loop running while it waits, so that a service exported by the
// test process itself can answer. Returns the reply (to unref) or nullptr, with the error text
// in `error_text`.
inline GVariant* call(GDBusConnection* bus, const char* destination, const char* path,
                      const char* interface, const char* method, GVariant* parameters,
                      std::string* error_text = nullptr) {
  struct Outcome {
    bool done = false;
    GVariant* reply = nullptr;
    std::string error;
  } outcome;
  g_dbus_connection_call(
      bus, destination, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* outcome = static_cast<Outcome*>(data);
        GError* error = nullptr;
        outcome->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (outcome->reply == nullptr) {
          outcome->error = error->message;
          g_error_free(error);
        }
        outcome->done = true;
      },
      &outcome);
  pump_until([&] { return outcome.done; }, std::chrono::seconds(6));
  if (error_text != nullptr) *error_text = outcome.error;
  return outcome.reply;
}

}  // namespace quorvex::testing
