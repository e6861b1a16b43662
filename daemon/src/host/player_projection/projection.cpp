/*
 * Turns the platform's messages for one player in one game into numbered frame texts.
 * `apply_snapshot` marks the projection synced and opens purchase paging, `apply_purchase_page`
 * walks the pages from there, and `apply_realtime` and `heartbeat` refuse unless `ready()` holds.
 * Frames take their number from one shared counter in `next_frame`, and `step` reports the cursors
 * as they stand after the change. A purchase status with an unknown word or code is held aside
 * instead of framed. `resync` drops the synced state, after which a new snapshot is needed.
 */
#include "host/player_projection/projection.h"

#include <algorithm>
#include <array>
#include <limits>

#include "economy/quote_checks.h"
#include "economy/sparks_purchase_checks.h"
#include "host/model/player_snapshot.h"
#include "json/codec.h"
#include "text/identifiers.h"

namespace vantor::player_projection {

namespace {

// 9007199254740991, the end of the range in which a double holds every integer exactly, so a JSON
// reader that keeps numbers as doubles does not round a version.
constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;
constexpr std::size_t kMaxEvents = 500;
// Page cursors are treated as opaque text: they get this length bound and a control character
// check, not the word-token alphabet and 128 bytes asked of the snapshot and realtime cursors.
constexpr std::size_t kMaxPageCursorBytes = 2048;

// Spelled out for ASCII because `std::isalnum` depends on the locale and is undefined for negative
// `char` values.
bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// One to 160 bytes, starting with a letter or digit: "a:b" passes, ":a" and the empty text do not.
bool is_identifier(std::string_view text) {
    if (text.empty() || text.size() > 160 || !is_alnum(text.front())) return false;
    for (char c : text.substr(1)) {
        if (!is_alnum(c) && c != '.' && c != ':' && c != '_' && c != '-') return false;
    }
    return true;
}

// Letters, digits, '_' and '-': the epoch and the platform's cursors.
bool is_word_token(std::string_view text, std::size_t max) {
    // Unlike an identifier, a token may start with '_' or '-', and '.' and ':' are refused
    // throughout.
    if (text.empty() || text.size() > max) return false;
    for (char c : text) {
        if (!is_alnum(c) && c != '_' && c != '-') return false;
    }
    return true;
}

// None below U+0020 and none within U+007F..U+009F (C2 80..C2 9F in UTF-8,
// which the parser has already checked).
bool has_no_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where `char` is signed, bytes from 0x80 up are negative and would pass for control
        // characters below 0x20 without the cast.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return false;
        // U+0085 is C2 85 and is refused; U+00A9 is C2 A9 and passes. The second byte needs no
        // lower bound, since in valid UTF-8 it is at least 0x80.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;
    }
    return true;
}

