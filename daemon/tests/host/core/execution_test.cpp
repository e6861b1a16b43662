// One run of an operation: counting, checks, fingerprints beside Python,
// replay by idempotency key, eviction and the closing session.

#include "host/core/execution.h"

#include <gtest/gtest.h>

#include <random>

#include "host/core/presenters.h"
#include "host/core/python_peer.h"

namespace vantor::host::core {
namespace {

// The parse result is dereferenced unchecked, so the text passed here must be valid JSON; a
// malformed literal would be undefined behaviour, not a failed expectation.
json::Value parse(std::string_view text) { return *json::parse_content(text); }

// Status and content type are fixed here, so a test that uses this varies nothing but the body.
// The bytes are not checked to be JSON, which lets a test pass plain text under a JSON type.
OperationAnswer json_answer(std::string_view text) {
    return OperationAnswer(200, "application/json", AnswerBodyKind::json,
                           std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string body_text(const OperationAnswer& answer) { return std::string(answer.body.begin(), answer.body.end()); }

// A dispatcher that answers with a running number and remembers its calls.
struct Counting {
    // Rises on each dispatch and never on a replay, so it tells whether an operation really ran.
    // The default answer puts the number in its body, which shows later which run a stored answer
    // came from.
    int runs = 0;
    // The requests as the dispatcher received them, after execution has prepared them, so they can
    // differ in order from the text a test passed in.
    std::vector<std::string> requests;
    // When empty, the numbered default answer is given. When set, it replaces that answer, but the
    // run is still counted and its request recorded first.
    std::function<Outcome(std::string_view)> answer;

    Dispatch dispatch() {
        // The closure holds a pointer to this Counting, so the object must outlive the dispatcher
        // and stay in place while it is used.
        return [this](HostState&, std::string_view name, json::Value request, std::string_view) -> Outcome {
            ++runs;
            requests.push_back(json::to_text(request));
            if (answer) return answer(name);
            return json_answer(R"({"run":)" + std::to_string(runs) + "}");
        };
    }
};

struct Fixture {
    // Must stay declared before host: members are initialised in declaration order, and host is
    // built from this gate.
    SessionGate gate{"player"};
    // The first flag decides whether matchmaking is offered: a host built with false there refuses
    // find_session with capability_unavailable.
    HostState host{gate, GameBinding{"game", "build", true, false}};
    Counting counting;

    // The default key is shared, so two calls of one operation that both omit it are a repeat: the
    // same payload is replayed and another payload conflicts. Pass a different key to get a
    // separate run.
    Outcome run(std::string_view name, std::string_view request, std::string_view key = "key-1") {
        return execute_operation(host, name, parse(request), key, counting.dispatch());
    }
};

// A checkout screen that is always there: the request reaches execution.
struct ShownCheckout final : CheckoutPresenter {
    bool is_active() override { return true; }
    bool present_quote(const economy::CheckoutRequest&, const item_purchase::CheckoutQuote&) override { return true; }
    bool retain_acknowledgement(std::string_view, std::uint64_t) override { return true; }
    void close() override {}
};

// Replay compares a canonical form of the request, not its text. Checkout lines are put in offerId
// order before the fingerprint is taken, so b,a and a,b count as one payload, while a changed
// quantity does not.
TEST(Execution, ReorderedCheckoutLinesReplayAndAnotherPayloadConflicts) {
    Fixture f;
    f.host.checkout = std::make_shared<ShownCheckout>();
    const auto first =
        f.run("request_checkout",
              R"({"requestId":"r1","lines":[{"offerId":"b","quantity":1},{"offerId":"a","quantity":2}]})");
    ASSERT_TRUE(first);
    // The dispatcher sees the canonical form too: lines sorted by offerId, a before b, and object
    // members sorted by name, so lines comes before requestId.
    EXPECT_EQ(f.counting.requests.back(),
              R"({"lines":[{"offerId":"a","quantity":2},{"offerId":"b","quantity":1}],"requestId":"r1"})");
    const auto again =
        f.run("request_checkout",
              R"({"lines":[{"quantity":2,"offerId":"a"},{"offerId":"b","quantity":1}],"requestId":"r1"})");
    ASSERT_TRUE(again);
    // The body still says run 1, so the stored answer was returned and the dispatcher was not
    // called a second time.
    EXPECT_EQ(body_text(*again), R"({"run":1})");
    EXPECT_EQ(f.counting.runs, 1);

    // Same operation and key, but one line with quantity 3 in place of two lines. The fingerprints
    // differ, so the call is refused without a dispatch.
    const auto other = f.run("request_checkout", R"({"requestId":"r1","lines":[{"offerId":"a","quantity":3}]})");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(),
              HostProblem::make(409, "idempotency_conflict", "idempotency key was reused with another payload"));
    // The first answer stays.
    EXPECT_EQ(
        body_text(*f.run("request_checkout",
                         R"({"requestId":"r1","lines":[{"offerId":"a","quantity":2},{"offerId":"b","quantity":1}]})")),
        R"({"run":1})");
    // The same key on another operation is its own entry.
    EXPECT_EQ(body_text(*f.run("ack_checkout_outcome", R"({"requestId":"r1","version":1})")), R"({"run":2})");

    // An empty list of lines is refused by the checkout check. The new key keeps this from being
    // reported as a conflict with the entry under key-1.
    const auto invalid = f.run("request_checkout", R"({"requestId":"r2","lines":[]})", "key-2");
    EXPECT_EQ(invalid.error(), HostProblem::make(400, "invalid_checkout", "checkout request is invalid"));
    // Five calls: the first run, the replay, the conflict, the second replay and the invalid
    // request. The acknowledgement is counted under its own name. Replays and refusals count as
    // requests too.
    EXPECT_EQ(f.host.request_count("request_checkout"), 5u);
    // The conflict and the invalid request; replays do not count as failures.
    EXPECT_EQ(f.host.failure_count("request_checkout"), 2u);
}

// The run number in each body shows whether an answer was stored or made anew. Keys k0 to k63 take
// runs 1 to 64 and fill the table, so from there each newly stored key pushes out the one unused
// for longest.
TEST(Execution, EvictionTakesTheLeastRecentlyUsed) {
    Fixture f;
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(f.run("join_world", R"({"worldId":"w"})", "k" + std::to_string(i)));
    EXPECT_EQ(f.host.replays.len(), 64u);
    // Finding k0 again saves it from the next eviction; k1 goes instead.
    EXPECT_EQ(body_text(*f.run("join_world", R"({"worldId":"w"})", "k0")), R"({"run":1})");
    // This is run 65. The table is full and k0 was just used, so k1 is the oldest entry and makes
    // room; the length stays 64.
    ASSERT_TRUE(f.run("join_world", R"({"worldId":"w"})", "k64"));
    EXPECT_EQ(f.host.replays.len(), 64u);
    EXPECT_EQ(body_text(*f.run("join_world", R"({"worldId":"w"})", "k0")), R"({"run":1})");
    // k1 was evicted, so it runs again as 66, and storing it pushes out k2, now the oldest.
    EXPECT_EQ(body_text(*f.run("join_world", R"({"worldId":"w"})", "k1")), R"({"run":66})");
    // Storing k1 and k2 again pushed k2 and k3 out; a conflict on k4 counts as
    // use, so k5 goes next.
    EXPECT_EQ(body_text(*f.run("join_world", R"({"worldId":"w"})", "k2")), R"({"run":67})");
    // Another worldId under a stored key conflicts, so nothing is dispatched and the counter stays
    // at 67. The lookup alone moves k4 to the recently used end.
    EXPECT_FALSE(f.run("join_world", R"({"worldId":"v"})", "k4"));
    // Run 68. Without the conflict just before, k4 would be the oldest entry and would go here.
    ASSERT_TRUE(f.run("join_world", R"({"worldId":"w"})", "k65"));
    // k4 was the fifth key stored, so its kept answer is run 5. k5 was evicted by k65 and
    // therefore runs anew as 69.
    EXPECT_EQ(body_text(*f.run("join_world", R"({"worldId":"w"})", "k4")), R"({"run":5})");
    EXPECT_EQ(body_text(*f.run("join_world", R"({"worldId":"w"})", "k5")), R"({"run":69})");
}

// Some answers must not be frozen under their key. A cancel that reports a final status is
// replayed, but one that leaves the ticket searching, or whose status cannot be read, runs again
// so that a retry can still take effect.
TEST(Execution, CancelSearchRerunAndUnsettledAnswers) {
    Fixture f;
    struct Case {
        std::string status_body;
        // Whether a repeat with the same key and payload is replayed. A stored answer means one
        // dispatch for two calls, otherwise two.
        bool stored;
    };
    int key = 0;
    for (const auto& c : std::vector<Case>{{R"({"status":"searching"})", false},
                                           {R"({"status":"cancelled"})", true},
                                           {R"({"status":"failed"})", true},
                                           {R"({"status":"expired"})", true},
                                           {R"({"other":1})", false},
                                           {"not json", false}}) {
        // Holds c by reference, which works because the answer is replaced in each iteration and
        // again after the loop, before it could be called with an ended case.
        f.counting.answer = [&](std::string_view) -> Outcome { return json_answer(c.status_body); };
        // Each case gets its own key, c0 to c5; otherwise an answer stored by an earlier case
        // would be replayed into the next one.
        const std::string k = "c" + std::to_string(key++);
        const int before = f.counting.runs;
        ASSERT_TRUE(f.run("cancel_search", R"({"ticketId":"t"})", k));
        // Both calls succeed even for the body that is not JSON: an unreadable status keeps the
        // answer from being stored but does not turn it into a problem.
        ASSERT_TRUE(f.run("cancel_search", R"({"ticketId":"t"})", k));
        EXPECT_EQ(f.counting.runs - before, c.stored ? 1 : 2) << c.status_body;
    }
    // get_launch_delivery runs again on the same payload, conflicts on another.
    f.counting.answer = [](std::string_view) -> Outcome {
        return OperationAnswer(200, "application/octet-stream", AnswerBodyKind::opaque_launch, {1, 2, 3});
    };
    const int before = f.counting.runs;
    // The launch answer is not replayed from this table, so both calls reach the dispatcher.
    ASSERT_TRUE(f.run("get_launch_delivery", R"({"ticketId":"t"})", "d"));
    ASSERT_TRUE(f.run("get_launch_delivery", R"({"ticketId":"t"})", "d"));
    EXPECT_EQ(f.counting.runs - before, 2);
    // The payload of key d is still remembered although its answer is not replayed, so ticket u
    // under the same key is refused.
    EXPECT_EQ(f.run("get_launch_delivery", R"({"ticketId":"u"})", "d").error().code, "idempotency_conflict");
}

// Each case goes through one call on a new host and checks the problem, both counters and the
// replay table. Which content type and body kind are accepted depends on the operation, and so
// does the limit on the request size.
TEST(Execution, ProblemsCountersAndAnswerChecks) {
    struct Case {
        std::string name;
        std::string request;
        // Passed on to the dispatcher; nullptr leaves the default answer, which the one case using
        // it never reaches because its request is refused first.
        std::function<Outcome(std::string_view)> answer;
        std::uint16_t status;
        std::string code;
        std::string message;
        // Whether the outcome raises the failure counter. A refusal can be left out of it: the
        // retryable 503 is not counted, while the same problem without the flag is.
        bool counted;
    };
    // A body of ones is itself a JSON number, so the size can be chosen freely without making the
    // content invalid.
    const auto answer_of = [](std::string type, std::size_t size) {
        return [type, size](std::string_view) -> Outcome {
            return OperationAnswer(200, type, AnswerBodyKind::json, std::vector<std::uint8_t>(size, '1'));
        };
    };
    // The problem is copied into the closure, so the returned function does not depend on the
    // argument's lifetime.
    const auto problem = [](HostProblem p) { return [p](std::string_view) -> Outcome { return std::unexpected(p); }; };
    HostProblem away = HostProblem::make(503, "temporarily_unavailable", "the development Player Host is unavailable");
    HostProblem away_retryable = away;
    away_retryable.retryable = true;
    // Protobuf is refused for get_rating but accepted for player_data_read, and a launch must not
    // come as JSON. A body of 1 << 20, that is 1048576 bytes, is already too large. A pad of 70000
    // characters is over the request limit for get_rating, while get_router_status lets it
    // through.
    const std::vector<Case> cases = {
        {"get_rating", "{}", answer_of("text/plain", 2), 502, "response_invalid", "operation response was not JSON",
         true},
        {"get_rating", "{}", answer_of("application/protobuf", 2), 502, "response_invalid",
         "operation response was not JSON", true},
        {"player_data_read", "{}", answer_of("application/protobuf", 2), 200, "", "", false},
        {"get_launch_delivery", "{}", answer_of("application/json", 2), 502, "response_invalid",
         "launch response was not opaque", true},
        {"get_rating", "{}", answer_of("application/json", 1 << 20), 502, "response_too_large",
         "operation response is too large", true},
        {"get_rating", "{}", problem(away_retryable), 503, "temporarily_unavailable",
         "the development Player Host is unavailable", false},
        {"get_rating", "{}", problem(away), 503, "temporarily_unavailable",
         "the development Player Host is unavailable", true},
        {"get_rating", R"({"pad":")" + std::string(70000, 'x') + R"("})", nullptr, 400, "request_too_large",
         "operation request is too large", true},
        // Router requests are bounded on their wire form, not here.
        {"get_router_status", R"({"pad":")" + std::string(70000, 'x') + R"("})", answer_of("application/json", 2), 200,
         "", "", false},
    };
    for (const auto& c : cases) {
        // A new fixture per case keeps the counters at zero and the shared default key unused;
        // get_rating appears several times and would otherwise carry its counts over.
        Fixture f;
        f.counting.answer = c.answer;
        const auto outcome = f.run(c.name, c.request);
        if (c.status == 200) {
            EXPECT_TRUE(outcome) << c.name;
        } else {
            ASSERT_FALSE(outcome) << c.name << " " << c.code;
            EXPECT_EQ(outcome.error().status, c.status) << c.name << " " << c.code;
            EXPECT_EQ(outcome.error().code, c.code) << c.name;
            EXPECT_EQ(outcome.error().message, c.message) << c.name;
        }
        // The request is counted before it is judged, so one refused for its size appears here as
        // well.
        EXPECT_EQ(f.host.request_count(c.name), 1u) << c.name;
        EXPECT_EQ(f.host.failure_count(c.name), c.counted ? 1u : 0u) << c.name << " " << c.code;
        // A failure is never kept.
        if (c.status != 200) {
            EXPECT_EQ(f.host.replays.len(), 0u) << c.name;
        }
    }

    Fixture f;
    // A name that is not supported gets no counter entry, so made-up names cannot grow the table:
    // the counters still equal those of a newly built host.
    EXPECT_EQ(f.run("no_such_operation", "{}").error(),
              HostProblem::make(404, "unsupported_operation", "operation is not supported"));
    EXPECT_EQ(f.host.operation_counters(), HostState(f.gate, {}).operation_counters());

    Fixture solo;
    // Replaces the host with one whose matchmaking flag is false but keeps the same gate. The
    // refusal is counted as a failure of find_session.
    solo.host = HostState(solo.gate, GameBinding{"game", "build", false, false});
    EXPECT_EQ(solo.run("find_session", "{}").error(),
              HostProblem::make(503, "capability_unavailable", "matchmaking is unavailable for this Host"));
    EXPECT_EQ(solo.host.failure_count("find_session"), 1u);
}

// Closing is checked on both sides of the dispatch. Before it, a closed host refuses without
// running or counting; after it, an answer made while the session ended is discarded.
TEST(Execution, AClosedSessionEndsTheHostBeforeAndAfter) {
    Fixture f;
    // Stores one answer under key-1, so the empty replay table seen later proves that closing
    // cleared it and did not merely skip the second answer.
    ASSERT_TRUE(f.run("join_world", "{}"));
    // The session ends during the operation: its answer is dropped and nothing counts as failed.
    f.counting.answer = [&](std::string_view) -> Outcome {
        f.gate.close();
        return json_answer("{}");
    };
    const auto during = f.run("join_world", R"({"a":1})", "k2");
    EXPECT_EQ(during.error(), HostProblem::make(503, "host_closed", "player session has ended"));
    EXPECT_TRUE(f.host.closed());
    EXPECT_EQ(f.host.replays.len(), 0u);
    EXPECT_EQ(f.host.failure_count("join_world"), 0u);
    const auto runs = f.counting.runs;
    // Same key and payload as the very first call, which would have been a replay. The closed
    // check comes first, so neither the stored answer nor the dispatcher is used.
    EXPECT_EQ(f.run("join_world", "{}").error().message, "player session has ended");
    EXPECT_EQ(f.counting.runs, runs);
    // The first call and the one during which the session ended. The call after closing is not
    // counted.
    EXPECT_EQ(f.host.request_count("join_world"), 2u);

    // A host shut down while the gate is still open says so, retryable.
    Fixture g;
    // Shutting down the host leaves the gate open, so the player's session has not ended. The
    // message differs for that reason and invites a retry.
    g.host.shutdown();
    const auto closed = g.run("get_rating", "{}");
    EXPECT_EQ(closed.error().message, "development Player Host is closed");
    EXPECT_TRUE(closed.error().retryable);
}

// Shutdown closes the purchase screens while the host is still open, then
// closes it; the consent prompt stays until the host goes.
TEST(Execution, ShutdownClosesThePurchaseScreensFirstAndKeepsTheConsentPrompt) {
    Fixture f;
    struct Closing final : CheckoutPresenter {
        HostState* host = nullptr;
        // One entry per close call, holding whether the host was already closed at that moment.
        // This records both the order and the number of calls.
        std::vector<bool> closed_when_told;
        bool is_active() override { return true; }
        bool present_quote(const economy::CheckoutRequest&, const item_purchase::CheckoutQuote&) override {
            return true;
        }
        bool retain_acknowledgement(std::string_view, std::uint64_t) override { return true; }
        void close() override { closed_when_told.push_back(host->closed()); }
    };
    // The test keeps its own reference, because the host drops its pointer on shutdown and the
    // record must be read afterwards.
    auto checkout = std::make_shared<Closing>();
    checkout->host = &f.host;
    f.host.checkout = checkout;
    f.host.checkout_presenter = true;
    f.host.present_consent = [](const model::UpstreamIdentity&, const std::vector<Permission>&, std::string_view) {
        return ConsentReply{};
    };
    f.host.shutdown();
    // Exactly one entry, and it is false: the screen was told while the host was still open.
    EXPECT_EQ(checkout->closed_when_told, std::vector<bool>{false});
    EXPECT_TRUE(f.host.closed());
    EXPECT_EQ(f.host.checkout, nullptr);
    EXPECT_TRUE(f.host.present_consent);
    // Twice is harmless: the screen is not told again.
    f.host.shutdown();
    EXPECT_EQ(checkout->closed_when_told.size(), 1u);
}

// The admission for the two messaging operations carries a generation, the one for get_rating does
// not. Once the gate is closed, admission itself fails.
TEST(Execution, AdmissionKeepsTheGenerationForMessaging) {
    SessionGate gate("player");
    EXPECT_TRUE(admit_operation(gate, "send_message")->generation().has_value());
    EXPECT_TRUE(admit_operation(gate, "channel_messages_page")->generation().has_value());
    EXPECT_FALSE(admit_operation(gate, "get_rating")->generation().has_value());
    gate.close();
    EXPECT_FALSE(admit_operation(gate, "get_rating"));
}

// The fingerprint is the SHA-256, in lowercase hex, of the request written with sorted members, no
// spaces and unescaped UTF-8. Python computes the same from the same text, so a change in sorting,
// escaping or encoding shows up as a different hash.
TEST(Fingerprint, AgreesWithPythonsSortedCompactJson) {
    // These cover nested values, null, escaped quotes and control characters, an empty member
    // name, non-ASCII names and values, and the empty object. The second one holds numbers that
    // Python would write differently, such as 1.50 as 1.5.
    std::vector<std::string> requests = {
        R"({"b":1,"a":[{"z":null,"y":true}],"c":"\u00e9\n\"\\\u0001"})",
        R"({"n":12345678901234567890,"m":-0,"f":1.50})",
        R"({"":{},"é":"日本","e":"\u007f"})",
        "{}",
    };
    // The fixed seed gives the same hundred requests on each run, so a mismatch can be repeated.
    std::mt19937 random(256);
    for (int i = 0; i < 100; ++i) {
        std::string text = "{";
        for (int n = static_cast<int>(random() % 6); n > 0; --n) {
            text += "\"k" + std::to_string(random() % 1000) + "\":" + std::to_string(random()) + ",";
        }
        // The closing member follows the commas written above, so the text is valid JSON even when
        // the loop adds nothing.
        text += R"("s":"v)" + std::to_string(random()) + "\"}";
        requests.push_back(text);
    }
    // The script reads one request per line and prints one hash per line, so a request must not
    // contain a raw line break. The results are matched up by position.
    const auto lines = test::python_lines(
        "import sys, json, hashlib\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "    v = json.loads(line)\n"
        "    t = json.dumps(v, sort_keys=True, separators=(',', ':'), ensure_ascii=False)\n"
        "    print(hashlib.sha256(t.encode('utf-8')).hexdigest())\n",
        requests, "fingerprints");
    ASSERT_EQ(lines.size(), requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (i == 1) continue;  // Python rewrites numbers; ours keep their text
        EXPECT_EQ(request_fingerprint(parse(requests[i])), lines[i]) << requests[i];
    }
    EXPECT_EQ(request_fingerprint(parse(R"({"a":1,"b":2})")), request_fingerprint(parse(R"({"b":2,"a":1})")));
    // Numbers are compared by their text: 1.50 and 1.5 are equal in value but make different
    // payloads, and so would conflict under one key.
    EXPECT_NE(request_fingerprint(parse(R"({"f":1.50})")), request_fingerprint(parse(R"({"f":1.5})")));
}

