#pragma once

// The AI character service's records: each operation's payload and answer in
// typed form, their strict readers from JSON and the answer's writer. Bytes
// travel in JSON as padded standard base64 and are held decoded here.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/value.h"

namespace vantor::router {

struct ToolResult {
    std::string call_id;
    std::string output_json;  // bytes
    bool operator==(const ToolResult&) const = default;
};

struct ReplyRequest {
    std::string request_id;
    std::string character;
    std::map<std::string, std::string> variables;
    std::vector<ToolResult> tool_results;
    std::string overrides_json;  // bytes
    std::optional<std::string> text;
    std::optional<std::string> conversation_id;
    std::optional<std::string> context;
    bool operator==(const ReplyRequest&) const = default;
};

struct SpeechRequest {
    std::string request_id;
    std::optional<std::string> text;
    std::optional<std::string> character;
    std::optional<std::string> exchange_id;
    bool operator==(const SpeechRequest&) const = default;
};

struct TranscriptionRequest {
    std::string request_id;
    std::string audio;  // bytes
    std::string mime_type;
    std::optional<std::string> language;
    bool operator==(const TranscriptionRequest&) const = default;
};

struct ImageRequest {
    std::string request_id;
    std::string prompt;
    std::string reference_image;  // bytes
    std::optional<std::string> size;
    std::optional<std::string> reference_mime_type;
    bool operator==(const ImageRequest&) const = default;
};

struct ReportRequest {
    std::string request_id;
    std::string exchange_id;
    std::string reason;
    std::optional<std::string> details;
    bool operator==(const ReportRequest&) const = default;
};

using RouterRequest = std::variant<ReplyRequest, SpeechRequest, TranscriptionRequest, ImageRequest, ReportRequest>;

struct Character {
    std::string id;
    std::string name;
    bool has_voice = false;
    std::vector<std::string> client_tools;
    bool operator==(const Character&) const = default;
};

struct ToolCall {
    std::string call_id;
    std::string name;
    std::string args_json;  // bytes
    std::string runs_on;
    bool operator==(const ToolCall&) const = default;
};

struct Usage {
    std::int64_t input_tokens = 0;
    std::int64_t output_tokens = 0;
    std::int64_t characters = 0;
    std::int64_t audio_ms = 0;
    std::int64_t images = 0;
    bool operator==(const Usage&) const = default;
};

struct StatusAnswer {
    std::string game_id;
    bool available = false;
    std::vector<Character> characters;
    std::vector<std::string> kinds;
    std::string version;
    std::optional<std::string> reason;
    bool operator==(const StatusAnswer&) const = default;
};

struct ReplyAnswer {
    std::string request_id;
    std::string exchange_id;
    std::string character;
    std::string text;
    std::vector<ToolCall> tool_calls;
    std::optional<Usage> usage;
    bool operator==(const ReplyAnswer&) const = default;
};

struct SpeechAnswer {
    std::string request_id;
    std::string audio;  // bytes
    std::string mime_type;
    std::optional<Usage> usage;
    bool operator==(const SpeechAnswer&) const = default;
};

struct TranscriptionAnswer {
    std::string request_id;
    std::string text;
    std::optional<std::string> language;
    std::optional<Usage> usage;
    bool operator==(const TranscriptionAnswer&) const = default;
};

struct ImageAnswer {
    std::string request_id;
    std::string image;  // bytes
    std::string mime_type;
    std::optional<Usage> usage;
    bool operator==(const ImageAnswer&) const = default;
};

struct ReportAnswer {
    std::string report_id;
    std::string exchange_id;
    std::string status;
    bool operator==(const ReportAnswer&) const = default;
};

using RouterAnswer =
    std::variant<StatusAnswer, ReplyAnswer, SpeechAnswer, TranscriptionAnswer, ImageAnswer, ReportAnswer>;

// The payload of one of the five POST operations, by the exact-object rule.
std::optional<RouterRequest> read_request(std::string_view name, const json::Value& value);
// The answer of any of the six operations.
std::optional<RouterAnswer> read_answer(std::string_view name, const json::Value& value);
// Reads back through `read_answer` as the same answer.
json::Value answer_to_response(const RouterAnswer& answer);

// The protocol-buffer encoded size of the record's message, from the field
// lengths alone.
std::uint64_t message_size(const RouterRequest& request);
std::uint64_t message_size(const RouterAnswer& answer);

// Padded standard base64; decoding refuses anything but the canonical text.
std::string encode_base64(std::string_view bytes);
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace vantor::router
