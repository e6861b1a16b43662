// The matchmaking family against a scripted platform: the ticket answers'
// bounds and fences, the state a host keeps, the requests each operation
// sends, the world join and reissue fences, the leave and its status, and
// the regional measurement's steps.

#include "host/core/matchmaking.h"

#include <gtest/gtest.h>

#include <deque>

#include "host/core/python_peer.h"

namespace vantor::host::core {
namespace {

// Text that is not JSON fails the current test but still yields a default value, so the test runs
// on; the failure message prints the text that would not parse.
json::Value parse(std::string_view text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

// Folds success and failure into one string, so a table needs a single expected column. A success
// is compared byte for byte, which makes the key order of the body part of every expectation; a
// failure reads as "code: message".
std::string text_of(const Outcome& outcome) {
    if (!outcome) return outcome.error().code + ": " + outcome.error().message;
    return std::string(outcome->body.begin(), outcome->body.end());
}

// One request as the platform saw it. An absent body and an absent idempotency key are both
// recorded as an empty string, so these fields cannot tell absent from empty.
struct Sent {
    std::string method, path, body, key;
    std::map<std::string, std::string> query, headers;
    std::uint32_t deadline = 0;
};

// A platform that answers from a queue and remembers what it was sent.
struct Platform {
    // Taken from the front, one per request, so a test must queue its answers in the order the
    // operation will ask for them.
    std::deque<std::expected<UpstreamAnswer, UpstreamFailure>> answers;
    std::vector<Sent> sent;

    void answer(std::string_view json, std::uint16_t status = 200) {
        answers.push_back(UpstreamAnswer{status, parse(json)});
    }
    // The returned function holds a pointer to this object, so the Platform must outlive it and
    // must not be moved or copied elsewhere while the function is in use.
    UpstreamExecutor executor() {
        return [this](model::UpstreamRequest request,
                      std::uint32_t deadline) -> std::expected<UpstreamAnswer, UpstreamFailure> {
            // Recorded before the queue is looked at, so a request that gets no answer still
            // counts in sent. Tests rely on this when they check that a refused operation sent
            // nothing.
            sent.push_back({request.method, request.path, request.body ? json::to_text(*request.body) : "",
                            request.idempotency_key.value_or(""), request.query, request.headers, deadline});
            // An empty queue plays a platform that cannot be reached: the caller gets a default
            // failure and no HTTP status.
            if (answers.empty()) return std::unexpected(UpstreamFailure{});
            auto next = std::move(answers.front());
            answers.pop_front();
            return next;
        };
    }
};

// A host bound to game-1 and build-1, wired to its own scripted platform. Tests that need a clean
// state make a new one per case, because the ticket, the grant and the search key all live in the
// host. Copying a Fixture would leave services.execute pointing at the platform of the first one.
struct Fixture {
    explicit Fixture(bool allow_zero = false) : host(gate, GameBinding{"game-1", "build-1", true, allow_zero}) {
        services.execute = platform.executor();
    }
    // Must stay declared before host: members are initialised in declaration order and the host's
    // constructor takes the gate.
    SessionGate gate{"player"};
    HostState host;
    Platform platform;
    MatchmakingServices services;

    // Runs one operation through the same entry point for every test. The key defaults to a fixed
    // one, for operations that change something; the tests pass nullopt for reads and for the
    // measurement.
    Outcome run(std::string_view name, std::string_view request, std::optional<std::string_view> key = "key-1") {
        return run_matchmaking_operation(host, name, parse(request), key, services);
    }
};

// Builds a ticket answer that matches the Fixture's game and Build and the queue "duo". The extra
// text is pasted in directly after the status, so it has to begin with a comma, as in
// ,"region":"us".
std::string ticket(std::string_view status, std::string_view extra = "", std::string_view id = "t-1") {
    return R"({"ticketId":")" + std::string(id) +
           R"(","gameId":"game-1","buildId":"build-1","queue":"duo","status":")" + std::string(status) + "\"" +
           std::string(extra) + "}";
}

// A complete allocation: generation 4, session s-1, join ticket jt-1, port 7777 and no grant
// revision. Other tests count on these values, either by replacing them in the text or by naming
// them in their expectations.
std::string allocated(std::string_view extra = "", std::string_view world = "w-1", std::string_view id = "t-1") {
    return ticket("allocated",
                  R"(,"endpoint":{"host":"h.example","port":7777},"joinTicket":"jt-1","sessionId":"s-1","worldId":")" +
                      std::string(world) + R"(","connectionGeneration":4)" + std::string(extra),
                  id);
}

