// The shared runtime for detached background work: native commands, the notification start-up
// task, the update task. A few worker threads take tasks from one queue; nothing joins a task.
#pragma once

#include <functional>

namespace quorvex::shell {

class TaskRuntime {
 public:
  // The process-wide runtime; its workers live until the process ends.
  static TaskRuntime& shared();

  virtual ~TaskRuntime() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

}  // namespace quorvex::shell
