#include "host/model/event_checks.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string_view>

#include "economy/sparks_purchase_checks.h"
#include "host/model/player_events.h"
#include "host/model/player_snapshot.h"
#include "host/model/values.h"

namespace vantor::model {

namespace {

constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;

HostProblem invalid(std::string_view label) {
    return HostProblem::make(502, "upstream_invalid", std::string(label) + " was invalid");
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// days_from_civil).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr unsigned days_in_month(int y, unsigned m) {
    constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Reads exactly `n` digits at `pos`.
std::optional<unsigned> digits(std::string_view text, std::size_t& pos, std::size_t n) {
    if (pos + n > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[pos + i];
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    pos += n;
    return value;
}

// Year 1 onwards, as dates in ISO 8601's four-digit years are read.
std::optional<std::int64_t> read_date(std::string_view text, std::size_t& pos) {
    const auto year = digits(text, pos, 4);
    if (!year || *year == 0) return std::nullopt;
    const bool extended = pos < text.size() && text[pos] == '-';
    if (extended) ++pos;
    if (pos < text.size() && text[pos] == 'W') {
        ++pos;
        const auto week = digits(text, pos, 2);
        if (!week) return std::nullopt;
        if (extended) {
            if (pos >= text.size() || text[pos] != '-') return std::nullopt;
            ++pos;
        }
        const auto weekday = digits(text, pos, 1);
        if (!weekday || *weekday < 1 || *weekday > 7 || *week < 1) return std::nullopt;
        // Week 1 holds the year's first Thursday; 1 January's weekday
        // decides where it starts and whether the year has a 53rd week.
        const std::int64_t jan1 = days_from_civil(*year, 1, 1);
        const auto jan1_weekday = static_cast<unsigned>(((jan1 % 7) + 7 + 3) % 7) + 1;  // Monday 1
        const bool long_year = jan1_weekday == 4 || (jan1_weekday == 3 && is_leap(static_cast<int>(*year)));
        if (*week > (long_year ? 53u : 52u)) return std::nullopt;
        const std::int64_t week1_monday = jan1 - (jan1_weekday - 1) + (jan1_weekday > 4 ? 7 : 0);
        return week1_monday + (*week - 1) * 7 + (*weekday - 1);
    }
    const auto month = digits(text, pos, 2);
    if (!month) return std::nullopt;
    if (extended) {
        if (pos >= text.size() || text[pos] != '-') return std::nullopt;
        ++pos;
    }
    const auto day = digits(text, pos, 2);
    if (!day || *month < 1 || *month > 12 || *day < 1 || *day > days_in_month(static_cast<int>(*year), *month))
        return std::nullopt;
    return days_from_civil(*year, *month, *day);
}

// Skips one UTF-8 character.
bool skip_character(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return false;
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t n = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    if (n == 0 || pos + n > text.size()) return false;
    for (std::size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return false;
    }
    pos += n;
    return true;
}

// Hours, then optional minutes and seconds, with colons between all or
// none of them; an optional fraction of the seconds after '.' or ','.
bool read_time(std::string_view text, std::size_t& pos, std::uint32_t& second, std::uint32_t& nanosecond) {
    const auto hours = digits(text, pos, 2);
    if (!hours || *hours > 23) return false;
    unsigned minutes = 0;
    unsigned seconds = 0;
    const auto at_offset = [&] { return pos >= text.size() || text[pos] == '+' || text[pos] == '-'; };
    if (!at_offset()) {
        const bool colons = text[pos] == ':';
        if (colons) ++pos;
        const auto m = digits(text, pos, 2);
        if (!m || *m > 59) return false;
        minutes = *m;
        if (!at_offset() && text[pos] != '.' && text[pos] != ',') {
            if (colons) {
                if (text[pos] != ':') return false;
                ++pos;
            }
            const auto s = digits(text, pos, 2);
            if (!s || *s > 59) return false;  // no leap seconds
            seconds = *s;
            if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
                ++pos;
                std::size_t count = 0;
                std::uint32_t fraction = 0;
                while (pos < text.size() && is_digit(text[pos])) {
                    if (count < 9) fraction = fraction * 10 + static_cast<std::uint32_t>(text[pos] - '0');
                    ++count;
                    ++pos;
                }
                if (count == 0) return false;
                for (std::size_t i = count; i < 9; ++i) fraction *= 10;
                nanosecond = fraction;
            }
        } else if (!at_offset()) {
            return false;  // a fraction of minutes
        }
    }
    second = *hours * 3600 + minutes * 60 + seconds;
    return true;
}

// '+' or '-', hours and minutes, optional seconds: two digits each, colons
// between all or none. Returns the offset in seconds east of UTC.
std::optional<std::int64_t> read_offset(std::string_view text, std::size_t& pos) {
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
    const bool west = text[pos] == '-';
    ++pos;
    const auto hours = digits(text, pos, 2);
    if (!hours || *hours > 23 || pos >= text.size()) return std::nullopt;
    const bool colons = text[pos] == ':';
    if (colons) ++pos;
    const auto minutes = digits(text, pos, 2);
    if (!minutes || *minutes > 59) return std::nullopt;
    std::optional<std::string_view> seconds_text;
    if (pos < text.size()) {
        if (colons) {
            if (text[pos] != ':') return std::nullopt;
            ++pos;
        }
        seconds_text = text.substr(pos);
        if (seconds_text->size() != 2) return std::nullopt;
        pos = text.size();
    }
    const auto seconds = parse_offset_seconds(seconds_text);
    if (!seconds || *seconds > 59) return std::nullopt;
    const std::int64_t offset = static_cast<std::int64_t>(*hours) * 3600 + *minutes * 60 + *seconds;
    return west ? -offset : offset;
}

}  // namespace

bool is_event_token(std::string_view text) { return !text.empty() && text.size() <= 256 && is_token_expression(text); }

bool is_channel_close_reason(std::string_view text) {
    return text == "closed" || text == "admission_ended" || text == "admission_replaced";
}

std::expected<std::string, HostProblem> require_visible_string(std::string_view label, const json::Value* value,
                                                               std::size_t max) {
    if (!value || value->kind() != json::Kind::string) return std::unexpected(invalid(label));
    return require_visible_string(label, std::string_view(value->as_string()), max);
}

std::expected<std::string, HostProblem> require_visible_string(std::string_view label, std::string_view text,
                                                               std::size_t max) {
    if (text.empty() || text.size() > max) return std::unexpected(invalid(label));
    for (unsigned char c : text) {
        if (c < 0x21 || c > 0x7e) return std::unexpected(invalid(label));
    }
    return std::string(text);
}

std::expected<UtcTime, HostProblem> parse_time_value(std::string_view label, const json::Value* value) {
    if (!value || value->kind() != json::Kind::string) return std::unexpected(invalid(label));
    return parse_time_text(label, value->as_string());
}

std::expected<UtcTime, HostProblem> parse_time_text(std::string_view label, std::string_view raw) {
    std::size_t characters = 0;
    for (unsigned char c : raw) characters += (c & 0xC0) != 0x80;
    if (characters > 64) return std::unexpected(invalid(label));
    std::string text;
    text.reserve(raw.size() + 8);
    for (char c : raw) {
        if (c == 'Z')
            text += "+00:00";
        else
            text += c;
    }
    std::size_t pos = 0;
    const auto day = read_date(text, pos);
    if (!day || !skip_character(text, pos)) return std::unexpected(invalid(label));
    std::uint32_t second = 0;
    std::uint32_t nanosecond = 0;
    if (!read_time(text, pos, second, nanosecond)) return std::unexpected(invalid(label));
    const auto offset = read_offset(text, pos);
    if (!offset || pos != text.size()) return std::unexpected(invalid(label));
    std::int64_t seconds = *day * 86400 + second - *offset;
    const std::int64_t utc_day = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    return UtcTime{utc_day, static_cast<std::uint32_t>(seconds - utc_day * 86400), nanosecond};
}

// ---- The records' tests ----

bool PlayerJoinStart::is_valid(const PlayerJoinStart& start) {
    return start.attempt != 0 && is_event_token(start.region) && is_event_token(start.reason);
}

bool PlayerJoinAcceptance::is_valid(const PlayerJoinAcceptance& acceptance) {
    return is_event_token(acceptance.proposal_id) && acceptance.proposal_version != 0 &&
           acceptance.accept_by_unix_msec > 0 &&
           (acceptance.decision == "pending" || acceptance.decision == "accepted");
}

bool PlayerJoinReservation::is_valid(const PlayerJoinReservation& reservation) {
    return is_event_token(reservation.world_id) && is_event_token(reservation.session_id) &&
           (reservation.match_id.empty() || is_event_token(reservation.match_id)) &&
           is_event_token(reservation.region) && reservation.connection_generation != 0 &&
           reservation.grant_version != 0;
}

bool PlayerJoinStatus::is_valid(const PlayerJoinStatus& status) {
    if (!is_event_token(status.join_operation_id) || status.version == 0) return false;
    const bool queue_target = status.target_kind == "queue";
    if (queue_target) {
        if (!is_event_token(status.queue)) return false;
    } else {
        static constexpr std::array<std::string_view, 5> kKinds{"world", "invite", "follow", "portal", "resume"};
        if (std::ranges::find(kKinds, status.target_kind) == kKinds.end() || !status.queue.empty()) return false;
    }
    const bool acceptance = status.acceptance.has_value();
    const bool reservation = status.reservation.has_value();
    const bool failure = status.failure.has_value();
    if (status.start) {
        return status.stage == "reserving" && queue_target && PlayerJoinStart::is_valid(*status.start) && !acceptance &&
               !reservation && !failure;
    }
    const std::string_view stage = status.stage;
    if (stage == "ready") {
        return !acceptance && !failure && reservation && PlayerJoinReservation::is_valid(*status.reservation);
    }
    if (stage == "failed") {
        return !acceptance && !reservation && failure && is_event_token(status.failure->code);
    }
    if (stage == "expired" || stage == "resolving" || stage == "reserving" || stage == "cancelled") {
        return !acceptance && !reservation && !failure;
    }
    if (stage == "acceptance_required") {
        return queue_target && !failure && acceptance && PlayerJoinAcceptance::is_valid(*status.acceptance) &&
               reservation && PlayerJoinReservation::is_valid(*status.reservation);
    }
    return false;
}

bool PlayerInventoryRevision::is_valid(const PlayerInventoryRevision& revision) {
    return is_event_token(revision.inventory_id) && revision.version != 0;
}

bool SparksPurchaseStatus::is_valid(const SparksPurchaseStatus& status) { return economy::is_valid(status); }

bool PlayerSnapshot::is_valid(const PlayerSnapshot& snapshot) {
    if (snapshot.joins.size() > 16 || snapshot.ratings.size() > 64 || snapshot.inventories.size() > 64 ||
        !snapshot.purchases.empty() || !snapshot.sparks_purchases.empty())
        return false;
    std::set<std::string_view> keys;
    for (const auto& join : snapshot.joins) {
        if (!PlayerJoinStatus::is_valid(join) || !keys.insert(join.join_operation_id).second) return false;
    }
    keys.clear();
    for (const auto& rating : snapshot.ratings) {
        if (!is_event_token(rating.queue) || !is_event_token(rating.system) || rating.current.version < 0 ||
            rating.current.games < 0 || !keys.insert(rating.queue).second)
            return false;
    }
    keys.clear();
    for (const auto& inventory : snapshot.inventories) {
        if (!PlayerInventoryRevision::is_valid(inventory) || !keys.insert(inventory.inventory_id).second) return false;
    }
    return true;
}

bool AccountRatingCommitted::is_valid(const AccountRatingCommitted& committed) {
    for (const std::string* name :
         {&committed.match_id, &committed.settlement_id, &committed.session_id, &committed.queue, &committed.system}) {
        if (!is_event_token(*name)) return false;
    }
    if (committed.committed_at_unix_msec <= 0) return false;
    if (committed.before.version < 0 || committed.after.version <= committed.before.version) return false;
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(committed.after.value, committed.before.value, &difference)) return false;
    return difference == committed.delta && committed.after.games >= committed.before.games;
}

bool PlayerLeaveCompletion::is_valid(const PlayerLeaveCompletion& completion) {
    const auto& receipt = completion.receipt;
    // The problems' texts are dropped.
    if (!require_visible_string("leave identity", receipt.operation_id, 160) ||
        !require_visible_string("leave identity", receipt.session_id, 160))
        return false;
    if (receipt.connection_generation < 1 || receipt.connection_generation > kMaxSafe) return false;
    static constexpr std::array<std::string_view, 6> kProofs{
        "world_retired", "already_ended", "runtime_fenced", "runtime_removed", "complete_roster", "never_participated"};
    if (std::ranges::find(kProofs, completion.proof) == kProofs.end()) return false;
    const auto accepted = parse_time_text("leave acceptance time", receipt.accepted_at);
    if (!accepted) return false;
    const auto completed = parse_time_text("leave completion time", completion.completed_at);
    if (!completed) return false;
    return *completed >= *accepted;
}

// ---- The records' fields ----

const json::RecordSpec& json_record(json::Tag<AccountRatingCommitted>) {
    using namespace json;
    static const RecordSpec spec = record<AccountRatingCommitted>(
        "AccountRatingCommitted", kRefuse,
        {field<&AccountRatingCommitted::match_id>("matchId"),
         field<&AccountRatingCommitted::settlement_id>("settlementId"),
         field<&AccountRatingCommitted::session_id>("sessionId"), field<&AccountRatingCommitted::queue>("queue"),
         field<&AccountRatingCommitted::system>("system"), field<&AccountRatingCommitted::before>("before"),
         field<&AccountRatingCommitted::after>("after"), field<&AccountRatingCommitted::delta>("delta"),
         field<&AccountRatingCommitted::committed_at_unix_msec>("committedAtUnixMsec")});
    return spec;
}

const json::RecordSpec& json_record(json::Tag<PlayerLeaveReceipt>) {
    using namespace json;
    static const RecordSpec spec = record<PlayerLeaveReceipt>(
        "PlayerLeaveReceipt", kRefuse,
        {field<&PlayerLeaveReceipt::operation_id>("operationId"), field<&PlayerLeaveReceipt::session_id>("sessionId"),
         field<&PlayerLeaveReceipt::connection_generation>("connectionGeneration"),
         field<&PlayerLeaveReceipt::accepted_at>("acceptedAt")});
    return spec;
}

const json::RecordSpec& json_record(json::Tag<PlayerLeaveCompletion>) {
    using namespace json;
    static const RecordSpec spec = record<PlayerLeaveCompletion>(
        "PlayerLeaveCompletion", kRefuse,
        {field<&PlayerLeaveCompletion::receipt>("receipt"), field<&PlayerLeaveCompletion::completed_at>("completedAt"),
         field<&PlayerLeaveCompletion::proof>("proof")});
    return spec;
}

}  // namespace vantor::model
