#include "shell/task_runtime.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quorvex::shell {
namespace {

class ThreadPoolRuntime final : public TaskRuntime {
 public:
  explicit ThreadPoolRuntime(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) std::thread([this] { work(); }).detach();
  }

  void spawn(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();  // a task reports its own failures; none escapes into the worker
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace

TaskRuntime& TaskRuntime::shared() {
  // Never destroyed: detached workers may still wait on it while the process exits.
  static TaskRuntime* runtime =
      new ThreadPoolRuntime(std::max(2u, std::min(4u, std::thread::hardware_concurrency())));
  return *runtime;
}

}  // namespace quorvex::shell
