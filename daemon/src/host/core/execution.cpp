/*
 * Runs one operation of a game against its host's state and settles whether the answer is fresh,
 * replayed or refused. Control goes from execute_operation, which counts the call and checks the
 * session on both sides, through run_counted, which limits, fingerprints and looks up the request,
 * to the caller's dispatch, and back through the answer checks into the replay table. HostState
 * holds the gate, the counters and that table, so an ended session found on the way shuts the
 * whole host down. Replays rest on a request having one canonical text, because the table compares
 * fingerprints and not payloads.
 */
#include "host/core/execution.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <utility>

#include "economy/checkout.h"
#include "host/contract/table.h"
#include "host/core/presenters.h"
#include "host/core/purchases.h"

namespace vantor::host::core {

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The fingerprint of `request` whose compact text in its held order is
// `text`: a request in tree form is its own canonical text.
std::string fingerprint_of(const json::Value& request, std::string_view text) {
    if (json::is_tree(request)) return sha256_hex(bytes_of(text));
    // A copy is sorted, so the caller's request keeps its own order. {"b":1,"a":2} and
    // {"a":2,"b":1} both hash the text {"a":2,"b":1}, and a repeat with reordered keys is no
    // conflict.
    json::Value canonical = request;
    json::make_tree(canonical);
    return sha256_hex(bytes_of(json::to_text(canonical)));
}

constexpr std::array<std::string_view, 7> kMessagingOperations = {
    "friends_page",       "send_message",         "messages_page",       "conversations_page",
    "mark_messages_read", "get_game_permissions", "request_game_consent"};
// The same four names stand in dispatch.cpp; a name added in one place only would be admitted by
// one rule and routed by another.
constexpr std::array<std::string_view, 4> kChannelOperations = {"open_world_channel", "close_world_channel",
                                                                "send_channel_message", "channel_messages_page"};
constexpr std::array<std::string_view, 6> kRouterOperations = {"get_router_status",     "request_router_reply",
                                                               "request_router_speech", "request_router_transcription",
                                                               "request_router_image",  "report_router_exchange"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

HostProblem session_ended() { return HostProblem::make(503, "host_closed", "player session has ended"); }

// The counted-as-nothing answer of a host that is away for a moment.
bool uncounted(const HostProblem& problem) {
    // All four fields must match, so other 503 answers still count as failures. Rewording the
    // message where it is made would turn this answer into a counted one.
    return problem.status == 503 && problem.code == "temporarily_unavailable" &&
           problem.message == "the development Player Host is unavailable" && problem.retryable;
}

std::expected<void, HostProblem> check_answer(const contract::OperationContract& row, bool router,
                                              const OperationAnswer& answer) {
    // Router answers have no size limit here, just as router requests have none in run_counted.
    if (!router && answer.body.size() > row.max_response_bytes)
        return std::unexpected(HostProblem::make(502, "response_too_large", "operation response is too large"));
    if (row.encoding == contract::Encoding::opaque_secret) {
        if (answer.content_type != "application/octet-stream")
            return std::unexpected(HostProblem::make(502, "response_invalid", "launch response was not opaque"));
        return {};
    }
    // Types are compared as whole strings, so "application/json; charset=utf-8" is refused too.
    // Only these two operations may answer in protobuf.
    const bool protobuf_allowed = row.name == "player_data_read" || row.name == "owner_inventory_page";
    if (answer.content_type == "application/json" ||
        (protobuf_allowed && answer.content_type == "application/protobuf"))
        return {};
    return std::unexpected(HostProblem::make(502, "response_invalid", "operation response was not JSON"));
}

// The checkout request in its canonical form: request id and lines, the
// lines ordered by offer, so a reordered repeat fingerprints the same.
// Other members are dropped unread: they reach neither the fingerprint nor
// the platform.
std::expected<json::Value, HostProblem> canonical_checkout(json::Value request) {
    if (request.kind() == json::Kind::object) {
        json::Object kept;
        for (auto& member : request.as_object())
            if (member.key == "requestId" || member.key == "lines") kept.push_back(std::move(member));
        // The kept members have been moved out by now, so the wipe does not touch them.
        json::wipe_json_value(request);
        request = json::Value(std::move(kept));
    }
    auto read = economy::read_checkout_request(std::move(request));
    if (!read || !economy::CheckoutRequest::is_valid(*read))
        return std::unexpected(HostProblem::make(400, "invalid_checkout", "checkout request is invalid"));
    // Written back from the parsed form, so the size limit, the fingerprint and dispatch all see
    // the same canonical request.
    return economy::to_value(*read);
}

// Steps between counting and the answer: the outcome before the closing
// session check.
Outcome run_counted(HostState& host, const contract::OperationContract& row, json::Value request, std::string_view key,
                    const Dispatch& dispatch) {
    const std::string_view name = row.name;
    // execute_operation has already tested the gate; this also catches a host that was shut down
    // while its session lives on.
    if (auto open = host.check_open(); !open) return std::unexpected(open.error());
    if (!host.binding().matchmaking && row.contract == "vantor.matchmaking@1")
        return std::unexpected(
            HostProblem::make(503, "capability_unavailable", "matchmaking is unavailable for this Host"));
    if (name == "request_checkout") {
        // Nothing of the request is read while no purchase screen could show it.
        if (auto shown = checkout_presentable(host); !shown) return std::unexpected(shown.error());
        auto canonical = canonical_checkout(std::move(request));
        if (!canonical) return std::unexpected(canonical.error());
        request = std::move(*canonical);
    }
    const bool router = is_router_operation(name);
    const std::string text = json::to_text(request);
    // Measured on the compact text written here, after the checkout rewrite, so neither the game's
    // spacing nor dropped checkout members use up the limit.
    if (!router && text.size() > row.max_request_bytes)
        return std::unexpected(HostProblem::make(400, "request_too_large", "operation request is too large"));
    // Taken before the request is moved into dispatch, after which there is nothing left to hash.
    std::string fingerprint = fingerprint_of(request, text);
    const bool replays = contract::host_replays(row);
    if (replays) {
        auto begun = host.replays.begin(name, key, fingerprint);
        switch (begun.kind) {
        // The moved answer is the copy that begin returned; the table keeps its own for the next
        // repeat.
        case IdempotencyTable::Begin::replay: return std::move(*begun.answer);
        case IdempotencyTable::Begin::conflict:
            return std::unexpected(
                HostProblem::make(409, "idempotency_conflict", "idempotency key was reused with another payload"));
        // The stored entry has only shown that key and payload belong together; the answer itself
        // is produced again.
        case IdempotencyTable::Begin::rerun: return dispatch(host, name, std::move(request), key);
        case IdempotencyTable::Begin::absent: break;
        }
    }
    auto outcome = dispatch(host, name, std::move(request), key);
    // Failures leave before the table is written, so a repeat under the same key runs again
    // instead of receiving the old error.
    if (!outcome) return outcome;
    if (auto checked = check_answer(row, router, *outcome); !checked) return std::unexpected(checked.error());
    // Stored only after the answer checks, which is why a replay above can be returned without
    // repeating them.
    if (replays && replay_cacheable(name, *outcome)) host.replays.record(name, key, std::move(fingerprint), *outcome);
    return outcome;
}

}  // namespace

// explicit_bzero is needed because an optimiser may drop a plain memset on bytes that are not read
// again.
void wipe_bytes(std::vector<std::uint8_t>& bytes) {
    // The whole buffer, spare capacity included (growing to it never
    // moves the buffer).
    bytes.resize(bytes.capacity());
    // An empty vector may have no buffer at all.
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

// The buffer changes hands and is not copied, so no second copy of a sensitive body stays behind.
// The source ends up empty but keeps its body_kind.
OperationAnswer::OperationAnswer(OperationAnswer&& other) noexcept
    : status(other.status),
      content_type(std::move(other.content_type)),
      body_kind(other.body_kind),
      body(std::move(other.body)) {
    other.body.clear();
}

OperationAnswer& OperationAnswer::operator=(const OperationAnswer& other) {
    if (this == &other) return *this;
    // Must come before body_kind is overwritten, because release chooses between wiping and plain
    // clearing by the kind of the body still held. With the order reversed, a json answer
    // replacing an opaque_launch one would drop the old bytes unwiped.
    release();
    status = other.status;
    content_type = other.content_type;
    body_kind = other.body_kind;
    body = other.body;
    return *this;
}

OperationAnswer& OperationAnswer::operator=(OperationAnswer&& other) noexcept {
    // Without this test, release would empty the very body that is about to be moved.
    if (this == &other) return *this;
    release();
    status = other.status;
    content_type = std::move(other.content_type);
    body_kind = other.body_kind;
    body = std::move(other.body);
    other.body.clear();
    return *this;
}

// A new body kind that can carry a credential or private content has to be added here, or release
// will merely clear it.
bool OperationAnswer::sensitive() const {
    return body_kind == AnswerBodyKind::opaque_launch || body_kind == AnswerBodyKind::private_json ||
           body_kind == AnswerBodyKind::private_protobuf;
}

void OperationAnswer::release() {
    if (sensitive()) {
        wipe_bytes(body);
    } else {
        body.clear();
    }
}

std::list<IdempotencyTable::Entry>::iterator IdempotencyTable::locate(std::string_view operation,
                                                                      std::string_view key) {
    return std::ranges::find_if(entries_, [&](const Entry& e) { return e.operation == operation && e.key == key; });
}

IdempotencyTable::BeginOutcome IdempotencyTable::begin(std::string_view operation, std::string_view key,
                                                       std::string_view fingerprint) {
    const auto found = locate(operation, key);
    if (found == entries_.end()) return {};
    // Found, whatever the outcome, counts as recent use.
    entries_.splice(entries_.end(), entries_, found);
    // The splice relinks the list node without copying its answer, so the entry just found is now
    // the last one.
    const Entry& entry = entries_.back();
    // Tested before the launch-delivery case, so a key reused there with another payload is a
    // conflict and not a rerun.
    if (entry.fingerprint != fingerprint) return {Begin::conflict, std::nullopt};
    if (operation == "get_launch_delivery") return {Begin::rerun, std::nullopt};
    return {Begin::replay, entry.answer};
}

void IdempotencyTable::record(std::string_view operation, std::string_view key, std::string fingerprint,
                              OperationAnswer answer) {
    const auto found = locate(operation, key);
    if (found != entries_.end()) {
        found->fingerprint = std::move(fingerprint);
        // The move assignment releases the old answer first, which wipes it when it is sensitive.
        found->answer = std::move(answer);
    } else {
        // The views are copied into owned strings because the entry outlives the call. At a
        // capacity of 8, a ninth distinct operation and key pushes the front entry out.
        entries_.push_back(Entry{std::string(operation), std::string(key), std::move(fingerprint), std::move(answer)});
    }
    while (entries_.size() > capacity_) entries_.pop_front();
}

void IdempotencyTable::forget(std::initializer_list<std::string_view> operations) {
    std::erase_if(entries_,
                  [&](const Entry& e) { return std::ranges::find(operations, e.operation) != operations.end(); });
}

// Once an entry is gone, begin reports its key as absent, so a repeat runs anew. Stored answers of
// other operations, such as join_world, stay replayable.
void IdempotencyTable::forget_matchmaking_answers() {
    forget({"cancel_search", "reissue_launch", "accept_proposal", "decline_proposal", "get_launch_delivery"});
}

void IdempotencyTable::forget_launch_answers() { forget({"get_launch_delivery"}); }

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
    ReleaseVersion version;
    std::string_view core = text;
    // 0.7.4-rc1 gives 0, 7, 4 and is_release false. The suffix is not read any further, but it may
    // not be empty, so "0.7.4-" is refused.
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        if (dash + 1 == text.size()) return std::nullopt;
        core = text.substr(0, dash);
        version.is_release = false;
    }
    std::array<std::uint64_t*, 3> parts = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto dot = core.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        std::string_view part = i < 2 ? core.substr(0, dot) : core;
        if (i < 2) core.remove_prefix(dot + 1);
        // from_chars accepts no plus sign, so one is dropped here: "+1.2.3" reads as 1.2.3, while
        // "++1.2.3" fails the digit test.
        if (part.starts_with('+')) part.remove_prefix(1);
        if (part.empty() || !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), *parts[i]);
        // With digits only, what can still fail is the range: 18446744073709551615 fits in 64
        // bits, and one more is refused.
        if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    }
    return version;
}