// Each case sends one answer through find_session, so the fences of the search run before the
// reader's own checks. That is why a bare array is reported here as a changed scope and not as an
// invalid response.
TEST(TicketAnswer, ProjectionRulesAndBounds) {
    struct Case {
        const char* name;
        std::string answer;
        bool allow_zero;
        const char* expected;  // the projection, or "code: message"
    };
    // Both sides of each length limit: 4096 bytes of join ticket and 253 bytes of host pass, one
    // byte more is refused.
    const std::string long_ticket(4096, 'j'), longer_ticket(4097, 'j');
    const std::string long_host(253, 'h'), longer_host(254, 'h');
    // The edits take their offset from one allocated() text and apply it to another, which works
    // because both calls build the same string. The 24 replaced characters are the quoted field
    // name (22), the colon and the 4. Bad values are not all treated alike: a proposal version of
    // 2^53 fails the whole answer, while a wait of 2^32 or a malformed region is only left out.
    // Where generation zero is allowed, it is projected as 1.
    const std::vector<Case> cases = {
        {"upper-case status", ticket("SEARCHING", R"(,"estimatedWaitSeconds":12)"), false,
         R"({"estimatedWaitSeconds":12,"status":"searching","ticketId":"t-1"})"},
        {"status outside the seven", ticket("pending"), false, "upstream_invalid: matchmaking status was invalid"},
        {"not an object: fenced first", "[]", false, "ticket_fenced: matchmaking changed requested scope"},
        {"selectedRegion wins", ticket("allocating", R"(,"selectedRegion":"eu-west","region":"us-central")"), false,
         R"({"region":"eu-west","status":"allocating","ticketId":"t-1"})"},
        {"selectedRegion not a slug, no fallback", ticket("allocating", R"(,"selectedRegion":"EU West","region":"us")"),
         false, R"({"status":"allocating","ticketId":"t-1"})"},
        {"region alone", ticket("allocating", R"(,"region":"us")"), false,
         R"({"region":"us","status":"allocating","ticketId":"t-1"})"},
        {"error code wins", ticket("failed", R"(,"error":{"code":"queue_closed"},"reason":"other")"), false,
         R"({"reason":"queue_closed","status":"failed","ticketId":"t-1"})"},
        {"error without code", ticket("expired", R"(,"error":{"retryable":true},"reason":"other")"), false,
         R"({"reason":"other","status":"expired","ticketId":"t-1"})"},
        {"generation zero refused",
         allocated().replace(allocated().find("\"connectionGeneration\":4"), 24, "\"connectionGeneration\":0"), false,
         "generation_fenced: allocation generation zero is unsupported"},
        {"generation zero allowed",
         allocated().replace(allocated().find("\"connectionGeneration\":4"), 24, "\"connectionGeneration\":0"), true,
         R"({"allocation":{"buildId":"build-1","connectionGeneration":1,"sessionId":"s-1","worldId":"w-1"},"status":"allocated","ticketId":"t-1"})"},
        {"grant revision 0", allocated(R"(,"grantRevision":0)"), false, "upstream_invalid: grant revision was invalid"},
        {"match id empty", allocated(R"(,"matchId":"")"), false,
         R"({"allocation":{"buildId":"build-1","connectionGeneration":4,"sessionId":"s-1","worldId":"w-1"},"status":"allocated","ticketId":"t-1"})"},
        {"match id with a space", allocated(R"(,"matchId":"m 1")"), false, "upstream_invalid: match ID was invalid"},
        {"match id kept", allocated(R"(,"matchId":"m-1")"), false,
         R"({"allocation":{"buildId":"build-1","connectionGeneration":4,"matchId":"m-1","sessionId":"s-1","worldId":"w-1"},"status":"allocated","ticketId":"t-1"})"},
        {"another Build: fenced first", allocated().replace(allocated().find("build-1"), 7, "build-2"), false,
         "build_fenced: upstream changed Build"},
        {"no endpoint", ticket("allocated", R"(,"buildId":"build-1")"), false,
         "upstream_invalid: allocation endpoint was invalid"},
        {"port 0", allocated().replace(allocated().find("7777"), 4, "0"), false,
         "upstream_invalid: allocation port was invalid"},
        {"4096-byte join ticket", allocated().replace(allocated().find("jt-1"), 4, long_ticket), false, nullptr},
        {"4097-byte join ticket", allocated().replace(allocated().find("jt-1"), 4, longer_ticket), false,
         "upstream_invalid: join ticket was invalid"},
        {"253-byte host", allocated().replace(allocated().find("h.example"), 9, long_host), false, nullptr},
        {"254-byte host", allocated().replace(allocated().find("h.example"), 9, longer_host), false,
         "upstream_invalid: allocation host was invalid"},
        {"proposal version 0", ticket("proposed", R"(,"proposalId":"p-1","proposalVersion":0)"), false,
         "upstream_invalid: proposal version was invalid"},
        {"proposal version 2^53", ticket("proposed", R"(,"proposalId":"p-1","proposalVersion":9007199254740992)"),
         false, "upstream_invalid: proposal version was invalid"},
        {"proposal version 2^53-1, no deadline",
         ticket("proposed", R"(,"proposalId":"p-1","proposalVersion":9007199254740991,"acceptBy":null)"), false,
         R"({"proposalId":"p-1","proposalVersion":9007199254740991,"status":"proposed","ticketId":"t-1"})"},
        {"empty deadline left out", ticket("proposed", R"(,"proposalId":"p-1","proposalVersion":2,"acceptBy":"")"),
         false, R"({"proposalId":"p-1","proposalVersion":2,"status":"proposed","ticketId":"t-1"})"},
        {"unreadable deadline", ticket("proposed", R"(,"proposalId":"p-1","proposalVersion":2,"acceptBy":"soon")"),
         false, "upstream_invalid: proposal deadline was invalid"},
        {"wait of 2^32 dropped", ticket("searching", R"(,"estimatedWaitSeconds":4294967296)"), false,
         R"({"status":"searching","ticketId":"t-1"})"},
    };
    // A new host per case, since an accepted ticket would otherwise stay held and could affect how
    // the next answer is judged.
    for (const auto& c : cases) {
        Fixture f(c.allow_zero);
        f.platform.answer(c.answer);
        const auto out = f.run("find_session", R"({"queue":"duo","region_preferences":[],"timeout_seconds":30})");
        // A null expectation asks only for acceptance. The length cases use it because the
        // projection carries neither the host nor the join ticket, so its text would show nothing
        // about them.
        if (c.expected != nullptr)
            EXPECT_EQ(text_of(out), c.expected) << c.name;
        else
            EXPECT_TRUE(out) << c.name << ": " << text_of(out);
    }
}

