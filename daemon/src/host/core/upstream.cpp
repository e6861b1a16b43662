#include "host/core/upstream.h"

#include <algorithm>
#include <array>

#include "host/core/execution.h"
#include "host/model/iso_time.h"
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
    auto read = model::read_iso_instant(value->as_string());
    if (read) return *read;
    if (read.error() == model::IsoTimeError::out_of_range)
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
