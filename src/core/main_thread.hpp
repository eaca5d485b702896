// Running work on the main thread from anywhere.
//
// Window operations must run on the shell's main thread. `on_main` runs `fn` at once when the caller
// is already there, and otherwise posts it and waits for its result (tasks such as the toast command
// need the answer of a window build). `fn` answers a `Result` or `Status`; when the main loop has
// ended and the work will never run, the wait ends with kMainLoopEndedText, so no worker waits
// forever on a loop that is gone (and the quit that joins it never hangs). Never call it while
// holding a lock the main thread may want.
#pragma once

#include <future>
#include <memory>
#include <type_traits>

#include "core/handle.hpp"
#include "shell/shell.hpp"
#include "util/error.hpp"

namespace holvanta {

inline constexpr const char* kMainLoopEndedText = "the main loop has ended";

template <typename F>
auto on_main(const AppHandle& app, F&& fn) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (app.shell->on_main_thread()) return fn();
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
  auto done = task->get_future();
  app.shell->post([task] { (*task)(); });
  task.reset();  // the queued work alone owns it now: dropped unrun, it breaks the promise
  try {
    return done.get();
  } catch (const std::future_error&) {
    return fail(kMainLoopEndedText);
  }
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