TEST(TicketAnswer, TheReaderAloneAndTheJoinsBuildFence) {
    Fixture f;
    // Called directly, the reader gives its own message for a value that is not an object; through
    // find_session the same input is stopped earlier with another code.
    EXPECT_EQ(read_ticket_answer(f.host, parse("[]")).error().message, "matchmaking response was invalid");
    // A world join has no find fence in front: the allocation's own says it.
    f.platform.answer(allocated().replace(allocated().find("build-1"), 7, "build-2"));
    EXPECT_EQ(text_of(f.run("join_world", R"({"world_id":"w-1"})")), "build_fenced: platform selected another Build");
}

TEST(TicketAnswer, ProposalDeadlinesAreCutToMillisecondsAsPythonReadsThem) {
    // Covers six fraction digits, none, four digits with an offset, and one digit. The third shows
    // both rules at once: 05:04:05.9999+02:00 becomes 03:04:05.999Z, shifted to UTC and cut, not
    // rounded up to the next second.
    const std::vector<std::string> times = {"2030-01-02T03:04:05.123456Z", "2030-01-02T03:04:05Z",
                                            "2030-01-02T05:04:05.9999+02:00", "2030-01-02T03:04:05.1Z"};
    // Python works out the expected texts, so the test compares two implementations and not
    // hand-written values. The integer division by 1000 does the cutting: 123456 microseconds give
    // 123.
    const auto python = test::python_lines(
        "import sys, datetime\n"
        "for line in open(sys.argv[1]):\n"
        "    t = datetime.datetime.fromisoformat(line.strip().replace('Z', "
        "'+00:00')).astimezone(datetime.timezone.utc)\n"
        "    print(t.strftime('%Y-%m-%dT%H:%M:%S.') + '%03d' % (t.microsecond // 1000) + 'Z')\n",
        times, "accept_by");
    // Has to be an ASSERT: the loop indexes python by position, and a shorter output would be read
    // past its end.
    ASSERT_EQ(python.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        Fixture f;
        f.platform.answer(
            ticket("proposed", R"(,"proposalId":"p-1","proposalVersion":2,"acceptBy":")" + times[i] + "\""));
        const auto out = f.run("find_session", R"({"queue":"duo","region_preferences":[],"timeout_seconds":30})");
        // Searches for the whole quoted field with its closing quote, so leftover fraction digits
        // would not match.
        EXPECT_NE(text_of(out).find("\"acceptBy\":\"" + python[i] + "\""), std::string::npos) << text_of(out);
    }
}

TEST(FindSession, RequestChecksAndWhatIsSent) {
    struct Case {
        const char* request;
        bool accepted;
    };
    // The timeout is accepted from 10 to 600 inclusive and only as a whole number, so 9, 601 and
    // 30.5 fail. The other refusals are a queue name with a capital, nine regions, a repeated
    // region and a region that is not a string.
    for (const auto& c : std::vector<Case>{
             {R"({"queue":"duo","region_preferences":[],"timeout_seconds":10})", true},
             {R"({"queue":"duo","region_preferences":["eu","us"],"timeout_seconds":600})", true},
             {R"({"queue":"duo","region_preferences":[],"timeout_seconds":9})", false},
             {R"({"queue":"duo","region_preferences":[],"timeout_seconds":601})", false},
             {R"({"queue":"duo","region_preferences":[],"timeout_seconds":30.5})", false},
             {R"({"queue":"Ranked","region_preferences":[],"timeout_seconds":30})", false},
             {R"({"queue":"duo","region_preferences":["a","b","c","d","e","f","g","h","i"],"timeout_seconds":30})",
              false},
             {R"({"queue":"duo","region_preferences":["eu","eu"],"timeout_seconds":30})", false},
             {R"({"queue":"duo","region_preferences":["eu",1],"timeout_seconds":30})", false},
         }) {
        Fixture f;
        f.platform.answer(ticket("searching"));
        const auto out = f.run("find_session", c.request);
        EXPECT_EQ(out.has_value(), c.accepted) << c.request << " " << text_of(out);
        // A refused request must stop before the platform is asked. The answer queued above is
        // then left unused, and sent stays empty.
        if (!c.accepted) {
            EXPECT_EQ(text_of(out), "scope_mismatch: matchmaking request is outside this host");
            EXPECT_TRUE(f.platform.sent.empty());
            continue;
        }
        ASSERT_EQ(f.platform.sent.size(), 1u);
        EXPECT_EQ(f.platform.sent[0].path, "/v1/matchmaking/tickets");
        // The same body is expected for both accepted requests, including the one that lists eu
        // and us: regionPreferences goes out as an empty list, and the timeout is not sent at all.
        EXPECT_EQ(f.platform.sent[0].body, R"({"queue":"duo","regionPreferences":[]})");
        EXPECT_EQ(f.platform.sent[0].key, "key-1");
    }
    // A missing field is a different error from a field with a bad value: without timeout_seconds
    // the payload has the wrong shape, and the scope check is not what answers.
    Fixture f;
    EXPECT_EQ(text_of(f.run("find_session", R"({"queue":"duo","region_preferences":[]})")),
              "invalid_shape: operation payload is invalid");
    f.platform.answer(ticket("searching"));
    // The party variant takes the same request and differs in the body it sends, which gains a
    // source object.
    ASSERT_TRUE(f.run("find_party_session", R"({"queue":"duo","region_preferences":[],"timeout_seconds":30})"));
    EXPECT_EQ(f.platform.sent.back().body,
              R"({"queue":"duo","regionPreferences":[],"source":{"kind":"account_party"}})");
}

