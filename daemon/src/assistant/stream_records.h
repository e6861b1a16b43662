#pragma once

// The assistant service's turns, threads, reply blocks and stream events
// read into the desktop's records. Pure: the store records in them are
// converted with the catalogue's base addresses only.

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "assistant/records.h"
#include "assistant/requests.h"
#include "json/value.h"

namespace vantor::catalog {
class PublicCatalog;
}

namespace vantor::assistant {

// What the readers need besides the value: the catalogue for games and
// items, and the web site's create-link prefix ("<web base>/create?prompt=").
struct StoreContext {
    const catalog::PublicCatalog& catalog;
    std::string_view create_prefix;
};

inline constexpr std::size_t kMaxThreadTurns = 200;

// A skipped event (an unknown name, an action without an object).
struct Skip {};
// An event the turn cannot go on after.
struct Refused {};
using StreamRead = std::variant<TurnEvent, Skip, Refused>;

StreamRead read_stream_event(const StreamEvent& event, const StoreContext& context);
std::optional<Turn> read_turn_record(const json::Value& value, const StoreContext& context);
// Nothing when the value is not an array; broken elements are left out.
std::optional<std::vector<Block>> read_reply_blocks(const json::Value& value, const StoreContext& context);
// Nothing when the thread id or the turn list breaks its rule; turns that do
// not read, or belong to another thread, are left out.
std::optional<Thread> read_thread_record(const json::Value& value, const StoreContext& context);

}  // namespace vantor::assistant
