// Running work on the main thread from anywhere.
//
// Window operations must run on the shell's main thread. `on_main` runs `fn` at once when the caller
// is already there, and otherwise posts it and waits for its result (tasks such as the toast command
// need the answer of a window build). Never call it while holding a lock the main thread may want.
#pragma once

#include <future>
#include <memory>
#include <type_traits>

#include "core/handle.hpp"
#include "shell/shell.hpp"

namespace holvanta {

template <typename F>
auto on_main(const AppHandle& app, F&& fn) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (app.shell->on_main_thread()) return fn();
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
  auto done = task->get_future();
  app.shell->post([task] { (*task)(); });
  return done.get();
}

// Posts `fn` to the main thread without waiting (runs it at once when already there).
template <typename F>
void to_main(const AppHandle& app, F&& fn) {
  if (app.shell->on_main_thread()) {
    fn();
    return;
  }
  app.shell->post(std::forward<F>(fn));
}

}  // namespace holvanta
