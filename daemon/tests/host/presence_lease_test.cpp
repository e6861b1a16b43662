// The presence lease's and the left search's requests and the reading of
// their answers, answer by answer.

#include "host/presence_lease.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor::host {
namespace {

// The parse result is dereferenced unchecked, so the text passed in has to be well-formed JSON.
json::Value body(std::string_view text) { return *json::parse_tree(text); }

// Puts a request on one line, with the body and the key written only if they are set. Comparing
// the whole line therefore also proves that a request has no body or key when none is expected.
std::string text_of(const UpstreamRequest& request) {
    return request.method + " " + request.path + (request.body ? " " + json::to_text(*request.body) : "") +
           (request.idempotency_key ? " key=" + *request.idempotency_key : "");
}

// A renewal keeps its revision until an answer settles it, so a repeat after a lost answer is the
// same request again. Generation 0 is not used: make(0) starts at 1.
TEST(PresenceLease, RenewalsRepeatAnUnsettledRevisionAndASuccessMovesOn) {
    EXPECT_EQ(LeaseState::make(0).generation, 1u);
    LeaseState state = LeaseState::make(7);
    EXPECT_EQ(text_of(lease_renew_request(state)), R"(PUT /v1/presence {"leaseGeneration":7,"revision":1})");
    EXPECT_EQ(text_of(lease_renew_request(state)), R"(PUT /v1/presence {"leaseGeneration":7,"revision":1})");
    // The 204 is what moves the revision, here from 1 to 2, while generation 7 stays.
    EXPECT_EQ(lease_answer_outcome(state, UpstreamAnswer{204, nullptr}, 0), 2);
    EXPECT_EQ(text_of(lease_renew_request(state)), R"(PUT /v1/presence {"leaseGeneration":7,"revision":2})");
    // A release goes out one generation higher than the one held, 10 to 11, at revision 1. The 5
    // passed with it is lower and changes nothing.
    EXPECT_EQ(text_of(lease_release_request(LeaseState::make(10), 5)),
              R"(DELETE /v1/presence {"leaseGeneration":11,"revision":1})");
    // There is no higher generation than the largest 64-bit value, so the release keeps it and
    // does not wrap round to 0.
    LeaseState top = LeaseState::make(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(text_of(lease_release_request(top, 5)),
              R"(DELETE /v1/presence {"leaseGeneration":18446744073709551615,"revision":1})");
}

// Outcome 0 is a conflict met for the first time. Outcome 1 is no answer, a 408, 503, 302 or 101,
// or a repeated conflict. Outcome 2 is a 400 or 404, the same value a 204 gives.
TEST(PresenceLease, AnswersAreClassedAndConflictsRaiseTheGeneration) {
    struct Case {
        std::string name;
        std::optional<UpstreamAnswer> answer;
        // Lower bound for the generation chosen after a conflict. With 41 reported the next would
        // be 42, but a floor of 100 lifts it to 100.
        std::uint64_t floor;
        // Whether a conflict was met before. It turns the same 409 from outcome 0 into 1, yet the
        // generation still goes to 42.
        bool conflicted_before;
        std::uint8_t outcome;
        // A conflict takes the reported generation plus one, 41 to 42. If the member is missing, a
        // text or written as 41.0, it is not used and the held 7 goes to 8; the largest value
        // stays as it is.
        std::uint64_t generation;  // from 7
    } cases[] = {
        {"no answer", std::nullopt, 0, false, 1, 7},
        {"first conflict", UpstreamAnswer{409, body(R"({"error":{"currentLeaseGeneration":41}})")}, 0, false, 0, 42},
        {"second conflict", UpstreamAnswer{409, body(R"({"error":{"currentLeaseGeneration":41}})")}, 0, true, 1, 42},
        {"conflict under the floor", UpstreamAnswer{409, body(R"({"error":{"currentLeaseGeneration":41}})")}, 100,
         false, 0, 100},
        {"conflict without member", UpstreamAnswer{409, body(R"({"error":{}})")}, 0, false, 0, 8},
        {"conflict with a text", UpstreamAnswer{409, body(R"({"error":{"currentLeaseGeneration":"41"}})")}, 0, false, 0,
         8},
        {"conflict with a fraction", UpstreamAnswer{409, body(R"({"error":{"currentLeaseGeneration":41.0}})")}, 0,
         false, 0, 8},
        {"conflict at the top",
         UpstreamAnswer{409, body(R"({"error":{"currentLeaseGeneration":18446744073709551615}})")}, 0, false, 0,
         std::numeric_limits<std::uint64_t>::max()},
        {"time-out", UpstreamAnswer{408, nullptr}, 0, false, 1, 7},
        {"bad request", UpstreamAnswer{400, nullptr}, 0, false, 2, 7},
        {"not found", UpstreamAnswer{404, nullptr}, 0, false, 2, 7},
        {"server error", UpstreamAnswer{503, nullptr}, 0, false, 1, 7},
        {"redirect", UpstreamAnswer{302, nullptr}, 0, false, 1, 7},
        {"informational", UpstreamAnswer{101, nullptr}, 0, false, 1, 7},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LeaseState state = LeaseState::make(7);
        state.conflicted = c.conflicted_before;
        (void)lease_renew_request(state);
        EXPECT_EQ(lease_answer_outcome(state, std::move(c.answer), c.floor), c.outcome);
        EXPECT_EQ(state.generation, c.generation);
        if (c.generation != 7) {
            // A new generation starts its revisions again.
            EXPECT_TRUE(state.conflicted);
            EXPECT_EQ(text_of(lease_renew_request(state)),
                      "PUT /v1/presence {\"leaseGeneration\":" + std::to_string(c.generation) + ",\"revision\":1}");
        }
    }
}

// The search first reads its ticket and turns to a cancel once the ticket is seen to be its own
// and still searching, which is outcome 2. Outcome 3 leaves the matter unsettled; 0 and 1 end it,
// 0 being an accepted cancel.
TEST(LeftSearch, TheTicketIsReadThenCancelledWhileSearchingUntilItSettles) {
    EXPECT_FALSE(LeftSearch::make("", "key"));
    EXPECT_FALSE(LeftSearch::make("tkt_1", ""));
    auto made = LeftSearch::make("tkt_1", "key-1");
    ASSERT_TRUE(made);
    EXPECT_EQ(text_of(left_search_request(*made)), "GET /v1/matchmaking/tickets/tkt_1");

    struct Case {
        std::string name;
        // Picks both the next request and the way a 200 is read. Before the cancel the ticket id
        // must match, so tkt_2 gives 3 even when expired; after it an answer without id or status
        // counts as cancelled.
        bool cancel_sent;
        std::optional<UpstreamAnswer> answer;
        std::uint8_t outcome;
        // Searching sets the flag, whatever the case of its letters. Still searching after a
        // cancel clears it again, so the next request is a read.
        bool cancel_after;
    } cases[] = {
        {"no answer", false, std::nullopt, 3, false},
        {"gone", false, UpstreamAnswer{404, nullptr}, 1, false},
        {"forbidden", true, UpstreamAnswer{403, nullptr}, 1, true},
        {"server error", false, UpstreamAnswer{500, nullptr}, 3, false},
        {"ours searching", false, UpstreamAnswer{200, body(R"({"ticketId":"tkt_1","status":"SEARCHING"})")}, 2, true},
        {"another's searching", false, UpstreamAnswer{200, body(R"({"ticketId":"tkt_2","status":"searching"})")}, 3,
         false},
        {"ours expired", false, UpstreamAnswer{200, body(R"({"ticketId":"tkt_1","status":"expired"})")}, 1, false},
        {"another's expired", false, UpstreamAnswer{200, body(R"({"ticketId":"tkt_2","status":"expired"})")}, 3, false},
        {"no status", false, UpstreamAnswer{200, body(R"({"ticketId":"tkt_1"})")}, 3, false},
        {"status not a text", false, UpstreamAnswer{200, body(R"({"ticketId":"tkt_1","status":1})")}, 3, false},
        {"unknown status", false, UpstreamAnswer{200, body(R"({"ticketId":"tkt_1","status":"proposed"})")}, 3, false},
        {"cancelled", true, UpstreamAnswer{200, body(R"({"status":"cancelled"})")}, 0, true},
        {"allocated after cancel", true, UpstreamAnswer{200, body(R"({"status":"allocated"})")}, 1, true},
        {"still searching after cancel", true, UpstreamAnswer{200, body(R"({"status":"Searching"})")}, 3, false},
        {"no status after cancel", true, UpstreamAnswer{200, body(R"({})")}, 0, true},
        {"not an object after cancel", true, UpstreamAnswer{200, body("[1]")}, 0, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LeftSearch state = *made;
        state.cancel_sent = c.cancel_sent;
        EXPECT_EQ(left_search_outcome(state, std::move(c.answer)), c.outcome);
        EXPECT_EQ(state.cancel_sent, c.cancel_after);
    }
    LeftSearch cancelling = *made;
    cancelling.cancel_sent = true;
    // The key goes with the cancel; the read carries none.
    EXPECT_EQ(text_of(left_search_request(cancelling)), "POST /v1/matchmaking/tickets/tkt_1:cancel key=key-1");
    // An id cannot leave its path segment.
    EXPECT_EQ(text_of(left_search_request(*LeftSearch::make("a/b?c", "k"))), "GET /v1/matchmaking/tickets/a%2Fb%3Fc");
}

}  // namespace
}  // namespace vantor::host
