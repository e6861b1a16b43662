#pragma once

// The hang-up of a closed terminal or a log-out. A program started with it
// ignored (nohup) keeps it ignored, and so does what it starts of its own.

namespace vantor::platform {

// Whether SIGHUP is ignored now: read before a handler of ours is set, it is
// the disposition the process was started with. Async-signal-safe.
bool hang_up_ignored();

}  // namespace vantor::platform
