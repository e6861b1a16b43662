#include "host/core/upstream.h"

#include <algorithm>
#include <array>

#include "host/core/execution.h"
#include "host/model/values.h"

namespace vantor::host::core {

namespace {

constexpr std::uint64_t kSafeLimit = std::uint64_t{1} << 53;

HostProblem upstream_invalid(std::string_view message) { return HostProblem::make(502, "upstream_invalid", message); }

HostProblem labelled_invalid(std::string_view label) { return upstream_invalid(std::string(label) + " was invalid"); }

const json::Value* member(const json::Value& object, std::string_view key) {
    return object.kind() == json::Kind::object ? object.find(key) : nullptr;
}

const std::string* string_member(const json::Value& object, std::string_view key) {
    const json::Value* value = member(object, key);
    return value != nullptr && value->kind() == json::Kind::string ? &value->as_string() : nullptr;
}

bool is_visible_text(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](unsigned char c) { return c >= 0x21 && c <= 0x7e; });
}

// No code point below 32 nor in 127..159 (U+0080..U+009F is C2 80..C2 9F).
bool free_of_controls(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c == 127) return false;
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
    }
    return true;
}

std::optional<ProblemDetail> read_detail(const json::Value& error) {
    if (error.kind() != json::Kind::object) return std::nullopt;
    ProblemDetail detail;
    if (const auto* fix = string_member(error, "fix");
        fix && !fix->empty() && fix->size() <= 512 && free_of_controls(*fix))
        detail.fix = *fix;
    if (const auto* docs = string_member(error, "docsUrl");
        docs && docs->size() >= 8 && docs->size() <= 512 && docs->starts_with("https://") && is_visible_text(*docs))
        detail.docs_url = *docs;
    if (const auto* scope = string_member(error, "scope"); scope && model::is_lower_case_name(*scope))
        detail.scope = *scope;
    if (const json::Value* resets = member(error, "resetsAtUnixMs");
        resets && resets->kind() == json::Kind::number &&
        resets->as_number().cls == json::NumberClass::unsigned_integer && resets->as_number().u > 0)
        detail.resets_at_unix_ms = resets->as_number().u;
    if (!detail.fix && !detail.docs_url && !detail.scope && !detail.resets_at_unix_ms) return std::nullopt;
    return detail;
}