HostState::HostState(SessionGate gate, GameBinding binding, std::size_t table_capacity)
    : replays(table_capacity), launch_deliveries(table_capacity), gate_(std::move(gate)), binding_(std::move(binding)) {
    // Each operation of the contract table starts at zero, so operation_counters also lists those
    // never called. No names are added later; counting only looks them up.
    for (const auto& row : contract::kOperationContracts) {
        request_counts_.emplace(row.name, 0);
        failure_counts_.emplace(row.name, 0);
    }
}

std::expected<HostState, NewHostError> HostState::make(json::Value bootstrap, GameBinding binding, SessionGate gate,
                                                       std::string_view display_name, std::size_t table_capacity) {
    const json::Value* version = bootstrap.kind() == json::Kind::object ? bootstrap.find("interface_version") : nullptr;
    // The number is compared as text, so 6.0 is a mismatch although it has the same value.
    if (version == nullptr || version->kind() != json::Kind::number || version->as_number().text != "6")
        return std::unexpected(NewHostError::interface_mismatch);
    const auto text_is = [&](std::string_view key, const std::string& expected) {
        const json::Value* value = bootstrap.find(key);
        return value != nullptr && value->kind() == json::Kind::string && value->as_string() == expected;
    };
    if (!text_is("game_id", binding.game_id) || !text_is("build_id", binding.build_id))
        return std::unexpected(NewHostError::identity_mismatch);
    if (table_capacity < 8 || table_capacity > 512) return std::unexpected(NewHostError::capacity_out_of_range);
    if (gate.is_closed()) return std::unexpected(NewHostError::session_ended);
    auto& members = bootstrap.as_object();
    // Whatever the bootstrap said about the player is dropped, so the identity comes from the gate
    // and the caller alone and no key stands twice.
    std::erase_if(members, [](const json::Member& m) {
        return m.key == "user_id" || m.key == "display_name" || m.key == "guest";
    });
    members.push_back({"user_id", json::Value(gate.owner())});
    members.push_back({"display_name", json::Value(std::string(display_name))});
    members.push_back({"guest", json::Value(false)});
    json::make_tree(bootstrap);
    // The gate is given away here, so its owner and closed state have to be read above.
    HostState host(std::move(gate), std::move(binding), table_capacity);
    host.bootstrap_ = std::move(bootstrap);
    return host;
}

