#pragma once

// The main web view's process failures, named for crash reports.

#include <optional>
#include <string_view>

namespace vantor::ui {

// The report name of a failure kind (0 browser, 1 render, 2 unresponsive,
// 3 frame render, 4 utility, 5 sandbox helper, 6 GPU, 7 and 8 plugin
// processes); none or 0 is the browser process, anything else unknown.
std::string_view process_failure_name(std::optional<int> kind);

// The kind of a failure as the web-view framework reports it: WebKitGTK has
// one web process per view, so each of its failures is the render process's.
std::optional<int> process_failure_kind(std::string_view framework_kind);

}  // namespace vantor::ui
