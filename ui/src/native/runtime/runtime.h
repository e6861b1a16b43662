#pragma once

// The desktop program's asynchronous run time beside the GTK thread: one
// thread runs the connection loop and the timers; blocking work (client
// exchanges, a connect that waits for the daemon) runs on a pool beside it.
// Asio stays inside native/runtime/io.h.

#include <chrono>
#include <functional>

namespace vantor::ui::runtime {

// Starts the run-time thread (else the first use below does).
void start();
// Runs `work` on the blocking pool; any thread.
void spawn_blocking(std::function<void()> work);
// Runs `work` on the run-time thread once `delay` has passed; any thread.
void after(std::chrono::milliseconds delay, std::function<void()> work);
// True on the run-time thread itself.
bool on_runtime_thread();

}  // namespace vantor::ui::runtime
