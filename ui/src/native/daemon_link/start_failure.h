#pragma once

// Why the daemon could not start, in a sentence for the player: read from
// the end of what the daemon wrote on its standard error and its exit
// status. Pure, apart from the process code, so that it can be fuzzed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::ui {

// The sentence for a daemon on `data_dir` that ended before it served,
// from what it wrote on its standard error (its last error line, else its
// last line) and its exit code.
std::string start_failure_sentence(const std::filesystem::path& data_dir, std::string_view output,
                                   std::optional<int> exit_code);

}  // namespace vantor::ui
