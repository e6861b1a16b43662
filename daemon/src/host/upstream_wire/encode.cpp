// Request bodies: the route from the method and the path, then the JSON body
// field by field into the route's generated message.

#include <charconv>
#include <functional>
#include <string>
#include <string_view>

#include "host/analytics/event.h"
#include "host/router/router.h"
#include "host/upstream_wire/elements.h"
#include "host/upstream_wire/paths.h"
#include "host/upstream_wire/upstream_wire.h"
#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/encoders.h"
#include "platform_protocol/maps.h"
#include "platform_protocol/platform_calls.pb.h"
#include "platform_protocol/requests.pb.h"
#include "platform_protocol/wire.h"

namespace vantor::upstream_wire {
namespace {

namespace v1 = platform::v1;
namespace pb = google::protobuf;

using Encoded = WireResult<EncodedBody>;

// The bare unexpected value converts to any WireResult, so each row can return it directly in
// place of an encoded body.
std::unexpected<UpstreamWireError> invalid() { return std::unexpected(UpstreamWireError::invalid); }

// The message's bytes in a buffer of exactly their size. Each row wipes its
// message on the way out (proto::WipedOnExit): it holds copies of the game's payload.
EncodedBody finish(const pb::Message& message) { return EncodedBody::protobuf(proto::encode(message)); }

// Answers null for a body that is not an object, so the readers below refuse an array, a string or
// a number the same way they refuse an absent member, and rows need no kind check of their own.
const json::Value* member(const json::Value& object, std::string_view key) {
    return object.kind() == json::Kind::object ? object.find(key) : nullptr;
}

// Copies the string, because the body is const and stays with the caller. An absent member or one
// of another kind returns false and leaves `out` as it was; an empty string counts as present.
bool read_text(const json::Value& object, std::string_view key, std::string& out) {
    const auto* value = member(object, key);
    if (value == nullptr || value->kind() != json::Kind::string) return false;
    out = value->as_string();
    return true;
}

// Calls `set` only once the member has proved to be a string, so a failed read leaves the field
// unset. The local copy is moved into the setter rather than copied a second time.
template <typename Set>
bool text_into(const json::Value& object, std::string_view key, Set&& set) {
    std::string text;
    if (!read_text(object, key, text)) return false;
    set(std::move(text));
    return true;
}

// Accepts only numbers the parser classed as unsigned integers, so a negative one is refused here
// instead of wrapping to a huge value. On false, `out` keeps its old value.
bool read_integer(const json::Value& object, std::string_view key, std::uint64_t& out) {
    const auto* value = member(object, key);
    if (value == nullptr || value->kind() != json::Kind::number) return false;
    const auto& number = value->as_number();
    if (number.cls != json::NumberClass::unsigned_integer) return false;
    out = number.u;
    return true;
}

// Parses the number's text and ignores its class, so an integer such as 12 is accepted for a
// measure as well as 12.5.
bool read_double(const json::Value& object, std::string_view key, double& out) {
    const auto* value = member(object, key);
    if (value == nullptr || value->kind() != json::Kind::number) return false;
    const std::string& text = value->as_number().text;
    // JSON's grammar is a subset of from_chars' general format; a value out
    // of the double range is refused rather than rounded to infinity.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Both tests are needed: the error code catches a value like 1e999, and the end pointer proves
    // that the whole text was consumed.
    return ec == std::errc() && end == text.data() + text.size();
}

// Yields a bool, so rows can chain it with `||` and stop at the first bad member. The `message`
// argument is pasted directly before `.setter`, so an expression such as a dereference has to come
// in its own parentheses.
#define VANTOR_TEXT(object, key, message, setter) \
    text_into(object, key, [&](std::string t) { message.setter(std::move(t)); })

// The pattern of most rows: the guard is declared after the message, so it is destroyed first and
// wipes a message that still exists, after `finish` has made the bytes. A refusal halfway, say
// with "value" set but "expectedVersion" absent, is wiped by the same guard.
Encoded party_data(const json::Value& body) {
    v1::PartyDataWrite message;
    const proto::WipedOnExit guard(message);
    std::uint64_t version = 0;
    if (!VANTOR_TEXT(body, "value", message, set_value) || !read_integer(body, "expectedVersion", version))
        return invalid();
    message.set_expected_version(version);
    return finish(message);
}

// Serves both PUT and DELETE on a presence path, so a delete must also carry the generation and
// the revision in its body.
Encoded presence_lease(const json::Value& body) {
    v1::PresenceLeaseRequest message;
    const proto::WipedOnExit guard(message);
    std::uint64_t generation = 0, revision = 0;
    if (!read_integer(body, "leaseGeneration", generation) || !read_integer(body, "revision", revision))
        return invalid();
    message.set_lease_generation(generation);
    message.set_revision(revision);
    return finish(message);
}

Encoded read_sequence(const json::Value& body) {
    v1::ReadSequenceBody message;
    const proto::WipedOnExit guard(message);
    std::uint64_t sequence = 0;
    if (!read_integer(body, "sequence", sequence)) return invalid();
    message.set_sequence(sequence);
    return finish(message);
}

// One element of "results": every measure required, "method" optional.
bool read_probe_result(const json::Value& element, v1::QosProbeResult& out) {
    std::uint64_t samples = 0;
    double median = 0, jitter = 0, loss = 0;
    if (!VANTOR_TEXT(element, "region", out, set_region)) return false;
    // The field is a signed 32-bit integer, so the range is checked before the cast below:
    // 2147483647 passes and 2147483648 is refused.
    if (!read_integer(element, "samples", samples) || samples > 2147483647u) return false;
    if (!read_double(element, "medianRttMs", median) || !read_double(element, "jitterMs", jitter) ||
        !read_double(element, "loss", loss))
        return false;
    // Absent leaves the field unset, but a "method" of another kind, null included, refuses the
    // element.
    if (const auto* method = member(element, "method")) {
        if (method->kind() != json::Kind::string) return false;
        out.set_method(method->as_string());
    }
    out.set_samples(static_cast<std::int32_t>(samples));
    out.set_median_rtt_ms(median);
    out.set_jitter_ms(jitter);
    out.set_loss(loss);
    // Runs after the measures are set because it works on the filled message; JSON text such as
    // -0.0 parses to a negative zero.
    proto::clear_negative_zeros(out);
    return true;
}

// One bad element refuses the whole request. Elements are filled in place inside `message`, so a
// half-read one is covered by the guard too. An empty "results" array passes.
Encoded qos_results(const json::Value& body) {
    v1::QosResultsRequest message;
    const proto::WipedOnExit guard(message);
    const auto* results = member(body, "results");
    if (results == nullptr || results->kind() != json::Kind::array) return invalid();
    if (!VANTOR_TEXT(body, "challengeId", message, set_challenge_id)) return invalid();
    message.mutable_results()->Reserve(static_cast<int>(results->as_array().size()));
    for (const auto& element : results->as_array()) {
        if (!read_probe_result(element, *message.add_results())) {
            return invalid();
        }
    }
    return finish(message);
}

// Matches exactly {"kind": "account_party"}. The size test comes before the index, so an empty
// object is refused without touching members[0], and an additional member is refused rather than
// dropped.
bool is_account_party(const json::Value& source) {
    if (source.kind() != json::Kind::object) return false;
    const auto& members = source.as_object();
    return members.size() == 1 && members[0].key == "kind" && members[0].value.kind() == json::Kind::string &&
           members[0].value.as_string() == "account_party";
}

Encoded ticket_create(const json::Value& body) {
    v1::TicketCreateRequest message;
    const proto::WipedOnExit guard(message);
    if (!VANTOR_TEXT(body, "queue", message, set_queue)) return invalid();
    // "source" may be left out, but when present it must have the one accepted shape; the message
    // then gets the constant, not text from the body.
    if (const auto* source = member(body, "source")) {
        if (!is_account_party(*source)) return invalid();
        message.mutable_source()->set_kind("account_party");
    }
    // Unlike "source", this member is required. An empty array is accepted, while a single element
    // that is not a string refuses the request.
    const auto* regions = member(body, "regionPreferences");
    if (regions == nullptr || regions->kind() != json::Kind::array) return invalid();
    message.mutable_region_preferences()->Reserve(static_cast<int>(regions->as_array().size()));
    for (const auto& region : regions->as_array()) {
        if (region.kind() != json::Kind::string) {
            return invalid();
        }
        message.add_region_preferences(region.as_string());
    }
    return finish(message);
}

// Stricter than the other rows about extra members: {} and {"connectionGeneration": 7} pass, but
// {"connectionGeneration": 7, "x": 1} is refused by the size test.
Encoded world_join(const json::Value& body) {
    if (body.kind() != json::Kind::object) return invalid();
    v1::WorldJoinRequest message;
    const proto::WipedOnExit guard(message);
    const auto& members = body.as_object();
    // An empty object becomes a protobuf body of zero bytes, which is still a body and not the
    // `no_body` result a GET gets.
    if (members.empty()) return EncodedBody::protobuf({});
    std::uint64_t generation = 0;
    if (members.size() != 1 || !read_integer(body, "connectionGeneration", generation)) return invalid();
    message.set_connection_generation(generation);
    return finish(message);
}

Encoded proposal_decision(const json::Value& body) {
    v1::ProposalDecisionBody message;
    const proto::WipedOnExit guard(message);
    if (!VANTOR_TEXT(body, "proposalId", message, set_proposal_id)) return invalid();
    return finish(message);
}

Encoded leave(const json::Value& body) {
    v1::LeaveBody message;
    const proto::WipedOnExit guard(message);
    std::uint64_t generation = 0;
    if (!VANTOR_TEXT(body, "gameId", message, set_game_id) || !read_integer(body, "connectionGeneration", generation))
        return invalid();
    message.set_connection_generation(generation);
    return finish(message);
}

// Each event is built directly in the batch by the analytics module, and the first one it refuses
// refuses the batch, so a partial batch is never encoded.
Encoded analytics_batch(const json::Value& body) {
    v1::AnalyticsBatchRequest message;
    const proto::WipedOnExit guard(message);
    const auto* events = member(body, "events");
    if (events == nullptr || events->kind() != json::Kind::array) return invalid();
    if (!VANTOR_TEXT(body, "batchId", message, set_batch_id) || !VANTOR_TEXT(body, "sentAt", message, set_sent_at)) {
        return invalid();
    }
    message.mutable_events()->Reserve(static_cast<int>(events->as_array().size()));
    for (const auto& element : events->as_array()) {
        if (!host::analytics::build_event(element, *message.add_events())) {
            return invalid();
        }
    }
    return finish(message);
}

// The lines go through the shared reader declared in elements.h, which ignores members other than
// "offerId" and "quantity". A refused line refuses the whole checkout.
Encoded checkout_request(const json::Value& body) {
    v1::CheckoutRequest message;
    const proto::WipedOnExit guard(message);
    const auto* lines = member(body, "lines");
    if (lines == nullptr || lines->kind() != json::Kind::array) return invalid();
    if (!VANTOR_TEXT(body, "requestId", message, set_request_id)) return invalid();
    message.mutable_lines()->Reserve(static_cast<int>(lines->as_array().size()));
    for (const auto& element : lines->as_array()) {
        if (!read_checkout_line(element, *message.add_lines())) {
            return invalid();
        }
    }
    return finish(message);
}

Encoded sparks_create(const json::Value& body) {
    v1::SparksPurchaseCreate message;
    const proto::WipedOnExit guard(message);
    std::uint64_t minimum = 0;
    std::string surface;
    if (!VANTOR_TEXT(body, "requestId", message, set_request_id) || !read_integer(body, "minimumSparks", minimum) ||
        !read_text(body, "surface", surface)) {
        return invalid();
    }
    // The position in this list plus one is the enum number, so the order must follow the enum:
    // "desktop" at index 1 becomes 2. Zero is kept for a name that is not listed, which is refused
    // below.
    constexpr std::string_view kSurfaces[] = {"ios", "desktop", "web", "android"};
    int number = 0;
    for (int i = 0; i < 4; ++i)
        if (surface == kSurfaces[i]) number = i + 1;
    if (number == 0) {
        return invalid();
    }
    message.set_minimum_sparks(minimum);
    message.set_surface(static_cast<v1::SparksPurchaseSurface>(number));
    return finish(message);
}

Encoded sparks_approval(const json::Value& body) {
    v1::SparksPurchaseApproval message;
    const proto::WipedOnExit guard(message);
    std::uint64_t version = 0;
    std::string provider;
    if (!read_integer(body, "version", version) || !read_text(body, "provider", provider)) return invalid();
    // Same numbering as the surfaces: "apple" at index 1 becomes 2, and an unlisted provider
    // leaves 0. Reordering the list would send a different provider.
    constexpr std::string_view kProviders[] = {"stripe", "apple", "google_play"};
    int number = 0;
    for (int i = 0; i < 3; ++i)
        if (provider == kProviders[i]) number = i + 1;
    if (number == 0 || !VANTOR_TEXT(body, "packId", message, set_pack_id)) {
        return invalid();
    }
    message.set_version(version);
    message.set_provider(static_cast<v1::PaymentProvider>(number));
    return finish(message);
}

Encoded apple_transaction(const json::Value& body) {
    v1::SparksPurchaseAppleTransaction message;
    const proto::WipedOnExit guard(message);
    std::uint64_t version = 0;
    if (!read_integer(body, "version", version) ||
        !VANTOR_TEXT(body, "signedTransaction", message, set_signed_transaction)) {
        return invalid();
    }
    message.set_version(version);
    return finish(message);
}

// Shared by the acknowledge, accept and decline actions of both kinds of purchase request; which
// action is meant is told by the path alone.
Encoded version_only(const json::Value& body) {
    v1::VersionBody message;
    const proto::WipedOnExit guard(message);
    std::uint64_t version = 0;
    if (!read_integer(body, "version", version)) return invalid();
    message.set_version(version);
    return finish(message);
}

Encoded message_text(const json::Value& body) {
    v1::MessageTextBody message;
    const proto::WipedOnExit guard(message);
    if (!VANTOR_TEXT(body, "text", message, set_text)) return invalid();
    return finish(message);
}

Encoded channel_message(const json::Value& body) {
    v1::ChannelMessageBody message;
    const proto::WipedOnExit guard(message);
    // Only absence is tested here. A "session" that is not an object is refused by the reads
    // below, since `member` finds nothing in it.
    const auto* session = member(body, "session");
    if (session == nullptr) return invalid();
    std::uint64_t generation = 0;
    if (!VANTOR_TEXT(body, "text", message, set_text) ||
        !VANTOR_TEXT(*session, "sessionId", (*message.mutable_session()), set_session_id) ||
        !read_integer(*session, "generation", generation)) {
        return invalid();
    }
    message.mutable_session()->set_generation(generation);
    return finish(message);
}

#undef VANTOR_TEXT

bool ends_with(std::string_view path, std::string_view tail) { return path.ends_with(tail); }
bool contains(std::string_view path, std::string_view part) { return path.find(part) != std::string_view::npos; }

using Row = Encoded (*)(const json::Value&);

// The first matching row of the route table, or null for none. `reads_body`
// is false for the rows that send an empty message whatever came.
Row route(std::string_view method, std::string_view path, bool& reads_body) {
    // Set before any return, so that a null row normally means no match; only the ticket cancel
    // and reissue branch turns it off.
    reads_body = true;
    std::string_view suffix;
    if (method == "PUT") {
        if (is_party_data_path(path)) return party_data;
        if (is_presence_path(path)) return presence_lease;
        if (ends_with(path, "/read") && contains(path, "/conversations/")) return read_sequence;
        return nullptr;
    }
    // A DELETE on any other path has no row, so the caller refuses it.
    if (method == "DELETE") return is_presence_path(path) ? presence_lease : nullptr;
    if (method != "POST") return nullptr;
    if (ends_with(path, "/qos-results")) return qos_results;
    if (path == "/v1/matchmaking/tickets" || ends_with(path, "/tickets:matchmake")) return ticket_create;
    if (ends_with(path, ":join")) return world_join;
    // The ticket test matters because purchase requests also end in ":accept" or ":decline"; those
    // fall through to the economy rows and send a version instead of a proposal id.
    if (is_ticket_path(path) && (ends_with(path, ":accept") || ends_with(path, ":decline"))) return proposal_decision;
    if (is_ticket_path(path) && (ends_with(path, ":cancel") || ends_with(path, ":reissue"))) {
        // Null together with false means an empty message, not a missing route, so the caller has
        // to look at the flag before the pointer.
        reads_body = false;
        return nullptr;
    }
    if (ends_with(path, ":leave")) return leave;
    if (ends_with(path, "/analytics/events")) return analytics_batch;
    if (ends_with(path, "/economy/purchase-requests")) return checkout_request;
    if (ends_with(path, "/economy/sparks-purchase-requests")) return sparks_create;
    // An action on an existing request: for "/economy/sparks-purchase-requests/p1:approve" the
    // suffix is "/p1:approve". An unlisted action falls through to the tests below.
    if (suffix_after(path, "/economy/sparks-purchase-requests", suffix)) {
        if (suffix.ends_with(":approve")) return sparks_approval;
        if (suffix.ends_with(":apple-transaction")) return apple_transaction;
        if (suffix.ends_with(":ack") || suffix.ends_with(":decline")) return version_only;
    }
    // The marker's leading "/economy/" keeps the sparks paths out, because there "sparks-" stands
    // between it and "purchase-requests".
    if (suffix_after(path, "/economy/purchase-requests", suffix)) {
        if (suffix.ends_with(":ack") || suffix.ends_with(":accept") || suffix.ends_with(":decline"))
            return version_only;
    }
    // Both kinds of path end in "/messages", so the part before decides whether the body also
    // needs a session.
    if (ends_with(path, "/messages") && contains(path, "/conversations/")) return message_text;
    if (ends_with(path, "/messages") && contains(path, "/channels/")) return channel_message;
    return nullptr;
}

}  // namespace

WireResult<EncodedBody> encode_request_body(const model::UpstreamRequest& request) {
    // The router is asked first, and its answer is final unless it says `not_router`; only then
    // does the table above apply. An invalid router request is therefore not tried against the
    // table.
    auto claimed = router::encode_request_body(request);
    switch (claimed.outcome) {
    case router::EncodedRequest::Outcome::no_body: return EncodedBody::no_body();
    case router::EncodedRequest::Outcome::body: return EncodedBody::protobuf(std::move(claimed.bytes));
    case router::EncodedRequest::Outcome::invalid: return invalid();
    case router::EncodedRequest::Outcome::not_router: break;
    }
    const std::string_view method = request.method;
    if (method == "GET") {
        // A GET that carries a body is refused rather than having the body silently dropped.
        if (request.body) return invalid();
        return EncodedBody::no_body();
    }
    bool reads_body = true;
    Row row = route(method, request.path, reads_body);
    // Checked before the null row, since cancel and reissue return null too. Any body given is
    // ignored.
    if (!reads_body) return EncodedBody::protobuf({});
    // Past this point a row and a body are both required, so the dereference below has a value.
    if (row == nullptr || !request.body) return invalid();
    return row(*request.body);
}

}  // namespace vantor::upstream_wire
