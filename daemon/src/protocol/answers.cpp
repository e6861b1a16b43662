#include "protocol/answers.h"

#include "json/writer.h"

namespace vantor::protocol {

std::string_view rejected_code_name(RejectedCode code) noexcept {
    switch (code) {
    case RejectedCode::incompatible_version: return "incompatible_version";
    case RejectedCode::invalid_request: return "invalid_request";
    case RejectedCode::catalog_unavailable: return "catalog_unavailable";
    }
    return "invalid_request";
}

namespace {
std::string head(std::string_view state) {
    std::string out = "{\"state\":";
    json::write_string(out, state);
    out += ",\"version\":";
    json::write_u64(out, kProtocolVersion);
    return out;
}
}  // namespace

Response ready_answer(std::string_view instance, std::uint32_t pid) {
    std::string body = head("ready");
    body += ",\"instance\":";
    json::write_string(body, instance);
    body += ",\"pid\":";
    json::write_u64(body, pid);
    body += ",\"host_interface_version\":";
    json::write_u64(body, kHostInterfaceVersion);
    body += '}';
    return Response{"ready", kProtocolVersion, std::move(body)};
}

Response stopping_answer(std::string_view instance) {
    std::string body = head("stopping");
    body += ",\"instance\":";
    json::write_string(body, instance);
    body += '}';
    return Response{"stopping", kProtocolVersion, std::move(body)};
}

Response rejected_answer(RejectedCode code) {
    std::string body = head("rejected");
    body += ",\"code\":";
    json::write_string(body, rejected_code_name(code));
    body += '}';
    return Response{"rejected", kProtocolVersion, std::move(body)};
}

Response problem_answer(std::string_view state, std::string_view problem) {
    std::string body = head(state);
    body += ",\"problem\":";
    json::write_string(body, problem);
    body += '}';
    return Response{std::string(state), kProtocolVersion, std::move(body)};
}

Response payload_answer(std::string_view state, std::string_view key, std::string_view payload_json) {
    std::string body = head(state);
    body += ',';
    json::write_string(body, key);
    body += ':';
    body += payload_json;
    body += '}';
    return Response{std::string(state), kProtocolVersion, std::move(body)};
}

}  // namespace vantor::protocol
