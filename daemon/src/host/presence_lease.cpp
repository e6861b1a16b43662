/*
 * Builds the requests of a presence lease and of leaving a matchmaking search, and turns each
 * answer into a state change and a small outcome number. Nothing here sends or waits. The caller
 * sends what a request function returned, then hands the answer, or none, to the matching outcome
 * function with the same state. That state carries the dialogue: flags left by one answer choose
 * the revision, generation or method of the next request.
 */
#include "host/presence_lease.h"

#include <algorithm>
#include <limits>

namespace vantor::host {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Stops at the top instead of wrapping to 0, which would put a new generation or revision below
// the earlier ones.
std::uint64_t plus_one(std::uint64_t value) { return value == kMax ? kMax : value + 1; }

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Null for a non-object body, a missing member and a non-string alike, so one test covers them.
// The pointer leads into the body and is of use only until the wipe.
const std::string* text_member(const json::Value& body, std::string_view key) {
    if (body.kind() != json::Kind::object) return nullptr;
    const json::Value* member = body.find(key);
    if (member == nullptr || member->kind() != json::Kind::string) return nullptr;
    return &member->as_string();
}

// Percent-encodes every byte outside the unreserved set, so an id cannot
// leave its path segment.
std::string path_component(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are read unsigned so that those above 0x7F index the hex table correctly; "a/b"
    // becomes "a%2Fb".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Declared first in the outcome functions, so the body is wiped on every return path, after the
// last read of it.
struct Wipe {
    std::optional<UpstreamAnswer>& answer;
    ~Wipe() {
        if (answer) json::wipe_json_value(answer->body);
    }
};

}  // namespace

LeaseState LeaseState::make(std::uint64_t start) {
    LeaseState state;
    state.generation = start == 0 ? 1 : start;
    return state;
}

UpstreamRequest presence_lease_request(std::string_view method, std::uint64_t generation, std::uint64_t revision) {
    json::Object body{{"leaseGeneration", json::Value::from_u64(generation)},
                      {"revision", json::Value::from_u64(revision)}};
    return UpstreamRequest{std::string(method), "/v1/presence", json::Value(std::move(body)), std::nullopt};
}

UpstreamRequest lease_renew_request(LeaseState& state) {
    // From a fresh state this sends revision 1, and 1 again while no answer settles it; after a
    // success the next call sends 2.
    if (!state.pending) {
        state.revision_counter = plus_one(state.revision_counter);
        state.pending = true;
        state.pending_revision = state.revision_counter;
    }
    return presence_lease_request("PUT", state.generation, state.pending_revision);
}

UpstreamRequest lease_release_request(const LeaseState& state, std::uint64_t floor) {
    return presence_lease_request("DELETE", std::max(floor, plus_one(state.generation)), 1);
}

std::uint8_t lease_answer_outcome(LeaseState& state, std::optional<UpstreamAnswer> answer, std::uint64_t floor) {
    Wipe wipe{answer};
    // `pending` stays set, so the retry repeats the same revision.
    if (!answer) return 1;
    const std::uint16_t status = answer->status;
    if (is_success(status)) {
        state.pending = false;
        state.conflicted = false;
        return 2;
    }
    if (status == 409) {
        // Read before the flag is set below: of two conflicts in a row the first gives 0 and the
        // second 1, which keeps renewals from looping without a wait.
        const std::uint8_t outcome = state.conflicted ? 1 : 0;
        std::uint64_t candidate = 1;
        if (answer->body.kind() == json::Kind::object) {
            if (const json::Value* error = answer->body.find("error");
                error != nullptr && error->kind() == json::Kind::object) {
                const json::Value* current = error->find("currentLeaseGeneration");
                if (current != nullptr && current->kind() == json::Kind::number &&
                    current->as_number().cls == json::NumberClass::unsigned_integer) {
                    candidate = plus_one(current->as_number().u);
                }
            }
        }
        // With generation 5, floor 3 and a reported 9 this gives max(6, 3, 10) = 10. The revision
        // count restarts under the new generation, so the next renewal sends 1.
        state.generation = std::max({plus_one(state.generation), floor, candidate});
        state.revision_counter = 0;
        state.pending = false;
        state.conflicted = true;
        return outcome;
    }
    // Tested before the 4xx range, which would otherwise count a request time-out as settled.
    if (status == 408) return 1;
    // `pending` is not cleared here, so the next renewal carries the same revision.
    if (status >= 400 && status <= 499) return 2;
    return 1;
}

std::optional<LeftSearch> LeftSearch::make(std::string_view ticket_id, std::string_view cancel_key) {
    if (ticket_id.empty() || cancel_key.empty()) return std::nullopt;
    return LeftSearch{std::string(ticket_id), std::string(cancel_key), false};
}

UpstreamRequest left_search_request(const LeftSearch& state) {
    // Only the id is encoded; the colon of ":cancel" is added afterwards and stays literal.
    const std::string path = "/v1/matchmaking/tickets/" + path_component(state.ticket_id);
    if (!state.cancel_sent) return UpstreamRequest{"GET", path, std::nullopt, std::nullopt};
    return UpstreamRequest{"POST", path + ":cancel", std::nullopt, state.cancel_key};
}

std::uint8_t left_search_outcome(LeftSearch& state, std::optional<UpstreamAnswer> answer) {
    Wipe wipe{answer};
    if (!answer) return 3;
    const std::uint16_t status = answer->status;
    if (status == 403 || status == 404) return 1;
    if (!is_success(status)) return 3;
    const std::string* status_text = text_member(answer->body, "status");
    if (state.cancel_sent) {
        if (status_text == nullptr) return 0;
        const std::string word = lower(*status_text);
        // The ticket is still alive after the cancel, so the next request goes back to reading it;
        // a later "searching" sets the cancel up again.
        if (word == "proposed" || word == "allocating" || word == "searching") {
            state.cancel_sent = false;
            return 3;
        }
        // "allocated" means a match came before the cancel took effect.
        return word == "allocated" ? 1 : 0;
    }
    const std::string* ticket = text_member(answer->body, "ticketId");
    // A final status counts only when the answer names this ticket; otherwise it is read again.
    const bool same = ticket != nullptr && *ticket == state.ticket_id;
    if (status_text == nullptr) return 3;
    const std::string word = lower(*status_text);
    if (word == "failed" || word == "expired" || word == "allocated" || word == "cancelled") return same ? 1 : 3;
    if (word == "searching") {
        if (!same) return 3;
        state.cancel_sent = true;
        return 2;
    }
    // "proposed", "allocating" and unknown words wait for another read without a cancel.
    return 3;
}

}  // namespace vantor::host