TEST(FindSession, FencesAndTheSearchKey) {
    Fixture f;
    const std::string_view find = R"({"queue":"duo","region_preferences":[],"timeout_seconds":30})";
    f.platform.answer(ticket("searching"));
    ASSERT_TRUE(f.run("find_session", find, "key-a"));
    // The platform answers the second search with the same ticket t-1. The host then keeps the key
    // of the search that first obtained it, so key-b does not replace key-a.
    f.platform.answer(ticket("searching"));
    ASSERT_TRUE(f.run("find_session", find, "key-b"));
    EXPECT_EQ(f.host.matchmaking.search_key.view(), "key-a");
    // Another queue in the answer: fenced, the old ticket stays.
    f.platform.answer(
        R"({"ticketId":"t-2","gameId":"game-1","buildId":"build-1","queue":"solo","status":"searching"})");
    EXPECT_EQ(text_of(f.run("find_session", find, "key-c")), "ticket_fenced: matchmaking changed requested scope");
    f.platform.answer(R"({"ticketId":"t-2","gameId":"game-1","buildId":"build-9","queue":"duo","status":"searching"})");
    EXPECT_EQ(text_of(f.run("find_session", find, "key-c")), "build_fenced: upstream changed Build");
    // Checked after both refusals: neither the answer with another queue nor the one with another
    // Build may touch the held ticket, although both named t-2.
    EXPECT_EQ(f.host.matchmaking.ticket_id, "t-1");
    // A valid answer with a new ticket ID replaces the ticket and the search key together, so the
    // pair always belongs to the same search.
    f.platform.answer(ticket("searching", "", "t-2"));
    ASSERT_TRUE(f.run("find_session", find, "key-d"));
    EXPECT_EQ(f.host.matchmaking.ticket_id, "t-2");
    EXPECT_EQ(f.host.matchmaking.search_key.view(), "key-d");
}

TEST(Tickets, ResolveAdoptCancelAndProposals) {
    Fixture f;
    // Adopted when the platform confirms it: asked twice.
    f.platform.answer(ticket("searching"));
    // The caller gets this second answer. The first one only confirms that t-1 belongs to this
    // game and Build, after which the read is made again for a ticket the host now holds.
    f.platform.answer(ticket("proposed", R"(,"proposalId":"p-1","proposalVersion":3)"));
    EXPECT_EQ(text_of(f.run("get_session", R"({"ticket_id":"t-1"})", std::nullopt)),
              R"({"proposalId":"p-1","proposalVersion":3,"status":"proposed","ticketId":"t-1"})");
    EXPECT_EQ(f.platform.sent.size(), 2u);
    EXPECT_EQ(f.host.matchmaking.ticket_id, "t-1");
    // An adopted ticket was not started by a search of this host, so there is no key to remember;
    // pending_search_ticket depends on this being empty.
    EXPECT_TRUE(f.host.matchmaking.search_key.view().empty());
    // Not the host's ticket, or not an identifier: nothing sent.
    EXPECT_EQ(text_of(f.run("get_session", R"({"ticket_id":"t 1"})", std::nullopt)),
              "ticket_not_found: ticket is outside this host");
    EXPECT_EQ(text_of(f.run("decline_proposal", R"({"ticket_id":"t-9","proposal_id":"p-1","proposal_version":3})")),
              "ticket_not_found: ticket is outside this host");
    // The type of the ticket ID is checked apart from its ownership: a number is an invalid
    // ticket, while a well-formed t-9 that the host does not hold is one not found.
    EXPECT_EQ(text_of(f.run("accept_proposal", R"({"ticket_id":7,"proposal_id":"p-1","proposal_version":3})")),
              "invalid_ticket: ticket is invalid");
    EXPECT_EQ(text_of(f.run("accept_proposal", R"({"ticket_id":"t-1","proposal_id":"p 1","proposal_version":3})")),
              "invalid_proposal: proposal is invalid");
    EXPECT_EQ(text_of(f.run("accept_proposal", R"({"ticket_id":"t-1","proposal_id":"p-1","proposal_version":0})")),
              "invalid_proposal: proposal version is invalid");
    // Still the two requests of the adoption, so every refusal above was decided locally.
    EXPECT_EQ(f.platform.sent.size(), 2u);
    // The proposal version goes as an entity tag.
    f.platform.answer(ticket("allocating"));
    ASSERT_TRUE(f.run("accept_proposal", R"({"ticket_id":"t-1","proposal_id":"p-1","proposal_version":3})"));
    EXPECT_EQ(f.platform.sent.back().path, "/v1/matchmaking/tickets/t-1:accept");
    // Version 3 travels as the quoted text "3" in If-Match, quotes included, and the body holds
    // the proposal ID alone.
    EXPECT_EQ(f.platform.sent.back().headers, (std::map<std::string, std::string>{{"If-Match", "\"3\""}}));
    EXPECT_EQ(f.platform.sent.back().body, R"({"proposalId":"p-1"})");
    // An answer for another ticket.
    f.platform.answer(ticket("allocating", "", "t-2"));
    EXPECT_EQ(text_of(f.run("decline_proposal", R"({"ticket_id":"t-1","proposal_id":"p-1","proposal_version":4})")),
              "ticket_fenced: upstream changed ticket identity");
    // Cancel answered with null or {}.
    for (const char* empty : {"null", "{}"}) {
        f.platform.answer(empty);
        // With no ticket in the answer, the host builds the reply itself from the ticket it holds
        // and the status cancelled. The second pass cancels a ticket that is already cancelled and
        // gets the same reply.
        EXPECT_EQ(text_of(f.run("cancel_search", R"({"ticket_id":"t-1"})")),
                  R"({"status":"cancelled","ticketId":"t-1"})");
        EXPECT_EQ(f.host.matchmaking.status, "cancelled");
        EXPECT_EQ(f.platform.sent.back().body, "");
    }
}