// Gives a mutable pointer, so that callers can move the value out of the tree. Null stands both
// for a missing key and for a value that is not an object.
json::Value* member(json::Value& object, std::string_view key) {
    if (object.kind() != json::Kind::object) return nullptr;
    for (auto& m : object.as_object()) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

// A value that may be held: a short lower-case word, or an integer that
// fits 64 signed bits, as its decimal text. Any other form is no candidate.
std::optional<std::string> candidate_text(const json::Value* value) {
    if (!value) return std::nullopt;
    if (value->kind() == json::Kind::string) {
        const std::string& s = value->as_string();
        if (s.empty() || s.size() > 64) return std::nullopt;
        for (char c : s) {
            if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && c != '_') return std::nullopt;
        }
        return s;
    }
    if (value->kind() != json::Kind::number) return std::nullopt;
    const auto& n = value->as_number();
    // 7 gives "7", -3 gives "-3" and -0 gives "0", while 9223372036854775808 is one past the
    // signed range and gives none.
    switch (n.cls) {
    case json::NumberClass::unsigned_integer:
        if (n.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::to_string(n.u);
    case json::NumberClass::signed_integer: return std::to_string(n.i);
    case json::NumberClass::negative_zero: return "0";
    default: return std::nullopt;
    }
}

// The kind is tested first, so a number is never taken for a known name. The value is only
// borrowed and can still be moved into a frame later.
template <typename Enum>
bool reads_as(const json::Value& value) {
    return value.kind() == json::Kind::string && json::read_borrowed<Enum>(value).has_value();
}

// Covers item checkouts only; sparks purchases ask `economy::is_known_purchase_error`. A code in
// this list goes on to the full status check, while a candidate missing from it causes the status
// to be held.
bool is_known_checkout_error(std::string_view code) {
    static constexpr std::array<std::string_view, 4> kCodes{"denied", "expired", "ambiguous", "insufficient_funds"};
    return std::ranges::find(kCodes, code) != kCodes.end();
}

// `field` refers to a string literal and `value` is an own copy, so neither depends on the JSON
// tree it was found in.
struct Unrecognised {
    std::string_view field;
    std::string value;
};

// Reports the first hit only, in the order state, then for sparks the receipt, payment and pack
// providers, then errorCode. A value of a form `candidate_text` rejects is passed over here, not
// reported as unknown; judging it is left to the later record checks.
std::optional<Unrecognised> first_unrecognised(const json::Value& data, bool sparks) {
    const json::Value* state = data.find("state");
    if (auto text = candidate_text(state)) {
        // `state` may be null, but then `candidate_text` gave none, so the dereference is reached
        // only for a present value.
        const bool known =
            sparks ? reads_as<economy::SparksPurchaseState>(*state) : reads_as<item_purchase::CheckoutState>(*state);
        if (!known) return Unrecognised{"state", std::move(*text)};
    }
    if (sparks) {
        auto provider = [](const json::Value* holder) -> std::optional<Unrecognised> {
            const json::Value* value = holder ? holder->find("provider") : nullptr;
            auto text = candidate_text(value);
            // The order matters: without a text `value` may be null, and the short circuit keeps
            // it from being dereferenced.
            if (!text || reads_as<economy::SparksPurchaseProvider>(*value)) return std::nullopt;
            return Unrecognised{"provider", std::move(*text)};
        };
        if (auto found = provider(data.find("receipt"))) return found;
        if (auto found = provider(data.find("payment"))) return found;
        if (const json::Value* packs = data.find("packs"); packs && packs->kind() == json::Kind::array) {
            for (const auto& pack : packs->as_array()) {
                if (auto found = provider(&pack)) return found;
            }
        }
    }
    const json::Value* code = data.find("errorCode");
    if (auto text = candidate_text(code)) {
        // A numeric code is never known: errorCode 17 is held as "17".
        const bool known = code->kind() == json::Kind::string &&
                           (sparks ? economy::is_known_purchase_error(*text) : is_known_checkout_error(*text));
        if (!known) return Unrecognised{"errorCode", std::move(*text)};
    }
    return std::nullopt;
}

// None when nothing in the status is unknown; an outcome to hold when
// something is and the status still names its request; else the input fails.
std::expected<std::optional<HeldPurchaseOutcome>, FeedError> held_outcome(const json::Value& data,
                                                                          std::string_view event_type,
                                                                          std::string_view game_id) {
    // The result has two layers, and callers must test both: an error ends the input, while
    // success with an empty optional means that the status goes on to its normal checks.
    auto found = first_unrecognised(data, event_type == "sparks_purchase.status");
    if (!found) return std::nullopt;
    const json::Value* request_id = data.find("requestId");
    const json::Value* game = data.find("gameId");
    const json::Value* version = data.find("version");
    // The rest of a held status is never read against its record, so what the outcome carries is
    // checked here: a request id, this very game, and a version from 1 to `kMaxSafe`. Version 0
    // fails the input even though the unknown word was well formed.
    if (!request_id || request_id->kind() != json::Kind::string || !text::is_id_token(request_id->as_string()) ||
        !game || game->kind() != json::Kind::string || game->as_string() != game_id || !version ||
        version->kind() != json::Kind::number || version->as_number().cls != json::NumberClass::unsigned_integer ||
        version->as_number().u < 1 || version->as_number().u > kMaxSafe)
        return std::unexpected(FeedError::Invalid);
    return HeldPurchaseOutcome{request_id->as_string(), std::move(found->value), std::string(event_type),
                               std::string(found->field), version->as_number().u};
}

// The payload member of an event type the platform sends, or empty.
std::string_view payload_member(std::string_view type) {
    // The second column must match the JSON names of `WirePlayerEventFrame`, which refuses unknown
    // keys. Control types and channel events are absent, so one of them inside an events array
    // gives an empty key and fails the message.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTable{{
        {"join.status", "join"},
        {"party.changed", "party"},
        {"friends.changed", "friends"},
        {"purchase.status", "purchase"},
        {"sparks_purchase.status", "sparksPurchase"},
        {"inventory.changed", "inventory"},
        {"session.leave_completed", "leaveCompletion"},
        {"account.rating_committed.v1", "rating"},
        {"dm.changed", "dm"},
    }};
    for (const auto& [event_type, key] : kTable) {
        if (event_type == type) return key;
    }
    return {};
}