std::expected<void, HostProblem> HostState::check_open() {
    // The gate goes before the closed flag because shutdown sets that flag too: in the other
    // order, an ended session would answer as retryable from the second call on.
    if (gate_.is_closed()) {
        shutdown();
        return std::unexpected(session_ended());
    }
    if (closed_) {
        HostProblem problem = HostProblem::make(503, "host_closed", "development Player Host is closed");
        problem.retryable = true;
        return std::unexpected(std::move(problem));
    }
    return {};
}

void HostState::shutdown() {
    // The purchase screens go first, so that no prompt outlives the host's
    // open state; the consent and party presenters stay until the host is
    // released, when every operation already answers that it is closed.
    if (auto presenter = std::exchange(checkout, nullptr)) presenter->close();
    // The exchange empties the member before close runs, so a second shutdown finds no presenter
    // to close again.
    if (auto presenter = std::exchange(sparks_purchase, nullptr)) presenter->close();
    closed_ = true;
    // Reset before the sync, which would otherwise run while the old ticket's state is still in
    // place.
    matchmaking = MatchmakingState{};
    sync_channel_admission();
    left_session.reset();
    launch_deliveries.clear();
    replays.clear();
}

std::uint64_t HostState::request_count(std::string_view name) const {
    const auto found = request_counts_.find(name);
    return found == request_counts_.end() ? 0 : found->second;
}

