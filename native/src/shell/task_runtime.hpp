// The shared runtime for detached background work. Two kinds of work, kept apart:
//  - spawn(): short tasks that never wait on another process (the native commands). A few
//    worker threads take them from one queue.
//  - spawn_blocking(): work that waits on another process or the network (the desktop's
//    notification server, the keyring, the update host). It runs on threads of its own, so a
//    service that does not answer never holds up a command.
// Nothing joins a task; a task reports its own failures.
#pragma once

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

}  // namespace quorvex::shell
