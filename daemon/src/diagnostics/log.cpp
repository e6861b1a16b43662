/*
 * Routes each event to the single installed receiver, held in an atomic pointer so that any thread
 * may log. An event is built only when a receiver exists and accepts its level and target.
 */
#include "diagnostics/log.h"

#include <atomic>

namespace vantor::diagnostics {

namespace {
std::atomic<Receiver*> g_receiver{nullptr};
}

std::string_view level_name(Level level) noexcept {
    switch (level) {
    case Level::trace: return "TRACE";
    case Level::debug: return "DEBUG";
    case Level::info: return "INFO";
    case Level::warn: return "WARN";
    case Level::error: return "ERROR";
    }
    return "INFO";
}

bool install_receiver(std::unique_ptr<Receiver> receiver) {
    Receiver* expected = nullptr;
    Receiver* raw = receiver.get();
    // Only the first installation succeeds; a later receiver is destroyed when its unique_ptr goes
    // out of scope.
    if (!g_receiver.compare_exchange_strong(expected, raw)) return false;
    receiver.release();  // owned by the process from here on
    return true;
}

bool has_receiver() noexcept { return g_receiver.load(std::memory_order_acquire) != nullptr; }

void log(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
    Receiver* receiver = g_receiver.load(std::memory_order_acquire);
    if (receiver == nullptr || !receiver->enabled(level, target)) return;
    // The event only borrows its text and fields, so a receiver must copy whatever it keeps after
    // write returns.
    Event event{level, target, message, std::span<const Field>(fields.begin(), fields.size()),
                std::chrono::system_clock::now()};
    receiver->write(event);
}

}  // namespace vantor::diagnostics
