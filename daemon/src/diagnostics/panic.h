#pragma once

// Panics: a fatal error of the program's own logic. A panic runs the chain
// of panic hooks (each keeps the one installed before it and calls it last)
// and then aborts. An exception that escapes to std::terminate is a panic
// without a location. Fatal signals are not: nothing is safe in a signal
// handler.

#include <source_location>
#include <string_view>

namespace vantor::diagnostics {

// `location` is null when it is not known (std::terminate).
using PanicHook = void (*)(std::string_view text, const std::source_location* location);

// Installs `hook` and returns the one it replaces (the default hook, which
// writes the panic to standard error, when none was installed). The first
// call also routes std::terminate to the chain. Call at start-up, before
// other threads exist.
PanicHook set_panic_hook(PanicHook hook);

[[noreturn]] void panic(std::string_view text, std::source_location location = std::source_location::current());

// The text of the exception being handled, else "panic with a non-text
// payload". For a terminate handler.
std::string_view current_exception_text(std::string& storage);

}  // namespace vantor::diagnostics
