#include "shell/task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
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

// The owner of a scope goes away only once its running tasks have ended, and a task that had not
// started by then never runs: it would find its owner gone.
TEST(TaskScopeTest, CloseWaitsForRunningTasksAndDropsTheOthers) {
  auto runtime = TaskRuntime::create(1, 4);
  auto scope = std::make_unique<TaskScope>(*runtime);
  auto gate = std::make_shared<Gate>();
  auto ran = std::make_shared<std::atomic<int>>(0);
  scope->spawn_blocking([gate, ran] { gate->wait(); ++*ran; });
  ASSERT_TRUE(gate->reached(1));
  // The one command worker is held, so this task is still queued when the scope closes.
  auto worker = std::make_shared<Gate>();
  runtime->spawn([worker] { worker->wait(); });
  ASSERT_TRUE(worker->reached(1));
  scope->spawn([ran] { *ran += 100; });

  EXPECT_FALSE(scope->close(200ms));  // the running one holds it
  std::thread opener([gate] {
    std::this_thread::sleep_for(100ms);
    gate->open();
  });
  EXPECT_TRUE(scope->close(20s));
  EXPECT_EQ(*ran, 1);  // ended before close returned
  opener.join();
  scope.reset();
  worker->open();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(*ran, 1);  // the queued task never ran
  scope = std::make_unique<TaskScope>(*runtime);
  scope->spawn([ran] { *ran += 10; });
  scope.reset();  // the destructor closes too: the task ran to its end or never started
  EXPECT_TRUE(*ran == 1 || *ran == 11);
}

}  // namespace
}  // namespace quorvex::shell
