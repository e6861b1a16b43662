/*
 * Brings explicit panics and uncaught exceptions onto one path: the installed hook runs, then the
 * process aborts. panic() passes a source location, while the terminate handler passes null and
 * the text of the exception in flight. Hooks chain through the pointer set_panic_hook returns, so
 * earlier ones run only if the newer hook calls it.
 */
#include "diagnostics/panic.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>

namespace vantor::diagnostics {

namespace {

void write_stderr(std::string_view text) {
    while (!text.empty()) {
        // write may take only part of the text, so the loop goes on with what is left.
        ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void default_hook(std::string_view text, const std::source_location* location) {
    std::string line = "panicked";
    if (location != nullptr) {
        line += " at ";
        line += location->file_name();
        line += ':' + std::to_string(location->line()) + ':' + std::to_string(location->column());
    }
    line += ": ";
    line += text;
    line += '\n';
    write_stderr(line);
}

std::atomic<PanicHook> g_hook{nullptr};
std::atomic<bool> g_panicking{false};

[[noreturn]] void run_hooks(std::string_view text, const std::source_location* location) {
    // A panic inside a hook must not run the hooks again.
    if (!g_panicking.exchange(true)) {
        PanicHook hook = g_hook.load();
        (hook != nullptr ? hook : default_hook)(text, location);
    }
    std::abort();
}

[[noreturn]] void panic_terminate() {
    // Must outlive run_hooks, as the text may be a view into it.
    std::string storage;
    run_hooks(current_exception_text(storage), nullptr);
}

}  // namespace

std::string_view current_exception_text(std::string& storage) {
    constexpr std::string_view kNonText = "panic with a non-text payload";
    std::exception_ptr current = std::current_exception();
    if (!current) return kNonText;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        // Copied to the caller's string, so the returned view does not hang on the exception's
        // lifetime.
        storage = e.what();
        return storage;
    } catch (const std::string& s) {
        storage = s;
        return storage;
    } catch (const char* s) {
        storage = s != nullptr ? s : "";
        return storage;
    } catch (...) {
    }
    return kNonText;
}

PanicHook set_panic_hook(PanicHook hook) {
    // The static's initialiser runs once, even with concurrent first calls; later calls only swap
    // the hook.
    static const bool routed = [] {
        std::set_terminate(panic_terminate);
        return true;
    }();
    (void)routed;
    // Null becomes default_hook, so a new hook can call the previous one unchecked.
    PanicHook previous = g_hook.exchange(hook);
    return previous != nullptr ? previous : default_hook;
}

void panic(std::string_view text, std::source_location location) { run_hooks(text, &location); }

}  // namespace vantor::diagnostics
