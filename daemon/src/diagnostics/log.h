#pragma once

// Structured logging: an event is a level, a target (the module that logs,
// e.g. "vantor_desktop_daemon::server"), a message and typed fields. One
// receiver per process takes every event; until one is installed, events go
// nowhere. Text-like values are written only under allowed field names, so
// pass secrets to no field at all.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

namespace vantor::diagnostics {

enum class Level : std::uint8_t { trace, debug, info, warn, error };

std::string_view level_name(Level level) noexcept;

struct FieldValue {
    enum class Kind : std::uint8_t { i64, u64, boolean, f64, text, debug, error };
    Kind kind = Kind::text;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    bool b = false;
    double d = 0;
    std::string_view text;
};

struct Field {
    std::string_view name;
    FieldValue value;
};

namespace detail {
inline Field text_field(std::string_view name, FieldValue::Kind kind, std::string_view value) {
    FieldValue v;
    v.kind = kind;
    v.text = value;
    return {name, v};
}
}  // namespace detail

template <std::signed_integral T>
Field field(std::string_view name, T value) {
    FieldValue v;
    v.kind = FieldValue::Kind::i64;
    v.i = value;
    return {name, v};
}
template <std::unsigned_integral T>
requires(!std::same_as<T, bool>) Field field(std::string_view name, T value) {
    FieldValue v;
    v.kind = FieldValue::Kind::u64;
    v.u = value;
    return {name, v};
}
inline Field field(std::string_view name, bool value) {
    FieldValue v;
    v.kind = FieldValue::Kind::boolean;
    v.b = value;
    return {name, v};
}
inline Field field(std::string_view name, double value) {
    FieldValue v;
    v.kind = FieldValue::Kind::f64;
    v.d = value;
    return {name, v};
}
inline Field field(std::string_view name, std::string_view value) {
    return detail::text_field(name, FieldValue::Kind::text, value);
}
inline Field field(std::string_view name, const char* value) { return field(name, std::string_view(value)); }
// A value given in its debug form (a record, an error kind).
inline Field debug_field(std::string_view name, std::string_view value) {
    return detail::text_field(name, FieldValue::Kind::debug, value);
}
inline Field error_field(std::string_view name, std::string_view value) {
    return detail::text_field(name, FieldValue::Kind::error, value);
}

struct Event {
    Level level = Level::info;
    std::string_view target;
    std::string_view message;
    std::span<const Field> fields;
    std::chrono::system_clock::time_point time;
};

class Receiver {
public:
    virtual ~Receiver() = default;
    virtual bool enabled(Level level, std::string_view target) const = 0;
    virtual void write(const Event& event) = 0;
};

// Installs the process's receiver, which lives until the process ends.
// False when one is installed already.
bool install_receiver(std::unique_ptr<Receiver> receiver);
bool has_receiver() noexcept;

void log(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});

inline void info(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    log(Level::info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    log(Level::warn, target, message, fields);
}
inline void error(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    log(Level::error, target, message, fields);
}

}  // namespace vantor::diagnostics
