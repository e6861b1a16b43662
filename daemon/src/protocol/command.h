#pragma once

// The 54 commands of the desktop protocol as typed values, one alternative
// per row of the command table, and the request envelope that carries one.
// The daemon reads them (every record refuses unknown keys, tags are names
// only); the clients write them.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "assistant/records.h"
#include "auth/records.h"
#include "catalog/records.h"
#include "game_checkout/records.h"
#include "game_page/records.h"
#include "game_purchase/records.h"
#include "idea/records.h"
#include "ideas/records.h"
#include "item_purchase/records.h"
#include "json/codec.h"
#include "json/large_variant.h"
#include "library/records.h"
#include "mods/records.h"
#include "onboarding/records.h"
#include "passport/records.h"
#include "platform/io_error.h"
#include "private_version/records.h"
#include "protocol/command_table.h"
#include "protocol/frame.h"
#include "purchases/records.h"
#include "referrals/records.h"
#include "settings/records.h"
#include "social/records.h"
#include "sparks/records.h"

namespace vantor::protocol {

// The commands the serve loop answers itself; every other command's record
// lives with its feature.
namespace command {
struct Status {};
struct Watch {};
struct Shutdown {};
}  // namespace command

namespace detail {
template <typename... T>
struct CommandVariant;
template <typename... T>
struct CommandVariant<void, T...> {
    using type = std::variant<T...>;
};
}  // namespace detail

// One alternative per row of the command table, in its order.
#define VANTOR_COMMAND_RECORD(kind, record, limit, deadline, family, raced) , command::record
#define VANTOR_COMMAND_ALTERNATIVES detail::CommandVariant<void VANTOR_DESKTOP_COMMANDS(VANTOR_COMMAND_RECORD)>::type
VANTOR_LARGE_MOVE_ONLY_VARIANT(Command, VANTOR_COMMAND_ALTERNATIVES);
#undef VANTOR_COMMAND_ALTERNATIVES
#undef VANTOR_COMMAND_RECORD
static_assert(std::variant_size_v<Command> == kCommandCount);

const json::TaggedSpec& json_tagged(json::Tag<Command>);

inline CommandKind command_kind(const Command& command) { return static_cast<CommandKind>(command.index()); }

namespace detail {
template <typename C, typename V>
struct IndexOf;
template <typename C, typename... T>
struct IndexOf<C, std::variant<T...>> {
    static constexpr std::size_t value = [] {
        constexpr bool same[] = {std::is_same_v<C, T>...};
        for (std::size_t i = 0; i < sizeof...(T); ++i) {
            if (same[i]) return i;
        }
        return sizeof...(T);
    }();
};
}  // namespace detail

// The kind of the command whose record is C.
template <typename C>
inline constexpr CommandKind kind_of = static_cast<CommandKind>(detail::IndexOf<C, Command::variant>::value);

struct Request {
    std::uint32_t version = 0;
    Command command;
};
const json::RecordSpec& json_record(json::Tag<Request>);

// The request limit of the decoded command: an idea-board image upload is
// bounded by the read cap alone.
std::uint32_t command_size_limit(const Command& command) noexcept;

// How the daemon reads a request body: any failure is "invalid desktop message".
platform::IoResult<Request> request_deserialize(std::string_view body);
// How a client writes one: compact, fields in declaration order.
std::string request_serialize(const Request& request);
std::string request_serialize(std::uint32_t version, const Command& command);

}  // namespace vantor::protocol
