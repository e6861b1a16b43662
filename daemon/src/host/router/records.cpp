/*
 * Converts the router operations between JSON and typed records. read_request and read_answer pick
 * a record by operation name, check the object's exact key set, then read the fields in one &&
 * chain whose first failure refuses the whole record. answer_to_response goes the other way, from
 * a typed answer back to JSON. Binary fields are base64 text in JSON and raw bytes in the records,
 * so decode_base64 and encode_base64 sit at that border in both directions.
 */
#include "host/router/records.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include <sodium.h>

#include "host/upstream_wire/json_build.h"

namespace vantor::router {
namespace {

using Keys = std::initializer_list<std::string_view>;
using upstream_wire::ObjectBuilder;

// The exact-object rule: an object, every required key present, no key
// outside the two lists.
const json::Value* object_with_keys(const json::Value& value, Keys required, Keys optional) {
    // Callers use the returned pointer as a truth value at the head of an && chain. This check
    // therefore also guards the member lookups that follow it, which run only once the value is
    // known to be an object.
    if (value.kind() != json::Kind::object) return nullptr;
    for (auto key : required)
        if (value.find(key) == nullptr) return nullptr;
    for (const auto& member : value.as_object()) {
        // Both lists hold a handful of names, so a linear search is enough. A key found in neither
        // list refuses the object, which means a new field must be added to a list here as well as
        // read.
        auto is = [&](Keys keys) { return std::find(keys.begin(), keys.end(), member.key) != keys.end(); };
        if (!is(required) && !is(optional)) return nullptr;
    }
    return &value;
}

// An empty string counts as present and is accepted. On false `out` keeps what it had.
bool required_string(const json::Value& object, std::string_view key, std::string& out) {
    const auto* value = object.find(key);
    if (value == nullptr || value->kind() != json::Kind::string) return false;
    out = value->as_string();
    return true;
}

// Absent gives none; any other kind than a string refuses.
bool optional_string(const json::Value& object, std::string_view key, std::optional<std::string>& out) {
    const auto* value = object.find(key);
    if (value == nullptr) return true;
    if (value->kind() != json::Kind::string) return false;
    out = value->as_string();
    return true;
}

// `out` receives the decoded bytes, not the text, and may hold zero bytes. It is assigned only
// after the whole text has decoded.
bool required_base64(const json::Value& object, std::string_view key, std::string& out) {
    const auto* value = object.find(key);
    if (value == nullptr || value->kind() != json::Kind::string) return false;
    auto bytes = decode_base64(value->as_string());
    if (!bytes) return false;
    out = std::move(*bytes);
    return true;
}

bool required_bool(const json::Value& object, std::string_view key, bool& out) {
    const auto* value = object.find(key);
    if (value == nullptr || value->kind() != json::Kind::boolean) return false;
    out = value->as_bool();
    return true;
}

// Accepts the integer forms that fit in 64 signed bits and stores them as one type, so callers
// need not know how the number was classed by the parser.
bool required_integer(const json::Value& object, std::string_view key, std::int64_t& out) {
    const auto* value = object.find(key);
    if (value == nullptr || value->kind() != json::Kind::number) return false;
    const auto& number = value->as_number();
    switch (number.cls) {
    case json::NumberClass::unsigned_integer:
        // Checked before the cast: 9223372036854775807 is accepted, while 9223372036854775808
        // would turn negative and is refused.
        if (number.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        out = static_cast<std::int64_t>(number.u);
        return true;
    case json::NumberClass::signed_integer: out = number.i; return true;
    // -0 is read as plain 0 and does not refuse the record.
    case json::NumberClass::negative_zero: out = 0; return true;
    case json::NumberClass::other: return false;
    }
    return false;
}

// Reads a required array through `read`, a function that fills one default-made item and returns
// false to refuse it. An empty array is accepted. A refused element ends the read with the earlier
// items still in `out`, so the caller must drop its record on false, as read_request and
// read_answer do.
template <typename T, typename Read>
bool array_of(const json::Value& object, std::string_view key, std::vector<T>& out, Read read) {
    const auto* value = object.find(key);
    if (value == nullptr || value->kind() != json::Kind::array) return false;
    out.reserve(value->as_array().size());
    for (const auto& element : value->as_array()) {
        T item;
        if (!read(element, item)) return false;
        out.push_back(std::move(item));
    }
    return true;
}

bool read_text_element(const json::Value& element, std::string& out) {
    if (element.kind() != json::Kind::string) return false;
    out = element.as_string();
    return true;
}

bool read_tool_result(const json::Value& value, ToolResult& out) {
    // No optional keys are allowed, so an extra member in a single tool result refuses the whole
    // reply request through array_of.
    return object_with_keys(value, {"call_id", "output_json"}, {}) && required_string(value, "call_id", out.call_id) &&
           required_base64(value, "output_json", out.output_json);
}

bool read_character(const json::Value& value, Character& out) {
    return object_with_keys(value, {"id", "name", "has_voice", "client_tools"}, {}) &&
           required_string(value, "id", out.id) && required_string(value, "name", out.name) &&
           required_bool(value, "has_voice", out.has_voice) &&
           array_of(value, "client_tools", out.client_tools, read_text_element);
}

// args_json is only base64-decoded here. Whether the bytes are valid JSON is not checked, and
// runs_on is taken as any string.
bool read_tool_call(const json::Value& value, ToolCall& out) {
    return object_with_keys(value, {"call_id", "name", "args_json", "runs_on"}, {}) &&
           required_string(value, "call_id", out.call_id) && required_string(value, "name", out.name) &&
           required_base64(value, "args_json", out.args_json) && required_string(value, "runs_on", out.runs_on);
}

// Absent gives none; a present usage holds all five counters.
bool read_usage(const json::Value& object, std::optional<Usage>& out) {
    // The key is looked up in the enclosing answer, whose own key check has already run. A null
    // usage counts as present, is not an object and so refuses the answer.
    const auto* value = object.find("usage");
    if (value == nullptr) return true;
    // Filled as a local first, so `out` is set only when the five counters have been read and
    // never holds a partial usage.
    Usage usage;
    if (!object_with_keys(*value, {"input_tokens", "output_tokens", "characters", "audio_ms", "images"}, {}) ||
        !required_integer(*value, "input_tokens", usage.input_tokens) ||
        !required_integer(*value, "output_tokens", usage.output_tokens) ||
        !required_integer(*value, "characters", usage.characters) ||
        !required_integer(*value, "audio_ms", usage.audio_ms) || !required_integer(*value, "images", usage.images))
        return false;
    out = usage;
    return true;
}

bool read_variables(const json::Value& object, std::map<std::string, std::string>& out) {
    // The key is required, but an empty object is accepted and gives no variables.
    const auto* value = object.find("variables");
    if (value == nullptr || value->kind() != json::Kind::object) return false;
    for (const auto& member : value->as_object()) {
        if (member.value.kind() != json::Kind::string) return false;
        // Should a name occur more than once among the members, the last value visited is kept.
        out.insert_or_assign(member.key, member.value.as_string());
    }
    return true;
}

// Wraps a finished record in the variant, or gives none. Callers work out `ok` in a statement of
// its own before moving the record in, so the reads are complete by the time it is moved. A
// refused record is dropped with whatever it had collected.
template <typename T>
std::optional<RouterRequest> request_or_none(bool ok, T&& request) {
    if (!ok) return std::nullopt;
    return RouterRequest(std::forward<T>(request));
}

template <typename T>
std::optional<RouterAnswer> answer_or_none(bool ok, T&& answer) {
    if (!ok) return std::nullopt;
    return RouterAnswer(std::forward<T>(answer));
}

json::Value text(const std::string& s) { return json::Value(s); }

json::Value usage_to_json(const Usage& usage) {
    // The number passed to ObjectBuilder matches the members added, here five. The answer writers
    // below pass the count with their optional members included, so keep it in step when adding a
    // member.
    return ObjectBuilder(5)
        .add("input_tokens", json::Value::from_i64(usage.input_tokens))
        .add("output_tokens", json::Value::from_i64(usage.output_tokens))
        .add("characters", json::Value::from_i64(usage.characters))
        .add("audio_ms", json::Value::from_i64(usage.audio_ms))
        .add("images", json::Value::from_i64(usage.images))
        .finish();
}

json::Value texts(const std::vector<std::string>& values) {
    json::Array out;
    out.reserve(values.size());
    for (const auto& v : values) out.emplace_back(v);
    return json::Value(std::move(out));
}

// List elements keep their members in declaration order.
json::Value in_order(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
    // The elements of an initializer_list are const, so each value is copied into its member and
    // cannot be moved. Nested arrays such as client_tools are copied along with it.
    json::Object out;
    out.reserve(members.size());
    for (const auto& [key, value] : members) out.push_back(json::Member{std::string(key), value});
    return json::Value(std::move(out));
}

// An empty optional leaves the key out and does not write null. That agrees with optional_string,
// which takes a missing key as none but refuses null.
void add_optional(ObjectBuilder& object, std::string_view key, const std::optional<std::string>& value) {
    if (value) object.add(key, text(*value));
}

void add_usage(ObjectBuilder& object, const std::optional<Usage>& usage) {
    if (usage) object.add("usage", usage_to_json(*usage));
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
    // The length macro counts the padding and the terminating zero that sodium writes: one byte
    // gives 5, for four characters and the zero.
    const std::size_t size = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string out(size, '\0');
    sodium_bin2base64(out.data(), size, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(size - 1);  // the terminating zero
    return out;
}

// Accepts only padded standard base64 in the exact form encode_base64 writes, so one byte string
// has one accepted text. The empty text is valid and gives no bytes.
std::optional<std::string> decode_base64(std::string_view text) {
    // Padded base64 comes in groups of four characters. Refusing other lengths here also makes the
    // buffer size below exact for full groups and an upper limit for a padded one.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // With an end pointer given, sodium can report success after stopping early and only says
    // where it stopped. The comparison with the end of the text is what refuses leftover
    // characters. The null ignore list means that spaces and line breaks are not skipped.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        // The buffer may already hold decoded bytes, so it goes through wipe_text before the
        // string is released.
        upstream_wire::wipe_text(out);
        return std::nullopt;
    }
    // Padding makes the result shorter than the buffer: "TQ==" gets room for 3 bytes and decodes
    // to 1.
    out.resize(length);
    // Only the canonical text: the same bytes must encode to the same text.
    // Everything before the last quantum was checked against the alphabet
    // on the way; padding and trailing bits live in the last one.
    const std::size_t tail_bytes = length == 0 ? 0 : (length - 1) % 3 + 1;
    const std::string again = encode_base64(std::string_view(out).substr(length - tail_bytes));
    // The encoded tail is four characters, or none when nothing was decoded, so the subtraction
    // cannot go below zero. For "TQ==" the single byte encodes to "TQ==" again and the text
    // passes.
    if (text.substr(text.size() - again.size()) != again) {
        upstream_wire::wipe_text(out);
        return std::nullopt;
    }
    return out;
}

// An unknown name and a malformed record both give none, so the caller cannot tell them apart from
// the result. get_router_status has an answer form below but no request form here.
std::optional<RouterRequest> read_request(std::string_view name, const json::Value& v) {
    if (name == "request_router_reply") {
        ReplyRequest r;
        // tool_results and overrides_json must be present even when they carry nothing: an empty
        // array and an empty text are accepted, a missing key is not. The three optional strings
        // stay unset when absent, which keeps them distinct from empty ones.
        const bool ok =
            object_with_keys(v, {"request_id", "character", "variables", "tool_results", "overrides_json"},
                             {"text", "conversation_id", "context"}) &&
            required_string(v, "request_id", r.request_id) && required_string(v, "character", r.character) &&
            read_variables(v, r.variables) && array_of(v, "tool_results", r.tool_results, read_tool_result) &&
            required_base64(v, "overrides_json", r.overrides_json) && optional_string(v, "text", r.text) &&
            optional_string(v, "conversation_id", r.conversation_id) && optional_string(v, "context", r.context);
        return request_or_none(ok, std::move(r));
    }
    if (name == "request_router_speech") {
        SpeechRequest r;
        // Only request_id is required. An object with nothing else is read, and text, character
        // and exchange_id are then unset for the caller to judge.
        const bool ok = object_with_keys(v, {"request_id"}, {"text", "character", "exchange_id"}) &&
                        required_string(v, "request_id", r.request_id) && optional_string(v, "text", r.text) &&
                        optional_string(v, "character", r.character) &&
                        optional_string(v, "exchange_id", r.exchange_id);
        return request_or_none(ok, std::move(r));
    }
    if (name == "request_router_transcription") {
        TranscriptionRequest r;
        // The audio is held as raw bytes after this, and mime_type is any string, not compared
        // with the content.
        const bool ok = object_with_keys(v, {"request_id", "audio", "mime_type"}, {"language"}) &&
                        required_string(v, "request_id", r.request_id) && required_base64(v, "audio", r.audio) &&
                        required_string(v, "mime_type", r.mime_type) && optional_string(v, "language", r.language);
        return request_or_none(ok, std::move(r));
    }
    if (name == "request_router_image") {
        ImageRequest r;
        // reference_image is a required key, yet its text may be empty and then gives no bytes.
        // reference_mime_type is optional on its own, and the two are not checked against each
        // other.
        const bool ok =
            object_with_keys(v, {"request_id", "prompt", "reference_image"}, {"size", "reference_mime_type"}) &&
            required_string(v, "request_id", r.request_id) && required_string(v, "prompt", r.prompt) &&
            required_base64(v, "reference_image", r.reference_image) && optional_string(v, "size", r.size) &&
            optional_string(v, "reference_mime_type", r.reference_mime_type);
        return request_or_none(ok, std::move(r));
    }
    if (name == "report_router_exchange") {
        ReportRequest r;
        const bool ok = object_with_keys(v, {"request_id", "exchange_id", "reason"}, {"details"}) &&
                        required_string(v, "request_id", r.request_id) &&
                        required_string(v, "exchange_id", r.exchange_id) && required_string(v, "reason", r.reason) &&
                        optional_string(v, "details", r.details);
        return request_or_none(ok, std::move(r));
    }
    return std::nullopt;
}

// Uses the same names as read_request, but the key lists are those of the answers. A key that an
// operation's list does not hold refuses its answer, so a newly added answer member has to be
// listed here before it can be received.
std::optional<RouterAnswer> read_answer(std::string_view name, const json::Value& v) {
    if (name == "get_router_status") {
        StatusAnswer a;
        // `reason` is read independently of `available`: an answer may carry a reason while
        // available is true, or lack one while it is false.
        const bool ok = object_with_keys(v, {"game_id", "available", "characters", "kinds", "version"}, {"reason"}) &&
                        required_string(v, "game_id", a.game_id) && required_bool(v, "available", a.available) &&
                        array_of(v, "characters", a.characters, read_character) &&
                        array_of(v, "kinds", a.kinds, read_text_element) && required_string(v, "version", a.version) &&
                        optional_string(v, "reason", a.reason);
        return answer_or_none(ok, std::move(a));
    }
    if (name == "request_router_reply") {
        ReplyAnswer a;
        // tool_calls is required, so a reply without calls must send an empty array. One bad call
        // refuses the whole reply, its text included.
        const bool ok =
            object_with_keys(v, {"request_id", "exchange_id", "character", "text", "tool_calls"}, {"usage"}) &&
            required_string(v, "request_id", a.request_id) && required_string(v, "exchange_id", a.exchange_id) &&
            required_string(v, "character", a.character) && required_string(v, "text", a.text) &&
            array_of(v, "tool_calls", a.tool_calls, read_tool_call) && read_usage(v, a.usage);
        return answer_or_none(ok, std::move(a));
    }
    if (name == "request_router_speech") {
        SpeechAnswer a;
        const bool ok = object_with_keys(v, {"request_id", "audio", "mime_type"}, {"usage"}) &&
                        required_string(v, "request_id", a.request_id) && required_base64(v, "audio", a.audio) &&
                        required_string(v, "mime_type", a.mime_type) && read_usage(v, a.usage);
        return answer_or_none(ok, std::move(a));
    }
    if (name == "request_router_transcription") {
        TranscriptionAnswer a;
        // The language is optional in the request and in the answer, and read separately in each,
        // so one may have it without the other.
        const bool ok = object_with_keys(v, {"request_id", "text"}, {"language", "usage"}) &&
                        required_string(v, "request_id", a.request_id) && required_string(v, "text", a.text) &&
                        optional_string(v, "language", a.language) && read_usage(v, a.usage);
        return answer_or_none(ok, std::move(a));
    }
    if (name == "request_router_image") {
        ImageAnswer a;
        const bool ok = object_with_keys(v, {"request_id", "image", "mime_type"}, {"usage"}) &&
                        required_string(v, "request_id", a.request_id) && required_base64(v, "image", a.image) &&
                        required_string(v, "mime_type", a.mime_type) && read_usage(v, a.usage);
        return answer_or_none(ok, std::move(a));
    }
    if (name == "report_router_exchange") {
        ReportAnswer a;
        // Three required keys and no optional ones: this answer has no usage, and one that carries
        // it is refused.
        const bool ok = object_with_keys(v, {"report_id", "exchange_id", "status"}, {}) &&
                        required_string(v, "report_id", a.report_id) &&
                        required_string(v, "exchange_id", a.exchange_id) && required_string(v, "status", a.status);
        return answer_or_none(ok, std::move(a));
    }
    return std::nullopt;
}

// Writes the members read_answer accepts, with binary fields encoded again. The operation's name
// is not part of the object, so the caller has to keep track of it.
json::Value answer_to_response(const RouterAnswer& answer) {
    // std::visit needs an overload for each alternative of RouterAnswer, so an answer type added
    // to the variant without a writer here does not compile.
    struct Writer {
        json::Value operator()(const StatusAnswer& a) const {
            json::Array characters;
            characters.reserve(a.characters.size());
            // Characters keep the order they have in the answer. The array is built first and then
            // moved into the object, which avoids copying it a second time.
            for (const auto& c : a.characters)
                characters.push_back(in_order({{"id", text(c.id)},
                                               {"name", text(c.name)},
                                               {"has_voice", json::Value(c.has_voice)},
                                               {"client_tools", texts(c.client_tools)}}));
            ObjectBuilder object(6);
            object.add("game_id", text(a.game_id))
                .add("available", json::Value(a.available))
                .add("characters", json::Value(std::move(characters)))
                .add("kinds", texts(a.kinds))
                .add("version", text(a.version));
            add_optional(object, "reason", a.reason);
            return object.finish();
        }
        json::Value operator()(const ReplyAnswer& a) const {
            json::Array calls;
            calls.reserve(a.tool_calls.size());
            // args_json is held as raw bytes, so it must be encoded before it becomes a JSON
            // string. The bytes need not be valid text.
            for (const auto& c : a.tool_calls)
                calls.push_back(in_order({{"call_id", text(c.call_id)},
                                          {"name", text(c.name)},
                                          {"args_json", json::Value(encode_base64(c.args_json))},
                                          {"runs_on", text(c.runs_on)}}));
            ObjectBuilder object(6);
            object.add("request_id", text(a.request_id))
                .add("exchange_id", text(a.exchange_id))
                .add("character", text(a.character))
                .add("text", text(a.text))
                .add("tool_calls", json::Value(std::move(calls)));
            // Added only when the answer had a usage, so a missing one stays missing and does not
            // become five zeros.
            add_usage(object, a.usage);
            return object.finish();
        }
        json::Value operator()(const SpeechAnswer& a) const {
            ObjectBuilder object(4);
            object.add("request_id", text(a.request_id))
                .add("audio", json::Value(encode_base64(a.audio)))
                .add("mime_type", text(a.mime_type));
            add_usage(object, a.usage);
            return object.finish();
        }
        json::Value operator()(const TranscriptionAnswer& a) const {
            ObjectBuilder object(4);
            object.add("request_id", text(a.request_id)).add("text", text(a.text));
            // The two optional members are independent, so the object has between two and four
            // members.
            add_optional(object, "language", a.language);
            add_usage(object, a.usage);
            return object.finish();
        }
        json::Value operator()(const ImageAnswer& a) const {
            ObjectBuilder object(4);
            object.add("request_id", text(a.request_id))
                .add("image", json::Value(encode_base64(a.image)))
                .add("mime_type", text(a.mime_type));
            add_usage(object, a.usage);
            return object.finish();
        }
        json::Value operator()(const ReportAnswer& a) const {
            return ObjectBuilder(3)
                .add("report_id", text(a.report_id))
                .add("exchange_id", text(a.exchange_id))
                .add("status", text(a.status))
                .finish();
        }
    };
    // The visitor keeps no state; the variant's current alternative alone decides which overload
    // builds the object.
    return std::visit(Writer{}, answer);
}

}  // namespace vantor::router
