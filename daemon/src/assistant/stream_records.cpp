/*
 * Reads the assistant service's JSON into typed events, turns, blocks and threads. A stream event
 * is matched by name, parsed, and then read by the rules of its kind; a "done" event holds a whole
 * turn and goes through the same reader as the turns of a thread. A turn reads its blocks, and the
 * catalogue's readers build the games and items in them. A fault in an id or in the frame of a
 * value refuses that value, while a broken pick or block is left out and the rest is kept.
 */
#include "assistant/stream_records.h"

#include <algorithm>
#include <utility>

#include "catalog/catalog.h"
#include "catalog/game_model.h"
#include "catalog/store_items.h"
#include "json/date_time.h"
#include "provider/field_checks.h"
#include "text/checks.h"

namespace vantor::assistant {

namespace {

constexpr std::size_t kMaxBlocks = 8;
constexpr std::size_t kMaxPicks = 6;
constexpr std::size_t kMaxActions = 3;
constexpr std::size_t kMaxEventText = 2000;
constexpr std::size_t kMaxCreatedAt = 64;

// A value that is not an object, a missing key and a member of another kind all give nullptr, so
// callers need one test. The pointer leads into `value` and must not outlive it.
const json::Value* member(const json::Value& value, std::string_view key, json::Kind kind) {
    if (value.kind() != json::Kind::object) return nullptr;
    const json::Value* found = value.find(key);
    return found && found->kind() == kind ? found : nullptr;
}

const std::string* text_member(const json::Value& value, std::string_view key) {
    const json::Value* found = member(value, key, json::Kind::string);
    return found ? &found->as_string() : nullptr;
}

// A reason outside the three known ones is dropped, and the error that carries it is still read.
std::optional<std::string> known_reason(const json::Value& value) {
    const std::string* reason = text_member(value, "reason");
    if (reason && (*reason == "environment_budget" || *reason == "daily_cap" || *reason == "provider")) return *reason;
    return std::nullopt;
}

std::string why_of(const json::Value& entry) {
    const std::string* why = text_member(entry, "why");
    return why ? provider::single_line_text(*why, 120) : std::string();
}

std::optional<block::Games> read_games(const json::Value& element, const StoreContext& context) {
    const json::Value* games = member(element, "games", json::Kind::array);
    if (!games) return std::nullopt;
    block::Games out;
    const auto& entries = games->as_array();
    // The limit counts the entries looked at, not the picks kept. Of eight entries with the first
    // two broken, the third to sixth can give four picks, and the last two are not read.
    for (std::size_t i = 0; i < entries.size() && i < kMaxPicks; ++i) {
        const json::Value& entry = entries[i];
        const std::string* game_id = text_member(entry, "gameId");
        // Taken whatever its kind; the catalogue's reader decides whether it is a game. The
        // entry's own kind is tested first because it can be any JSON value.
        const json::Value* record = entry.kind() == json::Kind::object ? entry.find("game") : nullptr;
        if (!game_id || !record) continue;
        auto game = catalog::read_store_game_value(context.catalog, *record);
        // The id beside the record must equal the id inside it, or a pick could show one game
        // under the id of another.
        if (!game || game->id != *game_id) continue;
        if (std::ranges::any_of(out.items, [&](const GamePick& pick) { return pick.game.id == game->id; })) continue;
        out.items.push_back(GamePick{.game = std::move(*game), .why = why_of(entry)});
    }
    return out;
}

std::optional<block::Items> read_items(const json::Value& element, const StoreContext& context) {
    const json::Value* items = member(element, "items", json::Kind::array);
    if (!items) return std::nullopt;
    const catalog::ImageOrigins origins{context.catalog.api_base(), context.catalog.cdn_base()};
    block::Items out;
    const auto& entries = items->as_array();
    for (std::size_t i = 0; i < entries.size() && i < kMaxPicks; ++i) {
        const json::Value& entry = entries[i];
        const std::string* game_id = text_member(entry, "gameId");
        const std::string* item_id = text_member(entry, "itemId");
        const json::Value* record = entry.kind() == json::Kind::object ? entry.find("item") : nullptr;
        if (!game_id || !item_id || !record) continue;
        auto item = catalog::read_store_item_value(origins, *record);
        if (!item || item->game_id != *game_id || item->item_id != *item_id) continue;
        // An item is known by game id and item id together, so items of two games may share an
        // item id and both stay.
        if (std::ranges::any_of(out.items, [&](const ItemPick& pick) {
                return pick.item.game_id == item->game_id && pick.item.item_id == item->item_id;
            }))
            continue;
        out.items.push_back(ItemPick{.item = std::move(*item), .why = why_of(entry)});
    }
    return out;
}

// The link serves as a test only: it must begin with the web site's create prefix, and the block
// then keeps the prompt alone.
std::optional<block::Create> read_create(const json::Value& element, const StoreContext& context) {
    const json::Value* create = member(element, "create", json::Kind::object);
    if (!create) return std::nullopt;
    const std::string* prompt = text_member(*create, "prompt");
    const std::string* href = text_member(*create, "href");
    if (!prompt || !href) return std::nullopt;
    // An empty prefix (no web site known) would let any link through.
    if (context.create_prefix.empty() || !href->starts_with(context.create_prefix)) return std::nullopt;
    std::string cleaned = provider::truncate_chars_trimmed(*prompt, 8000);
    if (cleaned.empty()) return std::nullopt;
    return block::Create{.prompt = std::move(cleaned)};
}

// The service's actions: objects as they came, anything else null.
std::vector<json::TreeValue> read_actions(const json::Value& actions) {
    // The null holds the place of a broken entry, so the actions after it keep their positions.
    std::vector<json::TreeValue> out;
    for (const auto& action : actions.as_array())
        out.emplace_back(action.kind() == json::Kind::object ? action : json::Value(nullptr));
    return out;
}

// Compares the number as it was written, so only the spellings 0, 1 and 2 pass; 1.0 and 1e0 do
// not. These are the positions that a list of kMaxActions entries has.
std::optional<std::uint8_t> action_index(const json::Value& value) {
    const json::Value* index = member(value, "index", json::Kind::number);
    if (!index) return std::nullopt;
    const std::string& text = index->as_number().text;
    if (text == "0" || text == "1" || text == "2") return static_cast<std::uint8_t>(text[0] - '0');
    return std::nullopt;
}

// The caller passes only names from its own list, so what is left after the last test is "error".
// A name added to that list needs a branch here, or its data would be read as an error.
StreamRead read_event_data(std::string_view name, const json::Value& data, const StoreContext& context) {
    const Refused refused;
    if (name == "start") {
        const std::string* thread = text_member(data, "threadId");
        const std::string* turn = text_member(data, "turnId");
        const json::Value* replay = member(data, "replay", json::Kind::boolean);
        if (!thread || !turn || !replay || !provider::is_prefixed_ulid(*thread, "sth_") ||
            !provider::is_prefixed_ulid(*turn, "sat_"))
            return refused;
        return TurnEvent(event::Start{.thread_id = *thread, .turn_id = *turn, .replay = replay->as_bool()});
    }
    if (name == "text") {
        const std::string* text = text_member(data, "text");
        if (!text || text::count_characters(*text) > kMaxEventText) return refused;
        return TurnEvent(event::Text{.text = *text});
    }
    if (name == "tool") {
        const std::string* id = text_member(data, "id");
        const std::string* tool = text_member(data, "name");
        const std::string* status = text_member(data, "status");
        const std::string* label = text_member(data, "label");
        if (!id || !tool || !status || !label || !provider::is_token_id(*id)) return refused;
        ToolStatus parsed;
        if (*status == "running") {
            parsed = ToolStatus::running;
        } else if (*status == "done") {
            parsed = ToolStatus::done;
        } else if (*status == "error") {
            parsed = ToolStatus::error;
        } else {
            return refused;
        }
        // An ill-formed tool name becomes "unknown" and the event goes on, whereas an unknown
        // status has refused it above.
        return TurnEvent(event::Tool{.id = *id,
                                     .name = provider::is_lower_identifier(*tool) ? *tool : std::string("unknown"),
                                     .status = parsed,
                                     .label = provider::single_line_text(*label, 60)});
    }
    if (name == "blocks") {
        const json::Value* blocks = member(data, "blocks", json::Kind::array);
        if (!blocks) return refused;
        // The dereference holds because member has found an array, and read_reply_blocks gives
        // nothing only for a value that is not one.
        return TurnEvent(event::Blocks{.blocks = *read_reply_blocks(*blocks, context)});
    }
    if (name == "action") {
        // The index is judged before the action: a bad index refuses the event even when the
        // action is null, while a good index with no action object is skipped.
        auto index = action_index(data);
        if (!index) return refused;
        const json::Value* action = member(data, "action", json::Kind::object);
        if (!action) return Skip{};
        return TurnEvent(event::Action{.index = *index, .action = json::TreeValue(*action)});
    }
    if (name == "done") {
        auto turn = read_turn_record(data, context);
        if (!turn) return refused;
        return TurnEvent(event::Done{.turn = std::move(*turn)});
    }
    // "error"
    const json::Value* error = member(data, "error", json::Kind::object);
    const std::string* code = error ? text_member(*error, "code") : nullptr;
    // An error must name a code, but one that is not in lower snake case is replaced and does not
    // refuse the event.
    if (!code) return refused;
    return TurnEvent(
        event::Error{.code = provider::is_lower_snake_code(*code) ? *code : std::string("assistant_unavailable"),
                     .reason = known_reason(*error)});
}

}  // namespace

StreamRead read_stream_event(const StreamEvent& event, const StoreContext& context) {
    constexpr std::string_view kNames[] = {"start", "text", "tool", "blocks", "action", "done", "error"};
    // The name is tested before the data is parsed, so an unknown event is skipped even when its
    // data is not JSON.
    if (std::ranges::find(kNames, std::string_view(event.name)) == std::end(kNames)) return Skip{};
    auto data = json::parse_tree(event.data);
    if (!data) return Refused{};
    return read_event_data(event.name, *data, context);
}

// Reads a turn from a "done" event or from a thread. The ids, the time and the outcome must be
// right, while over-long texts are cut instead of refused. The time is parsed only as a test and
// kept as the text that came.
std::optional<Turn> read_turn_record(const json::Value& value, const StoreContext& context) {
    const std::string* thread = text_member(value, "threadId");
    const std::string* turn = text_member(value, "turnId");
    const std::string* message = text_member(value, "message");
    const std::string* created = text_member(value, "createdAt");
    const std::string* outcome = text_member(value, "outcome");
    if (!thread || !turn || !message || !created || !outcome || !provider::is_prefixed_ulid(*thread, "sth_") ||
        !provider::is_prefixed_ulid(*turn, "sat_") || created->size() > kMaxCreatedAt ||
        !json::DateTime::parse_rfc3339(*created))
        return std::nullopt;
    TurnOutcome parsed;
    if (*outcome == "answered") {
        parsed = TurnOutcome::answered;
    } else if (*outcome == "refused") {
        parsed = TurnOutcome::refused;
    } else {
        return std::nullopt;
    }
    const json::Value* reply = member(value, "reply", json::Kind::object);
    if (!reply) return std::nullopt;
    const json::Value* actions = member(*reply, "actions", json::Kind::array);
    const std::string* text = text_member(*reply, "text");
    if (!actions || actions->as_array().size() > kMaxActions || !text) return std::nullopt;
    Turn out{
        .thread_id = *thread,
        .turn_id = *turn,
        .message = provider::truncate_chars_trimmed(*message, 500),
        .created_at = *created,
        .reply = TurnReply{
            .text = provider::truncate_chars_trimmed(*text, 1200), .outcome = parsed, .blocks = {}, .actions = {}}};
    // A refused turn ends here with its text alone. Its "actions" array had to be present and
    // short enough, but what it holds is not passed on, and "blocks" is not looked at.
    if (parsed == TurnOutcome::refused) return out;
    const json::Value* blocks = reply->find("blocks");
    if (!blocks) return std::nullopt;
    auto read = read_reply_blocks(*blocks, context);
    if (!read) return std::nullopt;
    out.reply.blocks = std::move(*read);
    out.reply.actions = read_actions(*actions);
    return out;
}

std::optional<std::vector<Block>> read_reply_blocks(const json::Value& value, const StoreContext& context) {
    if (value.kind() != json::Kind::array) return std::nullopt;
    std::vector<Block> out;
    const auto& elements = value.as_array();
    for (std::size_t i = 0; i < elements.size() && i < kMaxBlocks; ++i) {
        const json::Value& element = elements[i];
        const std::string* type = text_member(element, "type");
        if (!type) continue;
        std::optional<Block> block;
        if (*type == "games") {
            if (auto games = read_games(element, context); games && !games->items.empty()) block = std::move(*games);
        } else if (*type == "items") {
            if (auto items = read_items(element, context); items && !items->items.empty()) block = std::move(*items);
        } else if (*type == "create") {
            if (auto create = read_create(element, context)) block = std::move(*create);
        }
        // Covers unknown types and blocks with no pick left. Such a block does not count as the
        // first of its kind, so a later good one is still taken.
        if (!block) continue;
        // The first block of each kind wins.
        if (std::ranges::any_of(out, [&](const Block& kept) { return kept.index() == block->index(); })) continue;
        out.push_back(std::move(*block));
    }
    return out;
}

std::optional<Thread> read_thread_record(const json::Value& value, const StoreContext& context) {
    const std::string* thread = text_member(value, "threadId");
    const json::Value* turns = member(value, "turns", json::Kind::array);
    // A list that is too long refuses the thread as a whole; it is not cut to the limit.
    if (!thread || !turns || !provider::is_prefixed_ulid(*thread, "sth_") || turns->as_array().size() > kMaxThreadTurns)
        return std::nullopt;
    Thread out{.thread_id = *thread, .turns = {}};
    for (const auto& element : turns->as_array()) {
        auto turn = read_turn_record(element, context);
        if (turn && turn->thread_id == *thread) out.turns.push_back(std::move(*turn));
    }
    return out;
}

}  // namespace vantor::assistant
