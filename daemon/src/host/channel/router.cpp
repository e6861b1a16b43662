/*
 * Turns one host request into a written protobuf answer, or into an outcome the caller has to
 * finish. handle_request splits off the event feed first, then enters the session gate and sends
 * POST to operation and GET to one of three bodies taken from the core. Two outcomes leave with
 * nothing written: an accepted event feed and an admitted capture_analytics, which
 * answer_analytics then decodes and admits afresh. Successful bodies go out through
 * SessionGate::deliver under a pass, while problems are written directly, so a caller without a
 * pass can still be told the session has ended.
 */
#include "host/channel/router.h"

#include <sodium.h>

#include <cstdio>
#include <string>

#include "host/answers.h"
#include "host/http/reader.h"

namespace vantor::host::channel {

namespace {

constexpr std::string_view kProtobuf = "application/protobuf";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Problems pass through here too, so they carry the same content type as successful answers.
platform::IoResult<void> write_answer(game::transport::CountingWriter& writer, std::uint16_t status,
                                      std::span<const std::uint8_t> body) {
    const std::string head = http::response_head(status, kProtobuf, body.size());
    return writer.write_all(bytes_of(head), body);
}

HostProblem closed_problem() { return HostProblem::make(503, "host_closed", "player session has ended"); }

void deliver_body(game::transport::CountingWriter& writer, const GatePass& pass, std::span<const std::uint8_t> body,
                  bool log_bootstrap) {
    const auto started = std::chrono::steady_clock::now();
    // Stays empty when deliver does not run the lambda, which is how the log tells "session_ended"
    // from a write that ran and failed.
    std::optional<platform::IoResult<void>> written;
    SessionGate::deliver(pass, [&] { written = write_answer(writer, 200, body); });
    if (!log_bootstrap) return;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    const std::string delivery = !written ? "session_ended" : *written ? "complete" : written->error().to_string();
    std::fprintf(stderr,
                 "[VantorHost] bootstrap_response status=200 declared=%zu written=%llu elapsed_ms=%lld delivery=%s\n",
                 body.size(), static_cast<unsigned long long>(writer.written()), static_cast<long long>(elapsed),
                 delivery.c_str());
}

std::optional<EventsQuery> event_feed(game::transport::CountingWriter& writer, const HostRequest& request, Core& core) {
    if (request.method != "GET") {
        respond_problem(writer, 405, "method_not_allowed", "GET is required");
        return std::nullopt;
    }
    // A missing or repeated Accept yields no value, which compares unequal and gets the same 406
    // as a wrong one. The match is exact, so added parameters are refused as well.
    if (header_value(request, "accept") != kProtobuf) {
        respond_problem(writer, 406, "invalid_content_type", "application/protobuf is required");
        return std::nullopt;
    }
    auto query = parse_events_route(request.path);
    if (!query) {
        respond_problem(writer, 400, "invalid_cursor", "one bounded after cursor is required");
        return std::nullopt;
    }
    // A feed that asks for neither adapter skips the core call.
    if (query->messaging || query->channels) {
        // The core's own problem is not the game's business here.
        const auto capabilities = core.capabilities();
        if (query->messaging && (!capabilities || !has_messaging_capability(*capabilities))) {
            respond_problem(writer, 403, "capability_unavailable", "messaging adapter unavailable");
            return std::nullopt;
        }
        if (query->channels && (!capabilities || !has_channels_capability(*capabilities))) {
            respond_problem(writer, 403, "capability_unavailable", "channels adapter unavailable");
            return std::nullopt;
        }
    }
    return query;
}

// The checks run in a fixed order: route, content type, body, idempotency key, admission. A
// request with both a bad body and no key is therefore answered with the decoding problem.
RouteOutcome operation(game::transport::CountingWriter& writer, const HostRequest& request, const SessionGate& gate,
                       Core& core) {
    const auto name = parse_operation_route(request.path);
    if (!name) {
        respond_problem(writer, 404, "not_found", "route not found");
        return {};
    }
    if (header_value(request, "content-type") != kProtobuf) {
        respond_problem(writer, 415, "invalid_content_type", "content type must be application/protobuf");
        return {};
    }
    auto decoded = core.decode_operation(*name, request.body);
    if (!decoded) {
        respond(writer, decoded.error());
        return {};
    }
    const auto key = header_value(request, "idempotency-key");
    if (!key || !http::is_bounded_token(*key)) {
        respond_problem(writer, 400, "invalid_idempotency_key", "a bounded idempotency key is required");
        return {};
    }
    // Must come before execute_operation, which takes the decoded request by move. The pass is
    // kept to the end so that the answer is delivered under the same admission the operation ran
    // with.
    const auto admission = core.admit_operation(gate, *name, *decoded);
    if (!admission) {
        respond(writer, closed_problem());
        return {};
    }
    // The pass taken above ends with this return and the decoded request is dropped, so the lane
    // starts again from the request itself.
    if (*name == "capture_analytics") return RouteOutcome{Handled::analytics_lane, std::nullopt};
    auto answer = core.execute_operation(*name, std::move(*decoded), *key);
    if (!answer) {
        respond(writer, answer.error());
        return {};
    }
    SessionGate::deliver(*admission, [&] { (void)write_answer(writer, answer->status, answer->body); });
    if (answer->secret) {
        // Growing to the capacity does not reallocate, and it brings the spare bytes inside the
        // vector so the wipe covers them: with size 40 and capacity 64, 64 bytes are zeroed. This
        // runs whether or not the answer was written.
        answer->body.resize(answer->body.capacity());
        sodium_memzero(answer->body.data(), answer->body.size());
        answer->body.clear();
    }
    return {};
}

}  // namespace

void respond(game::transport::CountingWriter& writer, const HostProblem& problem) {
    (void)write_answer(writer, problem.status, encode_host_problem(problem));
}

void respond_problem(game::transport::CountingWriter& writer, std::uint16_t status, std::string_view code,
                     std::string_view message) {
    respond(writer, HostProblem::make(status, code, message));
}

// Repeats the steps of operation because the outcome carries neither the decoded request nor a
// pass. The gate may have closed in between, so a request the router admitted can still end in 503
// here.
void answer_analytics(game::transport::CountingWriter& writer, const HostRequest& request, const SessionGate& gate,
                      Core& core) {
    auto decoded = core.decode_operation("capture_analytics", request.body);
    if (!decoded) {
        respond(writer, decoded.error());
        return;
    }
    const auto key = header_value(request, "idempotency-key");
    if (!key || !http::is_bounded_token(*key)) {
        respond_problem(writer, 400, "invalid_idempotency_key", "a bounded idempotency key is required");
        return;
    }
    const auto admission = core.admit_operation(gate, "capture_analytics");
    if (!admission) {
        respond(writer, closed_problem());
        return;
    }
    auto answer = core.capture_analytics(std::move(*decoded), *key);
    if (!answer) {
        respond(writer, answer.error());
        return;
    }
    SessionGate::deliver(*admission, [&] { (void)write_answer(writer, answer->status, answer->body); });
}

RouteOutcome handle_request(game::transport::CountingWriter& writer, const HostRequest& request,
                            const SessionGate& gate, Core& core) {
    const std::string_view path = request.path;
    // The query is cut off for this comparison alone, so a malformed events query still reaches
    // event_feed and gets its 400. The routes below compare the whole path, which makes
    // "/v1/status?x=1" a 404.
    const auto path_part = path.substr(0, path.find('?'));
    if (path_part == "/v1/events") {
        auto query = event_feed(writer, request, core);
        if (!query) return {};
        return RouteOutcome{Handled::event_stream,
                            EventStreamAsk{std::move(query->after), query->messaging, query->channels}};
    }
    // Taken before the route is looked at, so a closed session gets 503 even for an unknown path.
    // For GET it is also the pass the body is delivered under.
    const auto pass = gate.enter();
    if (!pass) {
        respond(writer, closed_problem());
        return {};
    }
    if (request.method == "POST") return operation(writer, request, gate, core);
    if (request.method != "GET") {
        respond_problem(writer, 405, "method_not_allowed", "method not allowed");
        return {};
    }
    std::expected<std::vector<std::uint8_t>, HostProblem> body;
    if (path == "/v1/status") {
        body = core.status_body();
    } else if (path == "/v1/contract") {
        body = core.contract_body();
    } else if (path == "/v1/bootstrap") {
        auto capabilities = core.capabilities();
        if (!capabilities) {
            respond(writer, capabilities.error());
            return {};
        }
        body = core.bootstrap_body(*capabilities);
    } else {
        respond_problem(writer, 404, "not_found", "route not found");
        return {};
    }
    if (!body) {
        respond(writer, body.error());
        return {};
    }
    deliver_body(writer, *pass, *body, path == "/v1/bootstrap");
    return {};
}

}  // namespace vantor::host::channel
