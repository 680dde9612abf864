#include "startup.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>

#include "assets/asset_table.hpp"
#include "assets/embedded_icon.hpp"

namespace quorvex::startup {
namespace {

struct ThreadJob {
  const std::function<Result<shell::Context>()>* build;
  std::optional<Result<shell::Context>> result;
};

void* run_job(void* data) {
  auto* job = static_cast<ThreadJob*>(data);
  try {
    job->result = (*job->build)();
  } catch (const std::exception& error) {
    job->result = make_error("context", error.what());
  } catch (...) {
    job->result = make_error("context", "unknown failure");
  }
  return nullptr;
}

}  // namespace

Result<shell::Context> build_embedded_context(bool automation) {
  Result<config::AppConfig> config = config::build_app_config();
  if (!config) return config.error();
  shell::Context context;
  context.config = std::move(config.value());
  context.assets = &assets::embedded_asset_table();
  if (context.assets->find("/index.html") == nullptr) {
    return make_error("context", "read embedded content: no /index.html");
  }
  context.window_icon_rgba = assets::embedded_window_icon();
  context.automation = automation;
  return context;
}

Result<shell::Context> build_context_on_thread(
    const std::function<Result<shell::Context>()>& build) {
  ThreadJob job{&build, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_t thread;
  const bool created = pthread_attr_setstacksize(&attributes, kContextThreadStack) == 0 &&
                       pthread_create(&thread, &attributes, run_job, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) return make_error("thread", kThreadFailedMessage);
  pthread_join(thread, nullptr);
  if (!job.result) return make_error("context", "the context thread ended without a result");
  if (!*job.result) return make_error("context", job.result->error().message);
  return std::move(*job.result);
}

Options take_options(int& argc, char** argv) {
  Options options;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      options.automation = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argv[kept] = nullptr;
  argc = kept;
  return options;
}

}  // namespace quorvex::startup
