#include "shell/task_runtime.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvex::shell {
namespace {

using namespace std::chrono_literals;

// One queue and its threads. A fixed pool starts all its threads at once and keeps them; a
// growing pool starts a thread when a task finds none idle, and lets a thread go after it has
// been idle for a while. The state is shared with the detached threads, so it outlives the pool.
class Pool {
 public:
  Pool(std::size_t max_threads, bool grows) : state_(std::make_shared<State>()) {
    state_->max_threads = max_threads;
    state_->grows = grows;
    if (!grows) {
      std::lock_guard lock(state_->mutex);
      for (std::size_t i = 0; i < max_threads; ++i) start_thread();
    }
  }

  ~Pool() {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->ready.notify_all();
  }

  void push(std::function<void()> task) {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(task));
    if (state_->grows && state_->idle < state_->queue.size() &&
        state_->threads < state_->max_threads) {
      start_thread();
    }
    state_->ready.notify_one();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> queue;
    std::size_t max_threads = 0;
    std::size_t threads = 0;
    std::size_t idle = 0;
    bool grows = false;
    bool stopping = false;
  };

  // Called with the lock held.
  void start_thread() {
    ++state_->threads;
    std::thread([state = state_] { work(*state); }).detach();
  }

  static void work(State& state) {
    std::unique_lock lock(state.mutex);
    for (;;) {
      ++state.idle;
      bool has_task = false;
      if (state.grows) {
        has_task = state.ready.wait_for(lock, 10s, [&] { return state.stopping || !state.queue.empty(); });
      } else {
        state.ready.wait(lock, [&] { return state.stopping || !state.queue.empty(); });
        has_task = true;
      }
      --state.idle;
      if (state.stopping || !has_task || state.queue.empty()) {
        --state.threads;
        return;
      }
      std::function<void()> task = std::move(state.queue.front());
      state.queue.pop_front();
      lock.unlock();
      task();  // a task reports its own failures; none escapes into the worker
      task = nullptr;  // whatever the task holds goes before the thread waits again
      lock.lock();
    }
  }

  std::shared_ptr<State> state_;
};

class ThreadPoolRuntime final : public TaskRuntime {
 public:
  ThreadPoolRuntime(unsigned workers, std::size_t blocking_threads)
      : workers_(std::max(1u, workers), false), blocking_(std::max<std::size_t>(1, blocking_threads), true) {}

  void spawn(std::function<void()> task) override { workers_.push(std::move(task)); }
  void spawn_blocking(std::function<void()> task) override { blocking_.push(std::move(task)); }

 private:
  Pool workers_;
  Pool blocking_;
};

// Notifications, keyring calls and the update task rarely overlap; this many at once leaves
// room for a burst of notifications towards a server that does not answer.
constexpr std::size_t kBlockingThreads = 32;

}  // namespace

struct TaskScope::State {
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t running = 0;
  bool closed = false;
};

TaskScope::TaskScope(TaskRuntime& runtime) : runtime_(runtime), state_(std::make_shared<State>()) {}

TaskScope::~TaskScope() { close(); }

std::function<void()> TaskScope::guarded(std::function<void()> task) {
  return [state = state_, task = std::move(task)]() mutable {
    {
      std::lock_guard lock(state->mutex);
      if (state->closed) return;  // its owner is gone or going: the task must not start
      ++state->running;
    }
    task();
    task = nullptr;  // whatever it captured goes while its owner still lives
    std::lock_guard lock(state->mutex);
    if (--state->running == 0) state->idle.notify_all();
  };
}

void TaskScope::spawn(std::function<void()> task) { runtime_.spawn(guarded(std::move(task))); }

void TaskScope::spawn_blocking(std::function<void()> task) {
  runtime_.spawn_blocking(guarded(std::move(task)));
}

bool TaskScope::close(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  state_->closed = true;
  const auto none_running = [this] { return state_->running == 0; };
  if (limit == std::chrono::milliseconds::max()) {
    state_->idle.wait(lock, none_running);
    return true;
  }
  return state_->idle.wait_for(lock, limit, none_running);
}

TaskRuntime& TaskRuntime::shared() {
  // Never destroyed: detached workers may still wait on it while the process exits.
  static TaskRuntime* runtime = new ThreadPoolRuntime(
      std::max(2u, std::min(4u, std::thread::hardware_concurrency())), kBlockingThreads);
  return *runtime;
}

std::unique_ptr<TaskRuntime> TaskRuntime::create(unsigned workers, std::size_t blocking_threads) {
  return std::make_unique<ThreadPoolRuntime>(workers, blocking_threads);
}

}  // namespace quorvex::shell
