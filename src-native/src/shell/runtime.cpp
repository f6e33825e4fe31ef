#include "shell/runtime.hpp"

#include <glib.h>

#include <cstdio>
#include <exception>
#include <thread>

namespace quillavent_shell {

struct TaskRuntime::Pools {
  GThreadPool* workers = nullptr;
  GThreadPool* blocking = nullptr;
};

namespace {

void run_job(gpointer data, gpointer) {
  std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
  // A throwing task must not end the process; the calls it carried answer as
  // they are dropped.
  try {
    (*job)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Quillavent: a task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Quillavent: a task failed\n");
  }
}

}  // namespace

TaskRuntime::TaskRuntime() : pools_(std::make_unique<Pools>()) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  pools_->workers = g_thread_pool_new(run_job, nullptr, cores, FALSE, nullptr);
  // Blocking jobs each hold a thread for as long as they wait; no upper bound.
  pools_->blocking = g_thread_pool_new(run_job, nullptr, -1, FALSE, nullptr);
}

TaskRuntime::~TaskRuntime() {
  g_thread_pool_free(pools_->blocking, FALSE, TRUE);
  g_thread_pool_free(pools_->workers, FALSE, TRUE);
}

void TaskRuntime::spawn(std::function<void()> task) {
  g_thread_pool_push(pools_->workers, new std::function<void()>(std::move(task)), nullptr);
}

void TaskRuntime::spawn_blocking_raw(std::function<void()> job) {
  g_thread_pool_push(pools_->blocking, new std::function<void()>(std::move(job)), nullptr);
}

}  // namespace quillavent_shell
