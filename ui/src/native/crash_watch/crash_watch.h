#pragma once

// The main web view's process failures, named for crash reports, and the
// hang-up that ends WebKit's processes without a crash.

#include <chrono>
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

// WebKit starts its processes with the hang-up at its default, so a closed
// terminal ends them even under nohup, and WebKit tells that end as a
// crash. A failure that follows a hang-up the program has proof of (its own
// SIGHUP, or its controlling terminal hung up) by this much or less is the
// hang-up's.
inline constexpr std::chrono::seconds kHangUpReach{10};
bool after_hang_up(std::optional<std::chrono::steady_clock::time_point> hung_up,
                   std::chrono::steady_clock::time_point failed);

// At the start: whether the program has a controlling terminal, asked again
// every few seconds and when a web process fails, never held open (that
// would keep the terminal from ending for whoever waits on it). A terminal
// the program had and no longer has has hung up; an open refused for want
// of descriptors or memory is no answer, and it is asked again.
void watch_terminal_hang_up();
// The program took a SIGHUP.
void note_hang_up();
// Whether the web process's failure now is a hang-up's end; such an end is
// logged, not reported.
bool failed_by_hang_up(std::string_view framework_kind);

}  // namespace vantor::ui
