#include "host/core/player_data.h"

#include <charconv>
#include <string>

#include "host/upstream_wire/upstream_wire.h"
#include "platform_protocol/bodies.h"
#include "platform_protocol/bodies.pb.h"
#include "platform_protocol/decoders.h"

namespace vantor::host::core {

namespace {

constexpr std::size_t kDataLimit = 65536;

HostProblem invalid_record() { return HostProblem::make(502, "upstream_invalid", "player data response was invalid"); }
HostProblem unreadable() { return HostProblem::make(502, "upstream_invalid", "upstream response was invalid"); }

// A signed 64-bit decimal written as it prints: no plus, no leading zero, no
// minus zero.
std::optional<std::int64_t> canonical_integer(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (std::to_string(value) != text) return std::nullopt;
    return value;
}

bool lower_hex64(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool check_record(const platform::v1::PlayerDataRecord& record) {
    const std::string& data = record.data_json();
    auto parsed = json::parse_content(data);
    if (!parsed) return false;
    json::Object form{{"exists", json::Value(record.exists())},
                      {"revision", json::Value(record.revision())},
                      {"data", std::move(*parsed)},
                      {"bytes", json::Value::from_u64(record.bytes())},
                      {"sha256", json::Value(record.sha256())},
                      {"updatedAt", json::Value(record.updated_at())}};
    json::Value value(std::move(form));
    const bool consistent = check_player_data_json(value);
    json::wipe_json_value(value);
    if (!consistent || data.size() != record.bytes() || data.size() > kDataLimit) return false;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    return sha256_hex(bytes) == record.sha256();
}

}  // namespace

bool check_player_data_json(const json::Value& record) {
    if (record.kind() != json::Kind::object || record.as_object().size() != 6) return false;
    const json::Value* exists = record.find("exists");
    const json::Value* revision = record.find("revision");
    const json::Value* data = record.find("data");
    const json::Value* bytes = record.find("bytes");
    const json::Value* sha256 = record.find("sha256");
    const json::Value* updated = record.find("updatedAt");
    if (exists == nullptr || exists->kind() != json::Kind::boolean) return false;
    if (revision == nullptr || revision->kind() != json::Kind::string) return false;
    const auto number = canonical_integer(revision->as_string());
    if (!number || data == nullptr || data->kind() != json::Kind::object) return false;
    const auto size = bytes != nullptr ? read_json_u64(*bytes) : std::nullopt;
    if (!size || *size < 2 || *size > kDataLimit) return false;
    if (sha256 == nullptr || sha256->kind() != json::Kind::string || !lower_hex64(sha256->as_string())) return false;
    if (updated == nullptr || updated->kind() != json::Kind::string) return false;
    const std::size_t updated_size = updated->as_string().size();
    if (exists->as_bool()) return *number >= 1 && updated_size >= 1 && updated_size <= 64;
    return *number == 0 && updated_size == 0 && data->as_object().empty();
}

Outcome player_data_read(HostState& host, const json::Value& request, const RawExecutor& read) {
    if (auto shape = check_request_shape(request, {}, {}); !shape) return std::unexpected(shape.error());
    if (!host.player_data_enabled || !host.binding().matchmaking)
        return std::unexpected(
            HostProblem::make(503, "capability_unavailable", "player data is unavailable for this Host"));
    if (auto open = host.check_open(); !open) return std::unexpected(std::move(open.error()));
    if (!read)
        return std::unexpected(retryable(503, "upstream_unavailable", "authenticated player service is unavailable"));
    model::UpstreamRequest call;
    call.method = "GET";
    call.path = "/v1/player-data";
    auto answer = read(std::move(call), kUpstreamDeadlineMs);
    struct Wipe {
        std::expected<RawAnswer, UpstreamFailure>& answer;
        ~Wipe() {
            if (answer) {
                answer->body.resize(answer->body.capacity());
                std::fill(answer->body.begin(), answer->body.end(), std::uint8_t{0});
            }
        }
    } wipe{answer};
    if (auto open = host.check_open(); !open) return std::unexpected(std::move(open.error()));
    if (!answer) {
        if (answer.error().kind == UpstreamFailure::Kind::invalid) return std::unexpected(unreadable());
        return std::unexpected(retryable(503, "upstream_unavailable", "authenticated player service is unavailable"));
    }
    const std::uint16_t status = answer->status;
    if (status < 200 || status > 299) {
        auto problem = upstream_wire::problem_to_json(answer->body);
        if (!problem) return std::unexpected(unreadable());
        auto mapped = map_upstream_outcome(UpstreamAnswer{status, std::move(*problem)});
        if (!mapped) return std::unexpected(std::move(mapped.error()));
        json::wipe_json_value(*mapped);
        return std::unexpected(invalid_record());
    }
    auto record = proto::decode_player_data_record(answer->body);
    if (!record) return std::unexpected(unreadable());
    if (status != 200 || !check_record(*record)) return std::unexpected(invalid_record());
    // Re-encoded from the fields it has: nothing the platform added passes.
    platform::v1::PlayerDataRecord out;
    out.set_exists(record->exists());
    out.set_revision(record->revision());
    out.set_data_json(record->data_json());
    out.set_bytes(record->bytes());
    out.set_sha256(record->sha256());
    out.set_updated_at(record->updated_at());
    return OperationAnswer(200, "application/protobuf", AnswerBodyKind::private_protobuf,
                           proto::encode_player_data_record(out));
}

}  // namespace vantor::host::core