// An array does not count, even an empty one.
bool is_empty_object(const json::Value& value) {
    return value.kind() == json::Kind::object && value.as_object().empty();
}

// A flag that was never attached counts as no interest, so party and friends events are dropped
// until one is.
bool interested(const InterestFlag& flag) { return flag && flag->load(); }

json::Result<json::Value> parse_input(std::string_view text) { return json::parse_tree(text); }

}  // namespace

std::expected<PlayerProjection, FeedError> PlayerProjection::create(std::string_view player_id,
                                                                    std::string_view game_id,
                                                                    std::string_view host_runtime_epoch) {
    // The ids are validated once, here; later inputs are only compared with them.
    if (!is_identifier(player_id) || !is_identifier(game_id) || !is_word_token(host_runtime_epoch, 96))
        return std::unexpected(FeedError::Invalid);
    PlayerProjection projection;
    projection.player_id_ = player_id;
    projection.game_id_ = game_id;
    projection.host_runtime_epoch_ = host_runtime_epoch;
    return projection;
}

std::expected<std::string, FeedError> PlayerProjection::next_frame(std::int64_t occurred_at_unix_msec,
                                                                   std::string_view type,
                                                                   std::optional<FramePayload> payload) {
    // Checked before the increment, since unsigned overflow would wrap to 0 and hand out numbers a
    // second time.
    if (projection_version_ == std::numeric_limits<std::uint64_t>::max()) return std::unexpected(FeedError::Invalid);
    // The number is spent before the frame is built, so a failed build leaves a gap in the
    // sequence, not a repeat.
    ++projection_version_;
    return build_frame(player_id_, host_runtime_epoch_, projection_version_, occurred_at_unix_msec, type,
                       std::move(payload));
}

// Reads the members as they are now, so callers must update the cursors first. An absent cursor
// and the empty one that asks for the first page both come out as "", so that text alone does not
// tell them apart.
ProjectionStep PlayerProjection::step(std::vector<std::string> frames, std::vector<HeldPurchaseOutcome> held) const {
    return ProjectionStep{std::move(frames),
                          cursor_,
                          purchase_cursor_.value_or(std::string()),
                          sparks_cursor_.value_or(std::string()),
                          std::move(held),
                          ready(),
                          false};
}

