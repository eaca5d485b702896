// Operations of the shell itself that a page may call through the same bridge as the commands.
// Their names start with "shell:"; the shell answers them itself, before the invoke handler, once
// the built-in capability allows the calling window (only "main", only the program's own pages):
//   "shell:app_version" -> the program's version text, e.g. "1.0.37".
// Answers nullopt when `command` is not a shell operation (the invoke handler gets it); an unknown
// shell operation is "Command {} not found", a refused one "{} not allowed in window `{}`".
// Pure apart from reading the built-in configuration; thread-safe.
#pragma once

#include <optional>
#include <string>

#include "shell/shell.hpp"
#include "util/error.hpp"

namespace holvanta {

inline constexpr const char* kShellCommandPrefix = "shell:";
std::optional<Result<Json>> answer_shell_command(const std::string& window_label, bool local_page,
                                                 const std::string& command);

}  // namespace holvanta
