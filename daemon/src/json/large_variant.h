#pragma once

// A tagged enum of many alternatives whose copy, move and destruction are
// compiled in one source file. libstdc++ 12 instantiates a std::variant's
// special members once per alternative and level (quadratic in their
// number) in every file that copies, moves or destroys one: for the
// protocol's commands and answers that was most of each handler's compile
// time.
//
//   VANTOR_LARGE_VARIANT(Response, std::variant<response::Ready, ...>);
//   VANTOR_LARGE_VARIANT_MEMBERS(Response)   // in one source file
//
// The type is a std::variant for std::visit, std::get, std::get_if,
// std::holds_alternative, index(), comparison and the json codec; its
// variant_size and variant_alternative are its base's.

#include <concepts>
#include <cstddef>
#include <type_traits>
#include <variant>

namespace vantor::json {

template <typename T>
concept LargeVariant = !std::is_const_v<T> && requires {
    typename T::large_variant;
};

}  // namespace vantor::json

template <vantor::json::LargeVariant T>
struct std::variant_size<T> : std::variant_size<typename T::variant> {};

template <std::size_t I, vantor::json::LargeVariant T>
struct std::variant_alternative<I, T> : std::variant_alternative<I, typename T::variant> {};

#define VANTOR_LARGE_VARIANT(Name, ...)   \
    struct Name : __VA_ARGS__ {           \
        using large_variant = void;       \
        using variant::variant;           \
        using variant::operator=;         \
        Name();                           \
        Name(const Name&);                \
        Name(Name&&) noexcept;            \
        Name& operator=(const Name&);     \
        Name& operator=(Name&&) noexcept; \
        ~Name();                          \
    }

#define VANTOR_LARGE_VARIANT_MEMBERS(Name)            \
    Name::Name() = default;                           \
    Name::Name(const Name&) = default;                \
    Name::Name(Name&&) noexcept = default;            \
    Name& Name::operator=(const Name&) = default;     \
    Name& Name::operator=(Name&&) noexcept = default; \
    Name::~Name() = default

// The same for alternatives of which one at least cannot be copied.
#define VANTOR_LARGE_MOVE_ONLY_VARIANT(Name, ...) \
    struct Name : __VA_ARGS__ {                   \
        using large_variant = void;               \
        using variant::variant;                   \
        using variant::operator=;                 \
        Name();                                   \
        Name(Name&&) noexcept;                    \
        Name& operator=(Name&&) noexcept;         \
        ~Name();                                  \
    }

#define VANTOR_LARGE_MOVE_ONLY_VARIANT_MEMBERS(Name)  \
    Name::Name() = default;                           \
    Name::Name(Name&&) noexcept = default;            \
    Name& Name::operator=(Name&&) noexcept = default; \
    Name::~Name() = default