std::expected<ProjectionStep, FeedError> PlayerProjection::apply_snapshot(std::string_view message,
                                                                          std::int64_t occurred_at_unix_msec) {
    // Measured before parsing, so an oversized message costs no parse.
    if (message.size() > kMaxInputBytes) return std::unexpected(FeedError::TooLarge);
    auto parsed = parse_input(message);
    if (!parsed) return std::unexpected(FeedError::Malformed);
    auto response = json::read_value<model::SnapshotResponse>(std::move(*parsed));
    if (!response) return std::unexpected(FeedError::Malformed);
    // A snapshot for another player or game is refused even when it is well formed.
    if (response->player_id != player_id_ || response->game_id != game_id_ || !is_word_token(response->cursor, 128))
        return std::unexpected(FeedError::Invalid);
    // Borrowed, not consumed: the record serves only for the check, and the value is still needed
    // for the frame below.
    auto snapshot = json::read_borrowed<model::PlayerSnapshot>(response->snapshot);
    if (!snapshot) return std::unexpected(FeedError::Malformed);
    if (!model::PlayerSnapshot::is_valid(*snapshot)) return std::unexpected(FeedError::Invalid);
    // The value as received goes to the game, not one rebuilt from the record.
    auto frame =
        next_frame(occurred_at_unix_msec, "control.snapshot", FramePayload{"snapshot", std::move(response->snapshot)});
    if (!frame) return std::unexpected(frame.error());
    // Nothing can be refused from here on, so a rejected snapshot leaves the sync state and
    // cursors of the previous one in force.
    synced_ = true;
    cursor_ = std::move(response->cursor);
    // Present but empty, which is not the same as reset: `apply_purchase_page` then accepts a
    // first page requested with "", whereas an absent cursor would make it refuse every page.
    purchase_cursor_.emplace();
    sparks_cursor_.reset();
    std::vector<std::string> frames;
    frames.push_back(std::move(*frame));
    return step(std::move(frames));
}

// Expects `events` to be an array already and moves the data out of it. An error midway leaves
// frames, held outcomes and the version counter partly advanced, so it must run on a projection
// the caller can throw away.
std::expected<void, FeedError> PlayerProjection::apply_events(json::Value& events, std::int64_t occurred_at_unix_msec,
                                                              std::vector<std::string>& frames,
                                                              std::vector<HeldPurchaseOutcome>& held) {
    frames.reserve(events.as_array().size());
    for (json::Value& event : events.as_array()) {
        const json::Value* type_value = event.find("type");
        if (!type_value || type_value->kind() != json::Kind::string) return std::unexpected(FeedError::Invalid);
        const std::string& type = type_value->as_string();
        json::Value* data = member(event, "data");
        // Looked at before the record readers run, because an unknown word has to be held here
        // rather than fail the message as an unreadable status.
        if (data && (type == "purchase.status" || type == "sparks_purchase.status")) {
            auto outcome = held_outcome(*data, type, game_id_);
            if (!outcome) return std::unexpected(outcome.error());
            if (*outcome) {
                held.push_back(std::move(**outcome));
                // A held event takes no frame number: with the second of three events held, the
                // other two still get consecutive versions.
                continue;
            }
        }
        const std::string_view key = payload_member(type);
        // One unknown type, or a missing `data`, refuses the whole message, not just its event.
        if (key.empty() || !data) return std::unexpected(FeedError::Invalid);
        if (key == "party" || key == "friends") {
            // The payload is checked before the interest, so a bad one fails the message even when
            // nobody watches.
            if (!is_empty_object(*data)) return std::unexpected(FeedError::Invalid);
            // Each flag is read once, as its event is decided.
            if (!interested(key == "party" ? party_interest_ : friends_interest_)) continue;
        } else if (key == "dm") {
            if (!messaging_interest_) continue;
        } else if (key == "purchase") {
            // `Malformed` means that the data does not read as the record; `Invalid` means that it
            // reads but breaks a rule or belongs to another game. The sparks branch below makes
            // the same split.
            auto status = json::read_borrowed<model::CheckoutStatus>(*data);
            if (!status) return std::unexpected(FeedError::Malformed);
            if (!model::CheckoutStatus::is_valid(*status) || status->game_id != game_id_)
                return std::unexpected(FeedError::Invalid);
        } else if (key == "sparksPurchase") {
            auto status = json::read_borrowed<model::SparksPurchaseStatus>(*data);
            if (!status) return std::unexpected(FeedError::Malformed);
            if (!economy::is_valid(*status) || status->game_id != game_id_) return std::unexpected(FeedError::Invalid);
        }
        // Only `data` is moved out of the event, so `type`, which refers to a string in the same
        // event, is still intact for the frame.
        auto frame = next_frame(occurred_at_unix_msec, type, FramePayload{key, std::move(*data)});
        if (!frame) return std::unexpected(frame.error());
        frames.push_back(std::move(*frame));
    }
    return {};
}