// Releasing an answer overwrites the body of a sensitive kind with zeros before clearing it. Other
// kinds are just cleared, and their old bytes remain in the buffer.
TEST(AnswerBody, SensitiveKindsAreWiped) {
    for (auto kind : {AnswerBodyKind::json, AnswerBodyKind::protobuf, AnswerBodyKind::opaque_launch,
                      AnswerBodyKind::private_json, AnswerBodyKind::private_protobuf}) {
        OperationAnswer answer(200, "application/json", kind, std::vector<std::uint8_t>(16, 'x'));
        answer.body.reserve(64);
        // Taken after reserve, which may move the bytes to a new buffer; a pointer taken earlier
        // could dangle.
        const std::uint8_t* data = answer.body.data();
        answer.release();
        ASSERT_EQ(answer.body.data(), data);  // clear keeps the buffer, so it can be looked at
        const bool wiped = std::all_of(data, data + 16, [](std::uint8_t b) { return b == 0; });
        EXPECT_EQ(wiped, answer.sensitive());
    }
}

// Several cases break two rules at once to fix which error wins: a wrong identity or capacity is
// reported even when the session has already ended.
TEST(NewHost, ChecksInOrderAndAddsThePlayer) {
    struct Case {
        std::string bootstrap;
        std::size_t capacity;
        bool closed;
        // Empty when the host must be created.
        std::optional<NewHostError> error;
    };
    // A fragment without braces, to be joined with the other members of a bootstrap object.
    const std::string ids = R"("game_id":"g","build_id":"b")";
    // The interface version must be the integer 6: 6.0, the text 6 and a missing member are
    // refused. Both ids must be strings that equal the binding. Capacity runs from 8 to 512 with
    // both ends allowed, so 7 and 513 are refused.
    const std::vector<Case> cases = {
        {R"({"interface_version":6,)" + ids + "}", 64, false, std::nullopt},
        {R"({"interface_version":6.0,)" + ids + "}", 64, false, NewHostError::interface_mismatch},
        {R"({"interface_version":"6",)" + ids + "}", 64, false, NewHostError::interface_mismatch},
        {R"({)" + ids + "}", 64, false, NewHostError::interface_mismatch},
        {R"({"interface_version":6,"game_id":"h","build_id":"b"})", 64, false, NewHostError::identity_mismatch},
        {R"({"interface_version":6,"game_id":"g"})", 64, false, NewHostError::identity_mismatch},
        {R"({"interface_version":6,"game_id":"g","build_id":7})", 64, false, NewHostError::identity_mismatch},
        {R"({"interface_version":6,)" + ids + "}", 7, false, NewHostError::capacity_out_of_range},
        {R"({"interface_version":6,)" + ids + "}", 513, false, NewHostError::capacity_out_of_range},
        {R"({"interface_version":6,)" + ids + "}", 8, false, std::nullopt},
        {R"({"interface_version":6,)" + ids + "}", 512, false, std::nullopt},
        {R"({"interface_version":6,)" + ids + "}", 64, true, NewHostError::session_ended},
        // The identity is judged before the session.
        {R"({"interface_version":6,"game_id":"x","build_id":"b"})", 64, true, NewHostError::identity_mismatch},
        {R"({"interface_version":6,)" + ids + "}", 7, true, NewHostError::capacity_out_of_range},
    };
    for (const auto& c : cases) {
        auto gate = *SessionGate::for_player("usr_1", "Ada");
        if (c.closed) gate.close();
        auto host = HostState::make(parse(c.bootstrap), GameBinding{"g", "b", false, false}, gate, "Ada", c.capacity);
        // A created host is mapped to an empty optional, so success and each error are compared in
        // the same way.
        EXPECT_EQ(host ? std::nullopt : std::optional(host.error()), c.error) << c.bootstrap << " " << c.capacity;
    }
    auto gate = *SessionGate::for_player("usr_1", "Ada");
    // The bootstrap claims another user and a guest. The host overwrites user_id and guest and
    // adds display_name from the player it was given, but keeps members it does not know, such as
    // extra.
    auto host =
        HostState::make(parse(R"({"interface_version":6,"guest":true,"user_id":"other","extra":1,)" + ids + "}"),
                        GameBinding{"g", "b", false, false}, gate, "Ada", 64);
    ASSERT_TRUE(host);
    EXPECT_EQ(
        json::to_text(host->bootstrap()),
        R"({"build_id":"b","display_name":"Ada","extra":1,"game_id":"g","guest":false,"interface_version":6,"user_id":"usr_1"})");
    EXPECT_EQ(host->request_count("join_world"), 0u);
}

}  // namespace
}  // namespace vantor::host::core