TEST(Tickets, APendingSearchIsOneTheHostStartedAndHasNotSettled) {
    Fixture f;
    EXPECT_FALSE(pending_search_ticket(f.host));
    f.platform.answer(ticket("searching"));
    ASSERT_TRUE(f.run("find_session", R"({"queue":"duo","region_preferences":[],"timeout_seconds":30})", "key-s"));
    // While the search is open, the host can report both the ticket and the key it was started
    // with. Cancelling settles it, and the pair is no longer reported.
    EXPECT_EQ(pending_search_ticket(f.host), (SearchTicket{"t-1", "key-s"}));
    f.platform.answer("{}");
    ASSERT_TRUE(f.run("cancel_search", R"({"ticket_id":"t-1"})"));
    EXPECT_FALSE(pending_search_ticket(f.host));
    // An adopted ticket has no key of this host's search.
    Fixture adopted;
    adopted.platform.answer(ticket("searching"));
    // Two answers are needed because reading an unknown ticket asks the platform once to confirm
    // it and once more to read it.
    adopted.platform.answer(ticket("searching"));
    ASSERT_TRUE(adopted.run("get_session", R"({"ticket_id":"t-1"})", std::nullopt));
    EXPECT_FALSE(pending_search_ticket(adopted.host));
    f.host.shutdown();
    EXPECT_FALSE(pending_search_ticket(f.host));
}

// A ticket of another game is reported as not found, while one of another Build gets the Build
// fence. A single queued answer per call is enough, since the refusal comes from the confirming
// read, and nothing is adopted.
TEST(Tickets, AdoptionRefusesAnotherGameOrBuild) {
    Fixture f;
    f.platform.answer(R"({"ticketId":"t-1","gameId":"game-2","buildId":"build-1","status":"searching"})");
    EXPECT_EQ(text_of(f.run("get_session", R"({"ticket_id":"t-1"})", std::nullopt)),
              "ticket_not_found: ticket is outside this host");
    f.platform.answer(R"({"ticketId":"t-1","gameId":"game-1","buildId":"build-2","status":"searching"})");
    EXPECT_EQ(text_of(f.run("get_session", R"({"ticket_id":"t-1"})", std::nullopt)),
              "build_fenced: upstream changed Build");
    EXPECT_TRUE(f.host.matchmaking.ticket_id.empty());
}

TEST(WorldJoin, BodiesFencesAndState) {
    Fixture f;
    f.platform.answer(allocated());
    ASSERT_TRUE(f.run("join_world", R"({"world_id":"w-1"})"));
    // The game in the path comes from the host's binding; the request supplies only the world ID.
    EXPECT_EQ(f.platform.sent.back().path, "/v1/games/game-1/worlds/w-1:join");
    EXPECT_EQ(f.platform.sent.back().body, "{}");
    f.platform.answer(allocated());
    // The generation is optional in the request and goes into the body only when given. The answer
    // still carries generation 4 and is accepted, so the requested 7 is not required to come back.
    ASSERT_TRUE(f.run("join_world", R"({"world_id":"w-1","connection_generation":7})"));
    EXPECT_EQ(f.platform.sent.back().body, R"({"connectionGeneration":7})");
    // An ID that begins with a hyphen and one that is not a string are refused alike; the next
    // check adds an ID of 161 characters.
    for (const char* bad : {R"({"world_id":"-w"})", R"({"world_id":7})"})
        EXPECT_EQ(text_of(f.run("join_world", bad)), "invalid_shape: World ID is required");
    EXPECT_EQ(text_of(f.run("join_world", R"({"world_id":")" + std::string(161, 'w') + "\"}")),
              "invalid_shape: World ID is required");
    EXPECT_EQ(text_of(f.run("join_world", R"({"world_id":"w-1","connection_generation":0})")),
              "invalid_shape: exact connection generation is required");
    // Only the two accepted joins were sent; the malformed requests were all turned away first.
    EXPECT_EQ(f.platform.sent.size(), 2u);
    // Another world: the previous state stays.
    f.platform.answer(allocated("", "w-2", "t-3"));
    EXPECT_EQ(text_of(f.run("join_world", R"({"world_id":"w-1"})")),
              "upstream_invalid: World join changed target identity");
    // The refused answer carried t-3 and w-2, so this shows that the ticket and the grant are not
    // written before the target has been checked.
    EXPECT_EQ(f.host.matchmaking.ticket_id, "t-1");
    EXPECT_EQ(f.host.matchmaking.grant->world_id, "w-1");
}

