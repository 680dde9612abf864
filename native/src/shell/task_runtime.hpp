// The shared runtime for detached background work. Two kinds of work, kept apart:
//  - spawn(): short tasks that never wait on another process (the native commands). A few
//    worker threads take them from one queue.
//  - spawn_blocking(): work that waits on another process or the network (the desktop's
//    notification server, the keyring, the update host). It runs on threads of its own, so a
//    service that does not answer never holds up a command.
// Nothing joins a task; a task reports its own failures.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace quorvex::shell {

class TaskRuntime {
 public:
  // The process-wide runtime; its workers live until the process ends.
  static TaskRuntime& shared();
  // A runtime of its own (tests): `workers` command workers and at most `blocking_threads`
  // threads for blocking work at once.
  static std::unique_ptr<TaskRuntime> create(unsigned workers, std::size_t blocking_threads);

  virtual ~TaskRuntime() = default;
  virtual void spawn(std::function<void()> task) = 0;
  // Starts a thread for `task` when every blocking thread is busy, up to the limit; beyond it
  // the task waits for the next free thread. Idle blocking threads end after a while.
  virtual void spawn_blocking(std::function<void()> task) = 0;
};

// The tasks one owner (the application) starts on a shared runtime, which outlives it. Each
// task either runs while the owner still lives or not at all: close() refuses tasks that have
// not started yet and waits for those already running, so nothing a task uses is destroyed
// under it.
class TaskScope final : public TaskRuntime {
 public:
  explicit TaskScope(TaskRuntime& runtime);
  ~TaskScope() override;

  void spawn(std::function<void()> task) override;
  void spawn_blocking(std::function<void()> task) override;

  // From now on no task of this scope starts; waits up to `limit` for the running ones to end.
  // Returns whether none runs any more. Safe to call more than once, never from a task.
  bool close(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

 private:
  struct State;
  std::function<void()> guarded(std::function<void()> task);

  TaskRuntime& runtime_;
  std::shared_ptr<State> state_;
};

}  // namespace quorvex::shell