std::expected<ProjectionStep, FeedError> PlayerProjection::apply_realtime(std::string_view message,
                                                                          std::int64_t occurred_at_unix_msec) {
    if (!ready()) return std::unexpected(FeedError::Invalid);
    if (message.size() > kMaxInputBytes) return std::unexpected(FeedError::TooLarge);
    auto parsed = parse_input(message);
    if (!parsed) return std::unexpected(FeedError::Malformed);
    const json::Value* type = parsed->find("type");
    if (!type || type->kind() != json::Kind::string) return std::unexpected(FeedError::Invalid);
    // These two control messages are settled before the cursor check, because neither needs a
    // cursor: a heartbeat keeps the present one and a resync clears it.
    if (type->as_string() == "control.alive") return heartbeat(occurred_at_unix_msec);
    if (type->as_string() == "control.resync_required") return resync(occurred_at_unix_msec);
    if (type->as_string() != "control.ready" && type->as_string() != "control.events")
        return std::unexpected(FeedError::Invalid);
    json::Value* cursor = member(*parsed, "cursor");
    if (!cursor || cursor->kind() != json::Kind::string || !is_word_token(cursor->as_string(), 128))
        return std::unexpected(FeedError::Invalid);
    // A message without `events` is accepted and just moves the cursor. `control.ready` and
    // `control.events` are treated alike from here.
    json::Value* events = member(*parsed, "events");
    if (events && (events->kind() != json::Kind::array || events->as_array().size() > kMaxEvents))
        return std::unexpected(FeedError::Invalid);

    // The events work on a copy, which replaces the projection only when
    // every one of them has been taken.
    PlayerProjection work = *this;
    std::vector<std::string> frames;
    std::vector<HeldPurchaseOutcome> held;
    if (events) {
        // If events A and B succeed and C fails, their frames and the two versions they took
        // vanish with the copy, and the next good message uses those numbers again.
        if (auto applied = work.apply_events(*events, occurred_at_unix_msec, frames, held); !applied)
            return std::unexpected(applied.error());
    }
    // Set only after the events were taken, so a failed message leaves the old cursor in place.
    work.cursor_ = std::move(cursor->as_string());
    *this = std::move(work);
    // Called on the replaced projection, so the step reports the new cursor.
    return step(std::move(frames), std::move(held));
}