// Every case first joins w-1 to hold a grant of generation 4, revision 2, port 7777 and join
// ticket jt-1, then has the platform answer a reissue. The order that matters is generation first,
// then revision.
TEST(Reissue, FencesAgainstTheHeldGrant) {
    struct Case {
        const char* name;
        std::string answer;
        const char* expected;  // null: accepted
    };
    // Builds the reissue answer from the values under test. By default only the join ticket
    // differs from the held grant, as jt-2, so that a case fails for the one thing it changes.
    const auto with = [](std::string_view generation, std::string_view revision, std::string_view port = "7777",
                         std::string_view join = "jt-2") {
        return ticket("allocated", R"(,"endpoint":{"host":"h.example","port":)" + std::string(port) +
                                       R"(},"joinTicket":")" + std::string(join) +
                                       R"(","sessionId":"s-1","worldId":"w-1","connectionGeneration":)" +
                                       std::string(generation) + R"(,"grantRevision":)" + std::string(revision));
    };
    // Within generation 4 the revision must be exactly one more than the held 2: 3 passes and 4 is
    // refused. A newer generation starts its own count, so generation 5 with revision 1 passes. An
    // older generation is refused however high its revision, here 9.
    for (const auto& c : std::vector<Case>{
             {"older generation", with("3", "9"), "generation_fenced: reissue regressed generation"},
             {"newer generation", with("5", "1"), nullptr},
             {"next revision", with("4", "3"), nullptr},
             {"revision skipped", with("4", "4"), "generation_fenced: reissue did not advance grant revision"},
             {"another port", with("4", "3", "7778"), "generation_fenced: reissue changed allocation scope"},
             {"same join ticket", with("4", "3", "7777", "jt-1"), "generation_fenced: reissue did not replace grant"},
             {"no allocation", ticket("searching"), "launch_not_allocated: launch cannot be reissued"},
         }) {
        Fixture f;
        f.platform.answer(allocated(R"(,"grantRevision":2)"));
        ASSERT_TRUE(f.run("join_world", R"({"world_id":"w-1"})"));
        f.platform.answer(c.answer);
        const auto out = f.run("reissue_launch", R"({"ticket_id":"t-1"})", "key-r");
        if (c.expected != nullptr) {
            EXPECT_EQ(text_of(out), c.expected) << c.name;
            // A refused reissue must leave the old grant in place, so the host still has jt-1; an
            // accepted one swaps in jt-2.
            EXPECT_EQ(f.host.matchmaking.grant->join_ticket.view(), "jt-1") << c.name;
        } else {
            EXPECT_TRUE(out) << c.name << ": " << text_of(out);
            EXPECT_EQ(f.host.matchmaking.grant->join_ticket.view(), "jt-2") << c.name;
        }
        EXPECT_EQ(f.platform.sent.back().path, "/v1/matchmaking/tickets/t-1:reissue");
    }
    Fixture bare;
    // The ticket is set by hand so that the host holds a ticket but no grant. With nothing to
    // compare against, the reissue is accepted even though the answer has no revision.
    bare.host.matchmaking.ticket_id = "t-1";
    bare.platform.answer(allocated());
    EXPECT_TRUE(bare.run("reissue_launch", R"({"ticket_id":"t-1"})"));
}

TEST(Leave, ReceiptsStatusAndTheHeldSession) {
    // Names the same session and generation as allocated(), so an accepted receipt concerns the
    // session the host holds.
    const std::string receipt =
        R"({"operationId":"op-1","sessionId":"s-1","connectionGeneration":4,"acceptedAt":"2030-01-01T00:00:00Z"})";
    struct Case {
        const char* name;
        const char* operation;
        std::string request;
        std::string answer;
        const char* expected;
    };
    // The completion time may equal the acceptance time but not come before it, so one second
    // earlier is refused. The proof is matched with its exact case. While no completion time is
    // given, an empty proof counts as none and is left out of the reply, whereas world_retired
    // contradicts the pending state and is refused.
    const std::vector<Case> cases = {
        {"empty id", "leave_session", R"({"session_id":"","connection_generation":4})", receipt,
         "invalid_shape: exact Session ID is required"},
        {"id with a space", "leave_session", R"({"session_id":"s 1","connection_generation":4})", receipt,
         "invalid_shape: exact Session ID is required"},
        {"161-byte id", "leave_session",
         R"({"session_id":")" + std::string(161, 's') + R"(","connection_generation":4})", receipt,
         "invalid_shape: exact Session ID is required"},
        {"generation 0", "leave_session", R"({"session_id":"s-1","connection_generation":0})", receipt,
         "invalid_shape: exact connection generation is required"},
        {"another generation", "leave_session", R"({"session_id":"s-1","connection_generation":5})", receipt,
         "upstream_invalid: leave response changed Session ownership"},
        {"accepted", "leave_session", R"({"session_id":"s-1","connection_generation":4})", receipt,
         R"({"acceptedAt":"2030-01-01T00:00:00Z","connectionGeneration":4,"operationId":"op-1","sessionId":"s-1"})"},
        {"status without receipt", "get_leave_status", R"({"session_id":"s-1","connection_generation":4})",
         R"({"completedAt":"2030-01-01T00:00:00Z"})", "upstream_invalid: leave response changed Session ownership"},
        {"completed at acceptance", "get_leave_status", R"({"session_id":"s-1","connection_generation":4})",
         R"({"receipt":)" + receipt + R"(,"completedAt":"2030-01-01T00:00:00Z","proof":"never_participated"})",
         R"({"completedAt":"2030-01-01T00:00:00Z","proof":"never_participated","receipt":{"acceptedAt":"2030-01-01T00:00:00Z","connectionGeneration":4,"operationId":"op-1","sessionId":"s-1"}})"},
        {"capitalised proof", "get_leave_status", R"({"session_id":"s-1","connection_generation":4})",
         R"({"receipt":)" + receipt + R"(,"completedAt":"2030-01-01T00:00:00Z","proof":"Never_participated"})",
         "upstream_invalid: leave completion proof is missing"},
        {"completion before acceptance", "get_leave_status", R"({"session_id":"s-1","connection_generation":4})",
         R"({"receipt":)" + receipt + R"(,"completedAt":"2029-12-31T23:59:59Z","proof":"world_retired"})",
         "upstream_invalid: leave completion predates acceptance"},
        {"pending, empty proof", "get_leave_status", R"({"session_id":"s-1","connection_generation":4})",
         R"({"receipt":)" + receipt + R"(,"proof":""})",
         R"({"receipt":{"acceptedAt":"2030-01-01T00:00:00Z","connectionGeneration":4,"operationId":"op-1","sessionId":"s-1"}})"},
        {"pending, terminal proof", "get_leave_status", R"({"session_id":"s-1","connection_generation":4})",
         R"({"receipt":)" + receipt + R"(,"proof":"world_retired"})",
         "upstream_invalid: pending leave has terminal proof"},
    };
    for (const auto& c : cases) {
        Fixture f;
        // The join consumes this answer, and the leave or status call gets the one queued after
        // it. Requests that are refused for their shape never reach theirs.
        f.platform.answer(allocated());
        ASSERT_TRUE(f.run("join_world", R"({"world_id":"w-1"})"));
        f.platform.answer(c.answer);
        const bool post = std::string_view(c.operation) == "leave_session";
        const auto out = f.run(c.operation, c.request, post ? std::optional<std::string_view>("key-l") : std::nullopt);
        EXPECT_EQ(text_of(out), c.expected) << c.name;
        // In this table every accepted request is about the held session, so the mark is set
        // exactly when the call succeeds. That includes a status that is still pending, because
        // the receipt alone shows the leave was accepted.
        EXPECT_EQ(f.host.left_session.has_value(), out.has_value()) << c.name;
    }
    Fixture f;
    f.platform.answer(
        R"({"operationId":"op-1","sessionId":"a/b?c","connectionGeneration":4,"acceptedAt":"2030-01-01T00:00:00Z"})");
    ASSERT_TRUE(f.run("leave_session", R"({"session_id":"a/b?c","connection_generation":4})"));
    // The session ID is opaque text that may contain reserved characters. Each is escaped, / as
    // %2F and ? as %3F; otherwise the ID would add a path segment or begin a query.
    EXPECT_EQ(f.platform.sent.back().path, "/v1/sessions/a%2Fb%3Fc:leave");
    EXPECT_EQ(f.platform.sent.back().body, R"({"connectionGeneration":4,"gameId":"game-1"})");
    EXPECT_FALSE(f.host.left_session);  // not the held allocation's session
    f.platform.answer(R"({"receipt":)" + receipt + "}");
    ASSERT_TRUE(f.run("get_leave_status", R"({"session_id":"s-1","connection_generation":4})", std::nullopt));
    EXPECT_EQ(f.platform.sent.back().method, "GET");
    // A GET has no body to hold the scope, so the generation and the game go into the query, with
    // the generation as text.
    EXPECT_EQ(f.platform.sent.back().query,
              (std::map<std::string, std::string>{{"connectionGeneration", "4"}, {"gameId", "game-1"}}));
}

