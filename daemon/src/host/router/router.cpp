// The AI character service's operations: routes, the game's request into
// the payload, the upstream request with its bounds, and the answer checked
// and written for the game. Sizes are computed from the field lengths before
// any message is built.

#include "host/router/router.h"

#include <array>
#include <map>
#include <type_traits>

#include "host/contract/table.h"
#include "host/router/records.h"
#include "host/upstream_wire/json_build.h"
#include "platform_protocol/entries.pb.h"
#include "platform_protocol/router.pb.h"
#include "platform_protocol/wire.h"

namespace vantor::router {
namespace {

namespace v1 = platform::v1;
using upstream_wire::ObjectBuilder;
using upstream_wire::take;

struct Row {
    std::string_view name;
    Route route;
};

constexpr std::array<Row, 6> kRoutes = {{
    {"get_router_status", {"GET", "status"}},
    {"request_router_reply", {"POST", "character.reply"}},
    {"request_router_speech", {"POST", "speech"}},
    {"request_router_transcription", {"POST", "transcribe"}},
    {"request_router_image", {"POST", "image"}},
    {"report_router_exchange", {"POST", "reports"}},
}};

constexpr std::string_view kRouterPrefix = "/v1/router/";

std::optional<std::string_view> operation_of_suffix(std::string_view suffix) {
    for (const auto& row : kRoutes)
        if (row.route.suffix == suffix) return row.name;
    return std::nullopt;
}

HostProblem invalid_request() { return HostProblem::make(400, "invalid_request", "operation request is invalid"); }
HostProblem invalid_shape() { return HostProblem::make(400, "invalid_shape", "operation payload is invalid"); }
HostProblem too_large() { return HostProblem::make(400, "request_too_large", "operation request is too large"); }
HostProblem upstream_invalid() {
    return HostProblem::make(502, "upstream_invalid", "Vantor Router response was invalid");
}
HostProblem response_too_large() {
    return HostProblem::make(502, "response_too_large", "operation response is too large");
}
HostProblem response_invalid() { return HostProblem::make(502, "response_invalid", "operation response was invalid"); }

// ---- Encoded sizes, by the protocol-buffer length rules ----

std::uint64_t varint_size(std::uint64_t v) {
    std::uint64_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}
std::uint64_t delimited(std::uint64_t length) { return 1 + varint_size(length) + length; }
std::uint64_t plain_text(const std::string& s) { return s.empty() ? 0 : delimited(s.size()); }
std::uint64_t present_text(const std::optional<std::string>& s) { return s ? delimited(s->size()) : 0; }
std::uint64_t flag(bool b) { return b ? 2 : 0; }
std::uint64_t counter(std::int64_t v) { return v == 0 ? 0 : 1 + varint_size(static_cast<std::uint64_t>(v)); }
std::uint64_t texts_size(const std::vector<std::string>& values) {
    std::uint64_t n = 0;
    for (const auto& v : values) n += delimited(v.size());
    return n;
}
std::uint64_t usage_size(const std::optional<Usage>& u) {
    if (!u) return 0;
    return delimited(counter(u->input_tokens) + counter(u->output_tokens) + counter(u->characters) +
                     counter(u->audio_ms) + counter(u->images));
}

struct RequestSize {
    std::uint64_t operator()(const ReplyRequest& r) const {
        std::uint64_t n = plain_text(r.request_id) + plain_text(r.character) + present_text(r.text) +
                          present_text(r.conversation_id) + present_text(r.context) + plain_text(r.overrides_json);
        for (const auto& [key, value] : r.variables) n += delimited(plain_text(key) + plain_text(value));
        for (const auto& t : r.tool_results) n += delimited(plain_text(t.call_id) + plain_text(t.output_json));
        return n;
    }
    std::uint64_t operator()(const SpeechRequest& r) const {
        return plain_text(r.request_id) + present_text(r.text) + present_text(r.character) +
               present_text(r.exchange_id);
    }
    std::uint64_t operator()(const TranscriptionRequest& r) const {
        return plain_text(r.request_id) + plain_text(r.audio) + plain_text(r.mime_type) + present_text(r.language);
    }
    std::uint64_t operator()(const ImageRequest& r) const {
        return plain_text(r.request_id) + plain_text(r.prompt) + present_text(r.size) + plain_text(r.reference_image) +
               present_text(r.reference_mime_type);
    }
    std::uint64_t operator()(const ReportRequest& r) const {
        return plain_text(r.request_id) + plain_text(r.exchange_id) + plain_text(r.reason) + present_text(r.details);
    }
};

struct AnswerSize {
    std::uint64_t operator()(const StatusAnswer& a) const {
        std::uint64_t n = plain_text(a.game_id) + flag(a.available) + present_text(a.reason) + texts_size(a.kinds) +
                          plain_text(a.version);
        for (const auto& c : a.characters)
            n += delimited(plain_text(c.id) + plain_text(c.name) + flag(c.has_voice) + texts_size(c.client_tools));
        return n;
    }
    std::uint64_t operator()(const ReplyAnswer& a) const {
        std::uint64_t n = plain_text(a.request_id) + plain_text(a.exchange_id) + plain_text(a.character) +
                          plain_text(a.text) + usage_size(a.usage);
        for (const auto& c : a.tool_calls)
            n +=
                delimited(plain_text(c.call_id) + plain_text(c.name) + plain_text(c.args_json) + plain_text(c.runs_on));
        return n;
    }
    std::uint64_t operator()(const SpeechAnswer& a) const {
        return plain_text(a.request_id) + plain_text(a.audio) + plain_text(a.mime_type) + usage_size(a.usage);
    }
    std::uint64_t operator()(const TranscriptionAnswer& a) const {
        return plain_text(a.request_id) + plain_text(a.text) + present_text(a.language) + usage_size(a.usage);
    }
    std::uint64_t operator()(const ImageAnswer& a) const {
        return plain_text(a.request_id) + plain_text(a.image) + plain_text(a.mime_type) + usage_size(a.usage);
    }
    std::uint64_t operator()(const ReportAnswer& a) const {
        return plain_text(a.report_id) + plain_text(a.exchange_id) + plain_text(a.status);
    }
};

// ---- Typed records and their messages; texts are moved, not copied ----

#define VANTOR_MOVE_OPTIONAL(record, message, field) \
    if (record.field) message.set_##field(take(*record.field));

void fill_usage(std::optional<Usage>& usage, v1::RouterUsage* out) {
    out->set_input_tokens(static_cast<std::uint64_t>(usage->input_tokens));
    out->set_output_tokens(static_cast<std::uint64_t>(usage->output_tokens));
    out->set_characters(static_cast<std::uint64_t>(usage->characters));
    out->set_audio_ms(static_cast<std::uint64_t>(usage->audio_ms));
    out->set_images(static_cast<std::uint64_t>(usage->images));
}

std::optional<Usage> usage_of(bool present, const v1::RouterUsage& u) {
    if (!present) return std::nullopt;
    // Signed counters on the wire as 64-bit varints.
    return Usage{static_cast<std::int64_t>(u.input_tokens()), static_cast<std::int64_t>(u.output_tokens()),
                 static_cast<std::int64_t>(u.characters()), static_cast<std::int64_t>(u.audio_ms()),
                 static_cast<std::int64_t>(u.images())};
}

// Encodes the message, then wipes it.
std::vector<std::uint8_t> finish(google::protobuf::Message& message) {
    auto bytes = proto::encode(message);
    proto::wipe_message(message);
    return bytes;
}

struct RequestEncoder {
    std::vector<std::uint8_t> operator()(ReplyRequest& r) const {
        v1::RouterCharacterReplyRequest m;
        m.set_request_id(take(r.request_id));
        m.set_character(take(r.character));
        VANTOR_MOVE_OPTIONAL(r, m, text)
        VANTOR_MOVE_OPTIONAL(r, m, conversation_id)
        // Through the entry messages: an empty key or value is left out.
        m.mutable_variables()->Reserve(static_cast<int>(r.variables.size()));
        for (auto node = r.variables.begin(); node != r.variables.end();) {
            auto handle = r.variables.extract(node++);
            auto& entry = *m.add_variables();
            entry.set_key(take(handle.key()));
            entry.set_value(take(handle.mapped()));
        }
        VANTOR_MOVE_OPTIONAL(r, m, context)
        m.mutable_tool_results()->Reserve(static_cast<int>(r.tool_results.size()));
        for (auto& t : r.tool_results) {
            auto& result = *m.add_tool_results();
            result.set_call_id(take(t.call_id));
            result.set_output_json(take(t.output_json));
        }
        m.set_overrides_json(take(r.overrides_json));
        return finish(m);
    }
    std::vector<std::uint8_t> operator()(SpeechRequest& r) const {
        v1::RouterSpeechRequest m;
        m.set_request_id(take(r.request_id));
        VANTOR_MOVE_OPTIONAL(r, m, text)
        VANTOR_MOVE_OPTIONAL(r, m, character)
        VANTOR_MOVE_OPTIONAL(r, m, exchange_id)
        return finish(m);
    }
    std::vector<std::uint8_t> operator()(TranscriptionRequest& r) const {
        v1::RouterTranscribeRequest m;
        m.set_request_id(take(r.request_id));
        m.set_audio(take(r.audio));
        m.set_mime_type(take(r.mime_type));
        VANTOR_MOVE_OPTIONAL(r, m, language)
        return finish(m);
    }
    std::vector<std::uint8_t> operator()(ImageRequest& r) const {
        v1::RouterImageRequest m;
        m.set_request_id(take(r.request_id));
        m.set_prompt(take(r.prompt));
        VANTOR_MOVE_OPTIONAL(r, m, size)
        m.set_reference_image(take(r.reference_image));
        VANTOR_MOVE_OPTIONAL(r, m, reference_mime_type)
        return finish(m);
    }
    std::vector<std::uint8_t> operator()(ReportRequest& r) const {
        v1::RouterReportRequest m;
        m.set_request_id(take(r.request_id));
        m.set_exchange_id(take(r.exchange_id));
        m.set_reason(take(r.reason));
        VANTOR_MOVE_OPTIONAL(r, m, details)
        return finish(m);
    }
};

struct AnswerEncoder {
    std::vector<std::uint8_t> operator()(StatusAnswer& a) const {
        v1::RouterStatus m;
        m.set_game_id(take(a.game_id));
        m.set_available(a.available);
        VANTOR_MOVE_OPTIONAL(a, m, reason)
        m.mutable_characters()->Reserve(static_cast<int>(a.characters.size()));
        for (auto& c : a.characters) {
            auto& out = *m.add_characters();
            out.set_id(take(c.id));
            out.set_name(take(c.name));
            out.set_has_voice(c.has_voice);
            for (auto& tool : c.client_tools) out.add_client_tools(take(tool));
        }
        for (auto& kind : a.kinds) m.add_kinds(take(kind));
        m.set_version(take(a.version));
        return finish(m);
    }
    std::vector<std::uint8_t> operator()(ReplyAnswer& a) const {
        v1::RouterCharacterReply m;
        m.set_request_id(take(a.request_id));
        m.set_exchange_id(take(a.exchange_id));
        m.set_character(take(a.character));
        m.set_text(take(a.text));
        m.mutable_tool_calls()->Reserve(static_cast<int>(a.tool_calls.size()));
        for (auto& c : a.tool_calls) {
            auto& out = *m.add_tool_calls();
            out.set_call_id(take(c.call_id));
            out.set_name(take(c.name));
            out.set_args_json(take(c.args_json));
            out.set_runs_on(take(c.runs_on));
        }
        if (a.usage) fill_usage(a.usage, m.mutable_usage());
        return finish(m);
    }
    std::vector<std::uint8_t> operator()(SpeechAnswer& a) const {
        v1::RouterSpeech m;
        m.set_request_id(take(a.request_id));
        m.set_audio(take(a.audio));
        m.set_mime_type(take(a.mime_type));
        if (a.usage) fill_usage(a.usage, m.mutable_usage());
        return finish(m);
    }
    std::vector<std::uint8_t> operator()(TranscriptionAnswer& a) const {
        v1::RouterTranscript m;
        m.set_request_id(take(a.request_id));
        m.set_text(take(a.text));
        VANTOR_MOVE_OPTIONAL(a, m, language)
        if (a.usage) fill_usage(a.usage, m.mutable_usage());
        return finish(m);
    }
    std::vector<std::uint8_t> operator()(ImageAnswer& a) const {
        v1::RouterImage m;
        m.set_request_id(take(a.request_id));
        m.set_image(take(a.image));
        m.set_mime_type(take(a.mime_type));
        if (a.usage) fill_usage(a.usage, m.mutable_usage());
        return finish(m);
    }
    std::vector<std::uint8_t> operator()(ReportAnswer& a) const {
        v1::RouterReportReceipt m;
        m.set_report_id(take(a.report_id));
        m.set_exchange_id(take(a.exchange_id));
        m.set_status(take(a.status));
        return finish(m);
    }
};

#undef VANTOR_MOVE_OPTIONAL

// The field is reached only when present: asking for a mutable field marks
// it present, and the two arguments of a call come in no set order.
template <typename Field>
std::optional<std::string> taken_if(bool present, Field field) {
    if (!present) return std::nullopt;
    return take(*field());
}

// The platform's (or the game's) answer message as the typed answer.
template <typename M, typename Convert>
std::optional<RouterAnswer> answer_from(Bytes body, Convert convert) {
    auto m = proto::decode<M>(body);
    if (!m) return std::nullopt;
    RouterAnswer answer = convert(*m);
    proto::wipe_message(*m);
    return answer;
}

std::optional<RouterAnswer> answer_from_message(std::string_view name, Bytes body) {
    if (name == "get_router_status")
        return answer_from<v1::RouterStatus>(body, [](v1::RouterStatus& m) {
            StatusAnswer a{take(*m.mutable_game_id()), m.available(), {}, {}, {}, {}};
            a.characters.reserve(static_cast<std::size_t>(m.characters_size()));
            for (auto& c : *m.mutable_characters()) {
                Character out{take(*c.mutable_id()), take(*c.mutable_name()), c.has_voice(), {}};
                out.client_tools.reserve(static_cast<std::size_t>(c.client_tools_size()));
                for (auto& tool : *c.mutable_client_tools()) out.client_tools.push_back(take(tool));
                a.characters.push_back(std::move(out));
            }
            a.kinds.reserve(static_cast<std::size_t>(m.kinds_size()));
            for (auto& kind : *m.mutable_kinds()) a.kinds.push_back(take(kind));
            a.version = take(*m.mutable_version());
            a.reason = taken_if(m.has_reason(), [&m] { return m.mutable_reason(); });
            return RouterAnswer(std::move(a));
        });
    if (name == "request_router_reply")
        return answer_from<v1::RouterCharacterReply>(body, [](v1::RouterCharacterReply& m) {
            ReplyAnswer a{take(*m.mutable_request_id()),
                          take(*m.mutable_exchange_id()),
                          take(*m.mutable_character()),
                          take(*m.mutable_text()),
                          {},
                          usage_of(m.has_usage(), m.usage())};
            a.tool_calls.reserve(static_cast<std::size_t>(m.tool_calls_size()));
            for (auto& c : *m.mutable_tool_calls())
                a.tool_calls.push_back(ToolCall{take(*c.mutable_call_id()), take(*c.mutable_name()),
                                                take(*c.mutable_args_json()), take(*c.mutable_runs_on())});
            return RouterAnswer(std::move(a));
        });
    if (name == "request_router_speech")
        return answer_from<v1::RouterSpeech>(body, [](v1::RouterSpeech& m) {
            return RouterAnswer(SpeechAnswer{take(*m.mutable_request_id()), take(*m.mutable_audio()),
                                             take(*m.mutable_mime_type()), usage_of(m.has_usage(), m.usage())});
        });
    if (name == "request_router_transcription")
        return answer_from<v1::RouterTranscript>(body, [](v1::RouterTranscript& m) {
            return RouterAnswer(TranscriptionAnswer{take(*m.mutable_request_id()), take(*m.mutable_text()),
                                                    taken_if(m.has_language(), [&m] { return m.mutable_language(); }),
                                                    usage_of(m.has_usage(), m.usage())});
        });
    if (name == "request_router_image")
        return answer_from<v1::RouterImage>(body, [](v1::RouterImage& m) {
            return RouterAnswer(ImageAnswer{take(*m.mutable_request_id()), take(*m.mutable_image()),
                                            take(*m.mutable_mime_type()), usage_of(m.has_usage(), m.usage())});
        });
    if (name == "report_router_exchange")
        return answer_from<v1::RouterReportReceipt>(body, [](v1::RouterReportReceipt& m) {
            return RouterAnswer(
                ReportAnswer{take(*m.mutable_report_id()), take(*m.mutable_exchange_id()), take(*m.mutable_status())});
        });
    return std::nullopt;
}

// ---- The game's request as the payload ----

json::Value bytes_value(std::string* bytes) {
    json::Value out(encode_base64(*bytes));
    upstream_wire::wipe_text(*bytes);
    return out;
}

template <typename M, typename Build>
std::expected<json::Value, HostProblem> payload_from(Bytes body, Build build) {
    auto m = proto::decode<M>(body);
    if (!m) return std::unexpected(invalid_request());
    json::Value payload = build(*m);
    proto::wipe_message(*m);
    return payload;
}

#define VANTOR_OPTIONAL_KEY(object, m, field) \
    if (m.has_##field()) object.add(#field, upstream_wire::text_value(*m.mutable_##field()));

json::Value reply_payload(v1::RouterCharacterReplyRequest& m) {
    json::Object variables;
    {
        // A later entry of a key wins; the object is ordered by key.
        std::map<std::string, std::string> map;
        for (auto& entry : *m.mutable_variables())
            map.insert_or_assign(take(*entry.mutable_key()), take(*entry.mutable_value()));
        variables.reserve(map.size());
        for (auto node = map.begin(); node != map.end();) {
            auto handle = map.extract(node++);
            variables.push_back(json::Member{take(handle.key()), json::Value(take(handle.mapped()))});
        }
    }
    json::Array results;
    results.reserve(static_cast<std::size_t>(m.tool_results_size()));
    for (auto& t : *m.mutable_tool_results()) {
        json::Object result;
        result.reserve(2);
        result.push_back(json::Member{"call_id", upstream_wire::text_value(*t.mutable_call_id())});
        result.push_back(json::Member{"output_json", bytes_value(t.mutable_output_json())});
        results.emplace_back(std::move(result));
    }
    ObjectBuilder object(8);
    object.add("request_id", upstream_wire::text_value(*m.mutable_request_id()))
        .add("character", upstream_wire::text_value(*m.mutable_character()))
        .add("variables", json::Value(std::move(variables)))
        .add("tool_results", json::Value(std::move(results)))
        .add("overrides_json", bytes_value(m.mutable_overrides_json()));
    VANTOR_OPTIONAL_KEY(object, m, text)
    VANTOR_OPTIONAL_KEY(object, m, conversation_id)
    VANTOR_OPTIONAL_KEY(object, m, context)
    return object.finish();
}

json::Value speech_payload(v1::RouterSpeechRequest& m) {
    ObjectBuilder object(4);
    object.add("request_id", upstream_wire::text_value(*m.mutable_request_id()));
    VANTOR_OPTIONAL_KEY(object, m, text)
    VANTOR_OPTIONAL_KEY(object, m, character)
    VANTOR_OPTIONAL_KEY(object, m, exchange_id)
    return object.finish();
}

json::Value transcription_payload(v1::RouterTranscribeRequest& m) {
    ObjectBuilder object(4);
    object.add("request_id", upstream_wire::text_value(*m.mutable_request_id()))
        .add("audio", bytes_value(m.mutable_audio()))
        .add("mime_type", upstream_wire::text_value(*m.mutable_mime_type()));
    VANTOR_OPTIONAL_KEY(object, m, language)
    return object.finish();
}

json::Value image_payload(v1::RouterImageRequest& m) {
    ObjectBuilder object(5);
    object.add("request_id", upstream_wire::text_value(*m.mutable_request_id()))
        .add("prompt", upstream_wire::text_value(*m.mutable_prompt()))
        .add("reference_image", bytes_value(m.mutable_reference_image()));
    VANTOR_OPTIONAL_KEY(object, m, size)
    VANTOR_OPTIONAL_KEY(object, m, reference_mime_type)
    return object.finish();
}

json::Value report_payload(v1::RouterReportRequest& m) {
    ObjectBuilder object(4);
    object.add("request_id", upstream_wire::text_value(*m.mutable_request_id()))
        .add("exchange_id", upstream_wire::text_value(*m.mutable_exchange_id()))
        .add("reason", upstream_wire::text_value(*m.mutable_reason()));
    VANTOR_OPTIONAL_KEY(object, m, details)
    return object.finish();
}

#undef VANTOR_OPTIONAL_KEY

// ---- Checks ----

bool is_request_id(std::string_view id) {
    if (id.size() < 8 || id.size() > 64) return false;
    for (char c : id) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

constexpr std::size_t kMaxJsonBytes = 16384;
constexpr std::size_t kMaxAudioBytes = 1048576;
constexpr std::size_t kMaxImageBytes = 4194304;

bool within_field_bounds(const RouterRequest& request) {
    if (const auto* reply = std::get_if<ReplyRequest>(&request)) {
        if (reply->overrides_json.size() > kMaxJsonBytes) return false;
        for (const auto& t : reply->tool_results)
            if (t.output_json.size() > kMaxJsonBytes) return false;
    }
    if (const auto* t = std::get_if<TranscriptionRequest>(&request)) return t->audio.size() <= kMaxAudioBytes;
    if (const auto* i = std::get_if<ImageRequest>(&request)) return i->reference_image.size() <= kMaxImageBytes;
    return true;
}

const std::string& request_id_of(const RouterRequest& request) {
    return std::visit([](const auto& r) -> const std::string& { return r.request_id; }, request);
}

void wipe_typed(RouterRequest& request) {
    std::visit(
        [](auto& r) {
            using upstream_wire::wipe_text;
            wipe_text(r.request_id);
            if constexpr (std::is_same_v<std::decay_t<decltype(r)>, ReplyRequest>) {
                wipe_text(r.overrides_json);
                for (auto& t : r.tool_results) wipe_text(t.output_json);
            } else if constexpr (std::is_same_v<std::decay_t<decltype(r)>, TranscriptionRequest>) {
                wipe_text(r.audio);
            } else if constexpr (std::is_same_v<std::decay_t<decltype(r)>, ImageRequest>) {
                wipe_text(r.reference_image);
                wipe_text(r.prompt);
            }
        },
        request);
}

void wipe_typed(RouterAnswer& answer) {
    std::visit(
        [](auto& a) {
            using upstream_wire::wipe_text;
            if constexpr (std::is_same_v<std::decay_t<decltype(a)>, SpeechAnswer>)
                wipe_text(a.audio);
            else if constexpr (std::is_same_v<std::decay_t<decltype(a)>, ImageAnswer>)
                wipe_text(a.image);
            else if constexpr (std::is_same_v<std::decay_t<decltype(a)>, ReplyAnswer>)
                wipe_text(a.text);
            else if constexpr (std::is_same_v<std::decay_t<decltype(a)>, TranscriptionAnswer>)
                wipe_text(a.text);
        },
        answer);
}

bool payload_text_equals(const json::Value& payload, std::string_view key, const std::string& expected) {
    const auto* value = payload.kind() == json::Kind::object ? payload.find(key) : nullptr;
    return value != nullptr && value->kind() == json::Kind::string && value->as_string() == expected;
}

struct Correlation {
    const json::Value& payload;
    std::string_view game_id;
    bool operator()(const StatusAnswer& a) const { return a.game_id == game_id; }
    bool operator()(const ReportAnswer& a) const { return payload_text_equals(payload, "exchange_id", a.exchange_id); }
    template <typename Answer>
    bool operator()(const Answer& a) const {
        return payload_text_equals(payload, "request_id", a.request_id);
    }
};

bool correlates(const RouterAnswer& answer, const json::Value& payload, std::string_view game_id) {
    return std::visit(Correlation{payload, game_id}, answer);
}

}  // namespace

std::uint64_t message_size(const RouterRequest& request) { return std::visit(RequestSize{}, request); }
std::uint64_t message_size(const RouterAnswer& answer) { return std::visit(AnswerSize{}, answer); }

bool is_router_operation(std::string_view name) { return route_for(name).has_value(); }

std::optional<Route> route_for(std::string_view name) {
    for (const auto& row : kRoutes)
        if (row.name == name) return row.route;
    return std::nullopt;
}

std::optional<std::string_view> operation_for_path(std::string_view path) {
    if (path.starts_with(kRouterPrefix)) return operation_of_suffix(path.substr(kRouterPrefix.size()));
    constexpr std::string_view kGames = "/v1/games/";
    if (!path.starts_with(kGames)) return std::nullopt;
    std::string_view rest = path.substr(kGames.size());
    const auto slash = rest.find('/');
    if (slash == 0 || slash == std::string_view::npos) return std::nullopt;
    rest = rest.substr(slash);
    constexpr std::string_view kRouter = "/router/";
    if (!rest.starts_with(kRouter)) return std::nullopt;
    return operation_of_suffix(rest.substr(kRouter.size()));
}

std::expected<json::Value, HostProblem> payload_from_protobuf(std::string_view name, Bytes body) {
    if (name == "get_router_status") {
        if (!proto::scan_fields(body)) return std::unexpected(invalid_request());
        return ObjectBuilder(0).finish();
    }
    if (name == "request_router_reply") return payload_from<v1::RouterCharacterReplyRequest>(body, reply_payload);
    if (name == "request_router_speech") return payload_from<v1::RouterSpeechRequest>(body, speech_payload);
    if (name == "request_router_transcription")
        return payload_from<v1::RouterTranscribeRequest>(body, transcription_payload);
    if (name == "request_router_image") return payload_from<v1::RouterImageRequest>(body, image_payload);
    if (name == "report_router_exchange") return payload_from<v1::RouterReportRequest>(body, report_payload);
    return std::unexpected(invalid_request());
}

std::expected<model::UpstreamRequest, HostProblem> prepare_request(std::string_view name, const json::Value& payload) {
    auto route = route_for(name);
    const auto* row = host::contract::find(name);
    if (!route || row == nullptr) return std::unexpected(invalid_request());
    model::UpstreamRequest request;
    request.path = std::string(kRouterPrefix) + std::string(route->suffix);
    if (route->method == "GET") {
        if (payload.kind() != json::Kind::object || !payload.as_object().empty())
            return std::unexpected(invalid_shape());
        request.method = "GET";
        return request;
    }
    auto typed = read_request(name, payload);
    if (!typed) return std::unexpected(invalid_shape());
    std::optional<HostProblem> problem;
    if (!is_request_id(request_id_of(*typed)))
        problem = invalid_request();
    else if (!within_field_bounds(*typed) || message_size(*typed) > row->max_request_bytes)
        problem = too_large();
    wipe_typed(*typed);
    if (problem) return std::unexpected(std::move(*problem));
    request.method = std::string(route->method);
    request.body = payload;
    return request;
}

std::expected<json::Value, HostProblem> check_response(std::string_view name, const json::Value& payload,
                                                       const json::Value& answer, std::string_view game_id) {
    auto typed = read_answer(name, answer);
    if (!typed) return std::unexpected(upstream_invalid());
    std::optional<HostProblem> problem;
    const auto* row = host::contract::find(name);
    if (!correlates(*typed, payload, game_id) || row == nullptr)
        problem = upstream_invalid();
    else if (message_size(*typed) > row->max_response_bytes)
        problem = response_too_large();
    if (problem) {
        wipe_typed(*typed);
        return std::unexpected(std::move(*problem));
    }
    auto response = answer_to_response(*typed);
    wipe_typed(*typed);
    return response;
}

std::expected<std::vector<std::uint8_t>, HostProblem> response_to_protobuf(std::string_view name,
                                                                           const json::Value& response) {
    auto typed = read_answer(name, response);
    if (!typed) return std::unexpected(response_invalid());
    return std::visit(AnswerEncoder{}, *typed);
}

EncodedRequest encode_request_body(const model::UpstreamRequest& request) {
    auto name = operation_for_path(request.path);
    if (!name) return {};
    auto route = route_for(*name);
    if (!route) return {};
    if (request.method == "GET" && !request.body) {
        return {route->method == "GET" ? EncodedRequest::Outcome::no_body : EncodedRequest::Outcome::invalid, {}};
    }
    if (request.method != route->method || !request.body) return {EncodedRequest::Outcome::invalid, {}};
    auto typed = read_request(*name, *request.body);
    if (!typed) return {EncodedRequest::Outcome::invalid, {}};
    return {EncodedRequest::Outcome::body, std::visit(RequestEncoder{}, *typed)};
}

DecodedAnswer decode_response_body(std::string_view path, Bytes body) {
    auto name = operation_for_path(path);
    if (!name) return {};
    auto typed = answer_from_message(*name, body);
    if (!typed) return {DecodedAnswer::Outcome::invalid, {}};
    DecodedAnswer out{DecodedAnswer::Outcome::answer, answer_to_response(*typed)};
    wipe_typed(*typed);
    return out;
}

std::optional<std::string> game_scoped_path(std::string_view path, std::string_view game_id) {
    if (!path.starts_with(kRouterPrefix)) return std::nullopt;
    const auto suffix = path.substr(kRouterPrefix.size());
    if (!operation_of_suffix(suffix)) return std::nullopt;
    std::string out = "/v1/games/";
    out += game_id;
    out += "/router/";
    out += suffix;
    return out;
}

bool is_allowed_upstream_request(const model::UpstreamRequest& request) {
    if (request.idempotency_key || !request.headers.empty() || !request.query.empty()) return false;
    if (!request.path.starts_with(kRouterPrefix)) return false;
    auto name = operation_of_suffix(std::string_view(request.path).substr(kRouterPrefix.size()));
    if (!name) return false;
    auto route = route_for(*name);
    if (route->method == "GET") return request.method == "GET" && !request.body;
    return request.method == route->method && request.body && request.body->kind() == json::Kind::object;
}

}  // namespace vantor::router