std::expected<ProjectionStep, FeedError> PlayerProjection::apply_purchase_page(std::string_view request_cursor,
                                                                               std::string_view page,
                                                                               std::int64_t occurred_at_unix_msec) {
    // The page must answer the cursor now awaited: "" right after a snapshot, then each
    // `next_cursor` in turn. A repeated or late page is refused, as is any page once paging has
    // ended.
    if (!synced_ || !purchase_cursor_ || *purchase_cursor_ != request_cursor)
        return std::unexpected(FeedError::Invalid);
    if (page.size() > kMaxInputBytes) return std::unexpected(FeedError::TooLarge);
    auto parsed = parse_input(page);
    if (!parsed) return std::unexpected(FeedError::Malformed);
    auto read = json::read_value<Page>(std::move(*parsed));
    if (!read) return std::unexpected(FeedError::Malformed);
    const std::string& next = read->next_cursor;
    // A page holds at most one item, and a further cursor is allowed only if the page brought an
    // item and the cursor moved. For request "a", one item with next "b" goes on, one item with
    // next "" ends, and next "a" is refused because paging would never advance.
    if (read->items.size() > 1 || next.size() > kMaxPageCursorBytes || !has_no_control(next) ||
        (!next.empty() && (read->items.empty() || next == request_cursor)))
        return std::unexpected(FeedError::Invalid);

    std::vector<std::string> frames;
    std::vector<HeldPurchaseOutcome> held;
    if (!read->items.empty()) {
        const json::Value& item = read->items.front();
        auto outcome = held_outcome(item, "purchase.status", game_id_);
        if (!outcome) return std::unexpected(outcome.error());
        if (*outcome) {
            held.push_back(std::move(**outcome));
        } else {
            auto quote = json::read_borrowed<item_purchase::CheckoutQuote>(item);
            if (!quote) return std::unexpected(FeedError::Malformed);
            // The request is derived from the quote itself, then the quote is matched against it
            // and this game, which tests that its parts agree with each other.
            economy::CheckoutRequest request = economy::quote_to_request(*quote);
            if (!economy::CheckoutRequest::is_valid(request) ||
                !economy::quote_matches_request(*quote, game_id_, request))
                return std::unexpected(FeedError::Invalid);
            auto status = economy::validate_quote(*quote);
            if (!status) return std::unexpected(FeedError::Invalid);
            // A frame payload is a JSON value, while `status` is a record, so it is written as
            // text and parsed back into a tree.
            auto payload = parse_input(json::to_json(*status));
            if (!payload) return std::unexpected(FeedError::Malformed);
            auto frame =
                next_frame(occurred_at_unix_msec, "purchase.status", FramePayload{"purchase", std::move(*payload)});
            if (!frame) return std::unexpected(frame.error());
            frames.push_back(std::move(*frame));
        }
    }
    // Reached only when the item was framed, held or absent. After an error the cursor has not
    // moved, so the same page can be applied again.
    if (next.empty()) {
        // Absent, not empty: further pages are refused until a new snapshot opens paging again.
        purchase_cursor_.reset();
    } else {
        purchase_cursor_ = next;
    }
    return step(std::move(frames), std::move(held));
}

// Serves both the stream's own call and a `control.alive` message. The frame has no payload but
// still takes a version number; the cursors stay as they are.
std::expected<ProjectionStep, FeedError> PlayerProjection::heartbeat(std::int64_t occurred_at_unix_msec) {
    if (!ready()) return std::unexpected(FeedError::Invalid);
    auto frame = next_frame(occurred_at_unix_msec, "control.heartbeat", std::nullopt);
    if (!frame) return std::unexpected(frame.error());
    std::vector<std::string> frames;
    frames.push_back(std::move(*frame));
    return step(std::move(frames));
}

std::expected<ProjectionStep, FeedError> PlayerProjection::resync(std::int64_t occurred_at_unix_msec) {
    // Cleared before the frame is built, so the projection is out of sync even if building fails.
    // The version counter is not reset: the epoch stays the same, and its numbers must not repeat.
    synced_ = false;
    cursor_.clear();
    purchase_cursor_.reset();
    sparks_cursor_.reset();
    json::Object reason;
    reason.push_back({"reason", json::Value("generation_changed")});
    auto frame = next_frame(occurred_at_unix_msec, "control.resync_required",
                            FramePayload{"resync", json::Value(std::move(reason))});
    if (!frame) return std::unexpected(frame.error());
    std::vector<std::string> frames;
    frames.push_back(std::move(*frame));
    ProjectionStep out = step(std::move(frames));
    // `step` fills this flag with false, so it has to be set afterwards.
    out.resync_required = true;
    return out;
}

}  // namespace vantor::player_projection
