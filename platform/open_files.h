#pragma once

// The limit of open descriptors. A daemon holds one per connection and per
// process it watches or ends, so it runs with its hard limit; what it starts
// gets the limit it was given back, since a program that still waits with
// select() breaks past 1,024.

namespace vantor::platform {

// Raises the soft limit to the hard one, keeping the limit given for
// `give_back_open_files_limit`. Once, before any thread is started.
void raise_open_files_limit();

// In a child of this process before its exec: the soft limit this process
// was given back (within the hard limit the child has). Async-signal-safe.
void give_back_open_files_limit();

// Whether a call failed for want of descriptors or memory (its errno): a
// shortage that passes, to be waited out rather than taken for an answer.
bool descriptors_short(int code);

}  // namespace vantor::platform