// ---- The regional measurement ----

struct Measured : Fixture {
    Measured() {
        host.prepare_enabled = true;
        services.run_probes =
            [this](const std::vector<qos::ProbeTarget>& targets, std::size_t samples,
                   std::uint32_t budget) -> std::expected<std::vector<qos::RegionResult>, qos::ProbeError> {
            probed_targets = targets;
            // The operation is expected to ask for five samples and a budget of 2000 on every
            // probe; a change to either fails each test that gets as far as probing.
            EXPECT_EQ(samples, 5u);
            EXPECT_EQ(budget, 2000u);
            if (!probes) return std::unexpected(qos::ProbeError::cancelled);
            return *probes;
        };
    }
    // Left empty, the probe fails as cancelled. Set, it returns these results whatever targets it
    // was given, which lets a test name a region the catalog does not have.
    std::optional<std::vector<qos::RegionResult>> probes;
    std::vector<qos::ProbeTarget> probed_targets;
};

// Three regions, of which eu and us have a UDP beacon and ap only a WebSocket one, so a probe is
// expected to get two targets.
const char* kCatalog =
    R"({"queue":"duo","buildId":"build-1","challenge":{"id":"ch-1","expiresAt":"2030-01-01T00:00:00Z"},)"
    R"("regions":[{"name":"eu","udpBeacon":"127.0.0.1:9000"},{"name":"us","udpBeacon":"127.0.0.1:9001"},{"name":"ap","wssBeacon":"wss://ap.example/v1/qos"}]})";

// Shorthand for probe results: each number is one sample's round trip, and 0 stands for a lost
// sample.
std::vector<qos::RegionResult> samples_of(
    std::initializer_list<std::pair<const char*, std::vector<std::uint32_t>>> regions) {
    std::vector<qos::RegionResult> out;
    for (const auto& [name, rtts] : regions) {
        qos::RegionResult result{name, {}};
        for (auto rtt : rtts) result.samples.push_back(rtt == 0 ? qos::QosSample{0, 0} : qos::QosSample{1, rtt});
        out.push_back(result);
    }
    return out;
}

