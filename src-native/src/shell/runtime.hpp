#pragma once
#include <functional>
#include <memory>

namespace quillavent_shell {

// The asynchronous task runtime: a pool of worker threads for tasks, and a
// separate pool for blocking jobs. A task that needs to wait hands the waiting
// to a blocking job and gives a continuation, which runs as a new task when the
// job ends, so no worker ever sits on a wait.
class TaskRuntime {
 public:
  TaskRuntime();
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task);

  template <class R>
  void spawn_blocking(std::function<R()> job, std::function<void(R)> then) {
    spawn_blocking_raw([this, job = std::move(job), then = std::move(then)]() mutable {
      auto result = std::make_shared<R>(job());
      spawn([then = std::move(then), result]() mutable { then(std::move(*result)); });
    });
  }

 private:
  void spawn_blocking_raw(std::function<void()> job);
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace quillavent_shell