std::uint64_t HostState::failure_count(std::string_view name) const {
    const auto found = failure_counts_.find(name);
    return found == failure_counts_.end() ? 0 : found->second;
}

void HostState::count_request(std::string_view name) {
    // An unknown name is ignored rather than added, and the revision then stays where it was.
    if (const auto found = request_counts_.find(name); found != request_counts_.end()) {
        ++found->second;
        ++counts_revision_;
    }
}

void HostState::count_failure(std::string_view name) {
    if (const auto found = failure_counts_.find(name); found != failure_counts_.end()) {
        ++found->second;
        ++counts_revision_;
    }
}

json::Value HostState::operation_counters() const {
    json::Object operations;
    // The map iterates in byte order of the names, so the members are appended already sorted.
    for (const auto& [name, calls] : request_counts_) {
        operations.push_back({name, json::Value(json::Object{{"calls", json::Value::from_u64(calls)},
                                                             {"errors", json::Value::from_u64(failure_count(name))}})});
    }
    return json::Value(std::move(operations));
}

bool is_messaging_operation(std::string_view name) { return among(kMessagingOperations, name); }

bool is_router_operation(std::string_view name) { return among(kRouterOperations, name); }

std::optional<GatePass> admit_operation(const SessionGate& gate, std::string_view name) {
    // Without a channel adapter the world-channel operations enter as
    // messaging does: the pass goes stale with the generation.
    if (is_messaging_operation(name) || among(kChannelOperations, name)) return gate.enter_with_generation();
    return gate.enter();
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    // The algorithm is looked up once and each thread keeps its context:
    // the one-shot SHA256() looks it up on every call, which took longer
    // than hashing a request of a few hundred bytes.
    static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                                       EVP_MD_CTX_free);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    unsigned int length = 0;
    // Any failed step falls through to the one-shot call, which computes the same digest, so
    // fingerprints do not depend on the path taken.
    if (algorithm == nullptr || !context || EVP_DigestInit_ex2(context.get(), algorithm, nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        SHA256(bytes.data(), bytes.size(), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(2 * SHA256_DIGEST_LENGTH, '0');
    for (std::size_t i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        // The high half goes first and zeros are kept: 0xAF becomes "af" and 0x05 becomes "05",
        // which makes 64 digits for the 32 bytes.
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return out;
}

std::string request_fingerprint(const json::Value& request) { return fingerprint_of(request, json::to_text(request)); }

bool replay_cacheable(std::string_view name, const OperationAnswer& answer) {
    // A cancellation still under way must not be frozen into the table: {"status":"pending"} is
    // not stored, so a repeat under the same key asks again, while {"status":"cancelled"} is final
    // and replayed.
    if (name != "cancel_search") return true;
    const std::string_view text(reinterpret_cast<const char*>(answer.body.data()), answer.body.size());
    auto parsed = json::parse_tree(text);
    // A body that cannot be parsed, or has no text status, counts as unsettled and is not kept.
    if (!parsed) return false;
    const json::Value* status = parsed->kind() == json::Kind::object ? parsed->find("status") : nullptr;
    if (status == nullptr || status->kind() != json::Kind::string) return false;
    const std::string& settled = status->as_string();
    return settled == "failed" || settled == "expired" || settled == "cancelled";
}

Outcome execute_operation(HostState& host, std::string_view name, json::Value request, std::string_view idempotency_key,
                          const Dispatch& dispatch) {
    // Returns before the count, so a call on an ended session appears in no counter; neither does
    // an unknown name below.
    if (host.gate().is_closed()) {
        host.shutdown();
        return std::unexpected(session_ended());
    }
    const auto* row = contract::find(name);
    if (row == nullptr)
        return std::unexpected(HostProblem::make(404, "unsupported_operation", "operation is not supported"));
    host.count_request(row->name);
    host.sync_channel_admission();
    auto outcome = run_counted(host, *row, std::move(request), idempotency_key, dispatch);
    host.sync_channel_admission();
    // The session may have ended while dispatch ran. Even a finished answer is then discarded,
    // shutdown clears the table that may just have stored it, and the call stays counted without
    // an error.
    if (host.gate().is_closed()) {
        host.shutdown();
        return std::unexpected(session_ended());
    }
    // Replayed answers count as calls like fresh ones, and refusals from run_counted, such as an
    // idempotency conflict, count as errors.
    if (!outcome && !uncounted(outcome.error())) host.count_failure(row->name);
    return outcome;
}

}  // namespace vantor::host::core
