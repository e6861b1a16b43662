#pragma once

// The registry of the page's 70 commands and the dispatcher over it: a name
// is matched whole and byte for byte among the names of its own length, and
// the command runs as a task (async) or on the delivering thread (sync and
// inline). A name that is not a command is left to the framework.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantor::framework {
struct Invocation;
}

namespace vantor::ui::commands {

struct Call;
struct Context;

enum class Kind : std::uint8_t { async, sync, inline_ };

using Body = void (*)(Call&);

struct Row {
    std::string_view name;
    Kind kind;
    Body body;
};

inline constexpr std::size_t kShortestName = 11;
inline constexpr std::size_t kLongestName = 28;
inline constexpr std::size_t kCommandCount = 70;

// The rows, by name length and then in the order they are compared.
const std::array<Row, kCommandCount>& rows();

// The row of a name, without allocating; none for any other name.
const Row* find(std::string_view name) noexcept;

// The invoke handler: false when the framework should refuse the name.
bool dispatch(Context& context, framework::Invocation& invocation);

}  // namespace vantor::ui::commands