TEST(Measurement, StepsAndTheirProblems) {
    {
        Measured f;
        f.platform.answer(kCatalog);
        // The round trips 10000, 30000 and 20000 have the middle value 20000, reported as a
        // medianRttMs of 20. All five samples of us are lost, so that region appears neither in
        // the results sent nor in measured_regions.
        f.probes = samples_of({{"eu", {10000, 30000, 20000}}, {"us", {0, 0, 0, 0, 0}}});
        // The time is long past and the profile is still accepted: the status decides, and
        // freshUntil is passed on without being compared with the clock.
        f.platform.answer(R"({"status":"fresh","freshUntil":"2020-01-01T00:00:00Z"})");
        EXPECT_EQ(text_of(f.run("prepare_matchmaking", R"({"queue":"duo"})", std::nullopt)),
                  R"({"fresh_until":"2020-01-01T00:00:00Z","measured_regions":["eu"],"queue":"duo"})");
        ASSERT_EQ(f.platform.sent.size(), 2u);
        EXPECT_EQ(f.platform.sent[0].path, "/v1/qos/regions");
        EXPECT_EQ(f.platform.sent[0].query, (std::map<std::string, std::string>{{"queue", "duo"}}));
        // The two requests have separate deadlines, 3000 for reading the catalog and 2000 for
        // sending the results.
        EXPECT_EQ(f.platform.sent[0].deadline, 3000u);
        EXPECT_EQ(f.platform.sent[1].path, "/v1/qos/results");
        EXPECT_EQ(f.platform.sent[1].deadline, 2000u);
        EXPECT_EQ(
            f.platform.sent[1].body,
            R"({"challengeId":"ch-1","results":[{"jitterMs":10,"loss":0,"medianRttMs":20,"region":"eu","samples":3}]})");
        EXPECT_EQ(f.probed_targets.size(), 2u);  // the WebSocket-only region is not probed
    }
    struct Case {
        const char* name;
        std::string catalog;
        std::optional<std::vector<qos::RegionResult>> probes;
        std::string profile;
        const char* expected;
        // Shows how far the operation got: 1 means it stopped after the catalog and sent no
        // results, 2 means the results went out and their acknowledgement was refused.
        std::size_t sent;
    };
    const std::string other_queue = std::string(kCatalog).replace(std::string(kCatalog).find("duo"), 3, "solo");
    const std::vector<Case> cases = {
        {"catalog for another queue", other_queue, std::nullopt, "",
         "qos_invalid_catalog: regional catalog does not match this Game and queue", 1},
        {"no UDP beacon",
         R"({"queue":"duo","buildId":"build-1","challenge":{"id":"ch-1","expiresAt":"2030-01-01T00:00:00Z"},"regions":[{"name":"ap","wssBeacon":"wss://ap.example/v1/qos"}]})",
         std::nullopt, "", "qos_unavailable: regional catalog has no supported probe targets", 1},
        {"probe made no measurement", kCatalog, std::nullopt, "",
         "qos_unavailable: regional measurement is unavailable", 1},
        {"everything lost", kCatalog, samples_of({{"eu", {0, 0, 0, 0, 0}}, {"us", {0, 0, 0, 0, 0}}}), "",
         "qos_incomplete: no queue region could be measured", 1},
        {"a region the catalog does not name", kCatalog, samples_of({{"xx", {1000}}}), "",
         "qos_invalid_measurement: regional measurement was invalid", 1},
        {"not fresh", kCatalog, samples_of({{"eu", {1000}}}),
         R"({"status":"stale","freshUntil":"2030-01-01T00:00:00Z"})",
         "qos_invalid_profile: regional profile acknowledgement is not fresh", 2},
        {"fresh without a time", kCatalog, samples_of({{"eu", {1000}}}), R"({"status":"fresh","freshUntil":"soon"})",
         "qos_invalid_profile: regional profile acknowledgement is invalid", 2},
    };
    for (const auto& c : cases) {
        Measured f;
        f.platform.answer(c.catalog);
        f.probes = c.probes;
        // Queued only for cases that reach the second request; an empty profile marks those that
        // should stop before it.
        if (!c.profile.empty()) f.platform.answer(c.profile);
        EXPECT_EQ(text_of(f.run("prepare_matchmaking", R"({"queue":"duo"})", std::nullopt)), c.expected) << c.name;
        EXPECT_EQ(f.platform.sent.size(), c.sent) << c.name;
    }
    Measured f;
    EXPECT_EQ(text_of(f.run("prepare_matchmaking", R"({"queue":"Duo"})", std::nullopt)),
              "invalid_shape: queue is required");
    // Nothing is queued, so the catalog request itself fails. The error is marked retryable,
    // telling the caller that the same request may work later.
    const auto away = f.run("prepare_matchmaking", R"({"queue":"duo"})", std::nullopt);
    EXPECT_EQ(text_of(away), "qos_unavailable: regional catalog is unavailable");
    EXPECT_TRUE(away.error().retryable);
    f.host.prepare_enabled = false;
    EXPECT_EQ(text_of(f.run("prepare_matchmaking", R"({"queue":"duo"})", std::nullopt)),
              "capability_unavailable: latency measurement is unavailable for this Host");
}

TEST(Measurement, TheSearchMeasuresFirstAndAsksForTheTicketEitherWay) {
    Measured f;
    f.platform.answer(R"({"error":{"code":"unavailable"}})", 503);  // the catalog
    f.platform.answer(ticket("searching"));
    // The failed measurement is swallowed and the ticket is still requested as the second call.
    // Latency data helps the search but is not a condition for it.
    EXPECT_TRUE(f.run("find_session", R"({"queue":"duo","region_preferences":[],"timeout_seconds":30})"));
    ASSERT_EQ(f.platform.sent.size(), 2u);
    EXPECT_EQ(f.platform.sent[1].path, "/v1/matchmaking/tickets");
    // A session that ends during the measurement ends the search.
    Measured closing;
    closing.platform.answer(kCatalog);
    closing.services.run_probes = [&](const auto&, std::size_t,
                                      std::uint32_t) -> std::expected<std::vector<qos::RegionResult>, qos::ProbeError> {
        // Closes the gate while the probe is running. The operation has to look at the gate again
        // afterwards: the code must be host_closed, and not the qos_unavailable that a cancelled
        // probe gives while the session is open.
        closing.gate.close();
        return std::unexpected(qos::ProbeError::cancelled);
    };
    EXPECT_EQ(closing.run("prepare_matchmaking", R"({"queue":"duo"})", std::nullopt).error().code, "host_closed");
}

// The names come back in the order of the summaries, and entries holding nothing but a region are
// enough for it.
TEST(Measurement, RegionNamesInOrder) {
    const auto summaries = parse(R"([{"region":"eu"},{"region":"us"}])");
    EXPECT_EQ(measured_region_names(summaries.as_array()), (std::vector<std::string>{"eu", "us"}));
}

}  // namespace
}  // namespace vantor::host::core