// ---- ISO 8601 -------------------------------------------------------------

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    bool done() const { return at_ == text_.size(); }
    char peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }
    bool take(char c) {
        if (peek() != c || done()) return false;
        ++at_;
        return true;
    }
    // Exactly `count` decimal digits.
    std::optional<int> digits(std::size_t count) {
        if (at_ + count > text_.size()) return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[at_ + i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        at_ += count;
        return value;
    }
    bool digit_next() const { return !done() && peek() >= '0' && peek() <= '9'; }
    std::size_t position() const { return at_; }
    void reset(std::size_t at) { at_ = at; }
    // One UTF-8 character, whatever it is.
    bool skip_character() {
        if (done()) return false;
        const auto lead = static_cast<unsigned char>(text_[at_]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (at_ + length > text_.size()) return false;
        at_ += length;
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// 0 Monday .. 6 Sunday.
unsigned weekday(std::int64_t days) { return static_cast<unsigned>(((days % 7) + 7 + 3) % 7); }

std::optional<std::int64_t> week_date(int year, int week, int day) {
    if (week < 1 || day < 1 || day > 7) return std::nullopt;
    const std::int64_t jan4 = days_from_civil(year, 1, 4);
    const std::int64_t week1_monday = jan4 - weekday(jan4);
    // A year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year.
    const unsigned first = weekday(days_from_civil(year, 1, 1));
    const int weeks = first == 3 || (first == 2 && is_leap(year)) ? 53 : 52;
    if (week > weeks) return std::nullopt;
    return week1_monday + (week - 1) * 7 + (day - 1);
}

// The date forms, tried in turn from the start; days since the epoch.
std::optional<std::int64_t> read_date(Cursor& in) {
    const auto year = in.digits(4);
    if (!year || *year == 0) return std::nullopt;
    const bool extended = in.take('-');
    if (in.take('W')) {
        const auto week = in.digits(2);
        if (!week) return std::nullopt;
        int day = 1;
        const std::size_t mark = in.position();
        if (extended ? in.take('-') : true) {
            if (const auto d = in.digits(1)) {
                day = *d;
            } else {
                in.reset(mark);
            }
        }
        return week_date(*year, *week, day);
    }
    const auto month = in.digits(2);
    if (!month || (extended && !in.take('-'))) return std::nullopt;
    const auto day = in.digits(2);
    if (!day || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int last = *month == 2 && is_leap(*year) ? 29 : kDays[static_cast<std::size_t>(*month - 1)];
    if (*day > last) return std::nullopt;
    return days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
}

struct TimeOfDay {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
};

// hh[:mm[:ss]] or hh[mm[ss]], a fraction after the seconds; the offset
// sign ends it.
std::optional<TimeOfDay> read_time(Cursor& in) {
    const auto hour = in.digits(2);
    if (!hour || *hour > 23) return std::nullopt;
    int minute = 0;
    int second = 0;
    bool seconds_read = false;
    const bool extended = in.peek() == ':';
    if (extended ? in.take(':') : in.digit_next()) {
        const auto m = in.digits(2);
        if (!m || *m > 59) return std::nullopt;
        minute = *m;
        if (extended ? in.take(':') : in.digit_next()) {
            const auto s = in.digits(2);
            if (!s || *s > 59) return std::nullopt;
            second = *s;
            seconds_read = true;
        }
    }
    TimeOfDay time{*hour * 3600 + minute * 60 + second, 0};
    if (seconds_read && (in.peek() == '.' || in.peek() == ',')) {
        in.take(in.peek());
        if (!in.digit_next()) return std::nullopt;
        std::uint32_t scale = 100'000'000;
        while (in.digit_next()) {
            const int digit = *in.digits(1);
            time.nanos += static_cast<std::uint32_t>(digit) * scale;
            scale /= 10;
        }
    }
    return time;
}

// "+" or "-", then hh, hh:mm, hhmm, hh:mm:ss or hhmmss; seconds east.
std::optional<std::int64_t> read_offset(Cursor& in) {
    const char sign = in.peek();
    if (sign != '+' && sign != '-') return std::nullopt;
    in.take(sign);
    const auto hours = in.digits(2);
    if (!hours || *hours > 23) return std::nullopt;
    std::int64_t seconds = *hours * 3600;
    const bool extended = in.peek() == ':';
    if (extended ? in.take(':') : in.digit_next()) {
        const auto minutes = in.digits(2);
        if (!minutes || *minutes > 59) return std::nullopt;
        seconds += *minutes * 60;
        if (extended ? in.take(':') : in.digit_next()) {
            const auto s = in.digits(2);
            if (!s || *s > 59) return std::nullopt;
            seconds += *s;
        }
    }
    if (!in.done()) return std::nullopt;
    return sign == '-' ? -seconds : seconds;
}

std::size_t character_count(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(text, [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

enum class TimeRead : std::uint8_t { unreadable, out_of_range };

std::expected<json::DateTime, TimeRead> parse_iso_instant(std::string_view raw) {
    if (character_count(raw) > 64) return std::unexpected(TimeRead::unreadable);
    std::string text;
    for (char c : raw) {
        if (c == 'Z') {
            text += "+00:00";
        } else {
            text += c;
        }
    }
    Cursor in(text);
    const auto days = read_date(in);
    if (!days || !in.skip_character()) return std::unexpected(TimeRead::unreadable);
    const auto time = read_time(in);
    if (!time) return std::unexpected(TimeRead::unreadable);
    const auto offset = read_offset(in);
    if (!offset) return std::unexpected(TimeRead::unreadable);
    const std::int64_t seconds = *days * 86400 + time->seconds - *offset;
    if (seconds < json::DateTime::kMinUnixSeconds || seconds > json::DateTime::kMaxUnixSeconds)
        return std::unexpected(TimeRead::out_of_range);
    return json::DateTime(seconds, time->nanos);
}

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void percent_encode(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (is_unreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
}

}  // namespace

HostProblem retryable(std::uint16_t status, std::string_view code, std::string_view message) {
    HostProblem problem = HostProblem::make(status, code, message);
    problem.retryable = true;
    return problem;
}

HostProblem from_upstream(std::uint16_t status, const json::Value& body) {
    const json::Value* has_error = member(body, "error");
    const json::Value& error = has_error != nullptr ? *has_error : body;
    const std::string* named = string_member(error, "code");
    const std::string code = named != nullptr && model::is_lower_case_name(*named) ? *named : "upstream_rejected";
    HostProblem problem;
    if (status == 408) {
        problem = retryable(408, code, "player request timed out");
    } else if (status == 409) {
        problem = HostProblem::make(409, code, "player request conflicted");
        problem.retryable = code == "party_not_searching" || code == "party_member_offline";
    } else if (status == 429 && code == "analytics_storage_limit_exceeded") {
        problem = HostProblem::make(429, code, "analytics storage allowance is exhausted");
    } else if (status == 429) {
        problem = retryable(429, code, "player request exceeded its quota");
    } else if (status >= 400 && status <= 499) {
        problem = HostProblem::make(status, code, "player request was rejected");
    } else {
        problem = retryable(503, code, "authenticated player service is unavailable");
    }
    problem.detail = read_detail(error);
    return problem;
}

std::expected<json::Value, HostProblem> map_upstream_outcome(UpstreamAnswer outcome) {
    struct Wipe {
        json::Value& body;
        ~Wipe() { json::wipe_json_value(body); }
    };
    if (outcome.status < 100 || outcome.status > 599) {
        Wipe wipe{outcome.body};
        return std::unexpected(upstream_invalid("upstream response was invalid"));
    }
    if (outcome.status >= 200 && outcome.status <= 299) return std::move(outcome.body);
    Wipe wipe{outcome.body};
    return std::unexpected(from_upstream(outcome.status, outcome.body));
}

void wipe_upstream_request(model::UpstreamRequest& request) {
    if (request.body) json::wipe_json_value(*request.body);
    if (request.idempotency_key) {
        volatile char* p = request.idempotency_key->data();
        for (std::size_t i = 0; i < request.idempotency_key->capacity(); ++i) p[i] = 0;
        request.idempotency_key->clear();
    }
}

std::expected<json::Value, HostProblem> call_upstream(HostState& host, model::UpstreamRequest request,
                                                      const UpstreamExecutor& execute) {
    if (auto open = host.check_open(); !open) {
        wipe_upstream_request(request);
        return std::unexpected(open.error());
    }
    // The executor owns the request from here, and wipes it once sent.
    auto answer = execute(std::move(request), kUpstreamDeadlineMs);
    if (auto open = host.check_open(); !open) {
        if (answer) json::wipe_json_value(answer->body);
        return std::unexpected(open.error());
    }
    if (!answer) {
        const auto& failure = answer.error();
        const bool away = failure.status == 429 || (failure.status >= 500 && failure.status <= 599);
        if (failure.kind == UpstreamFailure::Kind::invalid && !away)
            return std::unexpected(upstream_invalid("upstream response was invalid"));
        return std::unexpected(retryable(503, "upstream_unavailable", "authenticated player service is unavailable"));
    }
    return map_upstream_outcome(std::move(*answer));
}

std::expected<void, HostProblem> check_request_shape(const json::Value& request,
                                                     std::initializer_list<std::string_view> required_keys,
                                                     std::initializer_list<std::string_view> optional_keys) {
    const HostProblem invalid = HostProblem::make(400, "invalid_shape", "operation payload is invalid");
    if (request.kind() != json::Kind::object) return std::unexpected(invalid);
    for (const auto key : required_keys) {
        if (request.find(key) == nullptr) return std::unexpected(invalid);
    }
    for (const auto& m : request.as_object()) {
        const bool known = std::ranges::find(required_keys, m.key) != required_keys.end() ||
                           std::ranges::find(optional_keys, m.key) != optional_keys.end();
        if (!known) return std::unexpected(invalid);
    }
    return {};
}

std::optional<std::uint64_t> read_json_u64(const json::Value& value) {
    if (value.kind() != json::Kind::number || value.as_number().cls != json::NumberClass::unsigned_integer)
        return std::nullopt;
    return value.as_number().u;
}

bool is_safe_integer(const json::Value& value) {
    if (value.kind() != json::Kind::number) return false;
    const auto& number = value.as_number();
    switch (number.cls) {
    case json::NumberClass::unsigned_integer: return number.u < kSafeLimit;
    case json::NumberClass::signed_integer:
        return number.i > -static_cast<std::int64_t>(kSafeLimit) && number.i < static_cast<std::int64_t>(kSafeLimit);
    case json::NumberClass::negative_zero: return true;
    case json::NumberClass::other: return false;
    }
    return false;
}

std::expected<std::uint64_t, HostProblem> read_upstream_integer(std::string_view label, const json::Value* value,
                                                                bool reject_zero) {
    const auto read = value != nullptr ? read_json_u64(*value) : std::nullopt;
    if (!read || *read >= kSafeLimit || (reject_zero && *read == 0)) return std::unexpected(labelled_invalid(label));
    return *read;
}

std::expected<json::DateTime, HostProblem> read_upstream_time(std::string_view label, const json::Value* value) {
    if (value == nullptr || value->kind() != json::Kind::string) return std::unexpected(labelled_invalid(label));
    auto read = parse_iso_instant(value->as_string());
    if (read) return *read;
    if (read.error() == TimeRead::out_of_range)
        return std::unexpected(retryable(503, "temporarily_unavailable", "the development Player Host is unavailable"));
    return std::unexpected(labelled_invalid(label));
}

std::expected<std::string, HostProblem> normalize_upstream_time(std::string_view label, const json::Value* value) {
    auto instant = read_upstream_time(label, value);
    if (!instant) return std::unexpected(instant.error());
    return instant->to_rfc3339_millis();
}

HostProblem invalid_checkout_quote() { return upstream_invalid("checkout quote is invalid"); }
HostProblem invalid_channel_state() { return upstream_invalid("channel state invalid"); }
HostProblem invalid_channel_page() { return upstream_invalid("channel page invalid"); }
HostProblem invalid_channel_receipt() { return upstream_invalid("channel receipt invalid"); }
HostProblem invalid_inventory_page() { return upstream_invalid("inventory page was invalid"); }

std::vector<std::string> encode_query_pairs(const std::map<std::string, std::string>& pairs) {
    std::vector<std::string> texts;
    texts.reserve(pairs.size());
    for (const auto& [key, value] : pairs) {
        std::string text;
        percent_encode(text, key);
        text += '=';
        percent_encode(text, value);
        texts.push_back(std::move(text));
    }
    return texts;
}

std::string build_path_with_query(std::string_view path, const std::map<std::string, std::string>& pairs) {
    std::string target(path);
    const auto texts = encode_query_pairs(pairs);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        target += i == 0 ? '?' : '&';
        target += texts[i];
    }
    return target;
}

}  // namespace vantor::host::core
