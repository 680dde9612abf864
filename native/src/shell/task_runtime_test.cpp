#include "shell/task_runtime.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvex::shell {
namespace {

using namespace std::chrono_literals;

// A gate that blocked tasks wait at until the test opens it.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until `count` tasks wait at the gate, or a generous limit passes.
  bool reached(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return waiting_ >= count; });
  }
  int waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

// The tasks share the gate, so it outlives whichever of them ends last.
TEST(TaskRuntimeTest, BlockedWorkLeavesTheCommandWorkersFree) {
  auto runtime = TaskRuntime::create(2, 8);
  auto gate = std::make_shared<Gate>();
  for (int i = 0; i < 8; ++i) runtime->spawn_blocking([gate] { gate->wait(); });
  ASSERT_TRUE(gate->reached(8));
  // Every blocking thread is held; the commands still run, all of them.
  auto commands = std::make_shared<Gate>();
  commands->open();
  for (int i = 0; i < 50; ++i) runtime->spawn([commands] { commands->wait(); });
  EXPECT_TRUE(commands->reached(50));
  gate->open();
}

TEST(TaskRuntimeTest, BlockingWorkBeyondTheLimitWaitsItsTurn) {
  auto runtime = TaskRuntime::create(1, 3);
  auto gate = std::make_shared<Gate>();
  for (int i = 0; i < 5; ++i) runtime->spawn_blocking([gate] { gate->wait(); });
  ASSERT_TRUE(gate->reached(3));
  // Three threads at most: the other two tasks have not started.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(gate->waiting(), 3);
  gate->open();
  // As threads come free, the waiting tasks run.
  EXPECT_TRUE(gate->reached(5));
}

}  // namespace
}  // namespace quorvex::shell
