// The party operations: each request's checks and platform request, the
// platform snapshot's checks, the party screens, the group as the dispatch
// runs it with a scripted platform and presenter, and the game's messages
// read back by protoc.

#include <gtest/gtest.h>

#include <fstream>

#include "host/core/dispatch.h"
#include "host/core/party.h"
#include "host/party/operations.h"
#include "host/wire/party_answers.h"
#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor::party {
namespace {

// Text that does not parse is reported but does not stop the test: the caller gets a default value
// and goes on. ASSERT_TRUE cannot be used here, because it returns without a value and this
// function has one.
json::Value parse(std::string_view text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

// Joins status and code into one text such as "400 invalid_shape", so a table can hold the whole
// outcome in a single string.
std::string code_of(const HostProblem& problem) { return std::to_string(problem.status) + " " + problem.code; }

TEST(PartyRequests, SnapshotReadIsAGetOfAnEmptyRequest) {
    // The read takes an empty object and nothing more. It carries neither a body nor an
    // idempotency key, and a single unknown member is refused as a wrong shape before any platform
    // call is built.
    auto built = snapshot_request(parse("{}"));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->method, "GET");
    EXPECT_EQ(built->path, "/v1/party");
    EXPECT_FALSE(built->body);
    EXPECT_FALSE(built->idempotency_key);
    auto refused = snapshot_request(parse(R"({"x":1})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), HostProblem::make(400, "invalid_shape", "operation payload is invalid"));
}

// The three parts are pasted in as raw JSON, so the caller brings the quotes. That lets a case put
// a number where text belongs, or write a version as 1e0.
std::string request(std::string_view key, std::string_view value, std::string_view version) {
    return std::string(R"({"key":)") + std::string(key) + R"(,"value":)" + std::string(value) +
           R"(,"expected_version":)" + std::string(version) + "}";
}

TEST(PartyRequests, DataWritesAreCheckedMemberByMember) {
    // Texts at their exact limits: 32 characters for a data key, 256 for a value and 256 for the
    // idempotency key. Each is tried as it is and again with one character more.
    const std::string k32(32, 'a'), v256(256, 'v'), key256(256, '!');
    struct Case {
        std::string body;
        // No value means that the caller sent no idempotency key at all, which a write refuses
        // just as it refuses a malformed one.
        std::optional<std::string> key;
        std::string expected;  // "" accepted, else status and code
    };
    // A JSON quote, to wrap the generated texts that cannot be written as literals.
    const std::string q = "\"";
    // Two kinds of refusal are kept apart. A missing, extra or misnamed member is invalid_shape;
    // the right members with a bad value are invalid_request. Versions run from 1 to 2^53 - 1 and
    // must be written as plain integers, so 1e0 fails although it equals 1. Control characters are
    // refused in values, including U+007F and U+0085, while "é" passes.
    const std::vector<Case> cases = {
        {request(R"("mode")", R"("ranked")", "3"), "k-1", ""},
        {R"({"key":"mode","value":"x","expected_version":1,"extra":1})", "k", "400 invalid_shape"},
        {R"({"key":"mode","value":"x"})", "k", "400 invalid_shape"},
        {R"({"key":"mode","value":"x","version":1})", "k", "400 invalid_shape"},
        {request(R"("mode")", R"("x")", R"("1")"), "k", "400 invalid_request"},
        {request(q + k32 + q, R"("x")", "1"), "k", ""},
        {request(q + k32 + "a" + q, R"("x")", "1"), "k", "400 invalid_request"},
        {request(R"("Mode")", R"("x")", "1"), "k", "400 invalid_request"},
        {request(R"("a/b")", R"("x")", "1"), "k", "400 invalid_request"},
        {request(R"("")", R"("x")", "1"), "k", "400 invalid_request"},
        {request(R"("a.b_c-9")", q + v256 + q, "1"), "k", ""},
        {request(R"("mode")", q + v256 + "v" + q, "1"), "k", "400 invalid_request"},
        {request(R"("mode")", R"("a\tb")", "1"), "k", "400 invalid_request"},
        {request(R"("mode")", R"("a\u007fb")", "1"), "k", "400 invalid_request"},
        {request(R"("mode")", R"("a\u0085b")", "1"), "k", "400 invalid_request"},
        {request(R"("mode")", R"("")", "1"), "k", ""},
        {request(R"("mode")", R"("é")", "1"), "k", ""},
        {request(R"("mode")", "1", "1"), "k", "400 invalid_request"},
        {request(R"("mode")", R"("x")", "9007199254740991"), "k", ""},
        {request(R"("mode")", R"("x")", "0"), "k", "400 invalid_request"},
        {request(R"("mode")", R"("x")", "9007199254740992"), "k", "400 invalid_request"},
        {request(R"("mode")", R"("x")", "-1"), "k", "400 invalid_request"},
        {request(R"("mode")", R"("x")", "1.5"), "k", "400 invalid_request"},
        {request(R"("mode")", R"("x")", "1e0"), "k", "400 invalid_request"},
        {request(R"("mode")", R"("x")", "1"), key256, ""},
        {request(R"("mode")", R"("x")", "1"), key256 + "!", "400 invalid_request"},
        {request(R"("mode")", R"("x")", "1"), "", "400 invalid_request"},
        {request(R"("mode")", R"("x")", "1"), "a b", "400 invalid_request"},
        {request(R"("mode")", R"("x")", "1"), std::nullopt, "400 invalid_request"},
    };
    for (const auto& c : cases) {
        // Both write operations go through every case, so a rule changed for one and not for the
        // other shows up here.
        for (std::string_view name : {"party_set_data", "party_set_member_data"}) {
            auto built = set_data(name, parse(c.body), c.key);
            EXPECT_EQ(built ? "" : code_of(built.error()), c.expected) << name << " " << c.body;
            // Tests built first, because error() may be read only when there is no request. The
            // message is compared for invalid_request alone, since a wrong shape has its own.
            if (!built && c.expected == "400 invalid_request") {
                EXPECT_EQ(built.error().message, "party request is invalid");
            }
        }
    }
    // The body and key are valid, so it is the name that is refused: an operation that is not one
    // of the two writes gets a problem and not a path.
    EXPECT_EQ(code_of(set_data("party_snapshot", parse(request(R"("mode")", R"("x")", "1")), "k").error()),
              "400 invalid_request");
}

TEST(PartyRequests, TheTwoWritesDifferOnlyInThePathPrefix) {
    // One body serves both operations, so a difference between the two requests can come from
    // nothing but the name.
    const json::Value body = parse(request(R"("mode")", R"("ranked")", "7"));
    auto party = set_data("party_set_data", body, "key-1");
    auto member = set_data("party_set_member_data", body, "key-1");
    // Both results are dereferenced below, so the test has to stop here if either was refused.
    ASSERT_TRUE(party && member);
    EXPECT_EQ(party->method, "PUT");
    EXPECT_EQ(party->path, "/v1/party/data/mode");
    EXPECT_EQ(member->path, "/v1/party/members/me/data/mode");
    // The data key moves into the path, and the body keeps the value and the version, with
    // expected_version renamed to expectedVersion.
    EXPECT_EQ(json::to_text(*party->body), R"({"value":"ranked","expectedVersion":7})");
    EXPECT_EQ(party->body, member->body);
    EXPECT_EQ(party->idempotency_key, "key-1");
    EXPECT_TRUE(party->query.empty() && party->headers.empty());
}

// A valid snapshot of two members with the player "usr_me" among them; each
// case changes it by a replacement of one text.
const std::string kSnapshot =
    R"({"inParty":true,"version":4,"memberLimit":4,"members":[)"
    R"({"userId":"usr_me","displayName":"Me","isLeader":true,"inGame":false,"data":{"role":"tank"}},)"
    R"({"userId":"usr_2","displayName":"Two","isLeader":false,"inGame":true,"data":{}}],)"
    R"("data":{"mode":"ranked"},"search":{"queue":"duo-ranked"}})";

// Replaces the first match only: "isLeader":false therefore changes usr_2, the first member that
// has it. A text that is not found fails the test, since the case would otherwise run on the
// unchanged snapshot and prove nothing.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Writes an object of so many distinct keys: entries(2) is {"k0":"v","k1":"v"}. The comma goes
// before each entry except the first.
std::string entries(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"v\"";
    return "{" + out + "}";
}

TEST(PartySnapshot, TheRulesOfTheParty) {
    const std::string empty = R"({"inParty":false,"version":0,"memberLimit":0,"members":[],"data":{}})";
    // "é" takes two bytes in UTF-8, so the accepted name of 160 of them is 320 bytes long. The
    // limit on display names counts characters and not bytes.
    std::string m160, m161;
    for (int i = 0; i < 160; ++i) m160 += "é";
    m161 = m160 + "é";
    // Begins with a comma and ends with the closing bracket, so that it can be spliced in where
    // the member array ends. The result is a snapshot of three members.
    const std::string member3 = R"(,{"userId":"usr_3","displayName":"3","isLeader":false,"inGame":false,"data":{}}])";
    struct Case {
        std::string answer;
        bool accepted;
    };
    // Inside a party the member limit runs from 1 to 32 and may equal the number of members, but
    // two members with a third spliced in do not fit a limit of 2. There must be one leader:
    // making usr_2 a second one fails, and so does taking the flag from usr_me. A member holds up
    // to 8 data entries and the party up to 16. Outside a party, a version of 1 or a search is
    // refused.
    const std::vector<Case> cases = {
        {kSnapshot, true},
        {empty, true},
        {replaced(empty, R"("version":0)", R"("version":1)"), false},
        {replaced(empty, R"("data":{})", R"("data":{},"search":{"queue":"duo"})"), false},
        {replaced(kSnapshot, R"("memberLimit":4)", R"("memberLimit":33)"), false},
        {replaced(kSnapshot, R"("memberLimit":4)", R"("memberLimit":32)"), true},
        {replaced(kSnapshot, R"("memberLimit":4)", R"("memberLimit":0)"), false},
        {replaced(kSnapshot, R"("memberLimit":4)", R"("memberLimit":2)"), true},
        {replaced(replaced(kSnapshot, R"("memberLimit":4)", R"("memberLimit":2)"), "}}],", "}}" + member3 + ","),
         false},
        {R"({"inParty":true,"version":1,"memberLimit":2,"members":[],"data":{}})", false},
        {replaced(kSnapshot, R"("version":4)", R"("version":0)"), false},
        {replaced(kSnapshot, R"("version":4)", R"("version":9007199254740991)"), true},
        {replaced(kSnapshot, R"("version":4)", R"("version":9007199254740992)"), false},
        {replaced(kSnapshot, R"("isLeader":false)", R"("isLeader":true)"), false},
        {replaced(kSnapshot, R"("isLeader":true)", R"("isLeader":false)"), false},
        {replaced(kSnapshot, R"("userId":"usr_2")", R"("userId":"usr_me")"), false},
        {replaced(kSnapshot, R"("userId":"usr_me")", R"("userId":"usr_1")"), false},
        {replaced(kSnapshot, R"("userId":"usr_2")", R"("userId":"-usr")"), false},
        {replaced(kSnapshot, R"("data":{"role":"tank"})", R"("data":)" + entries(8)), true},
        {replaced(kSnapshot, R"("data":{"role":"tank"})", R"("data":)" + entries(9)), false},
        {replaced(kSnapshot, R"("data":{"mode":"ranked"})", R"("data":)" + entries(16)), true},
        {replaced(kSnapshot, R"("data":{"mode":"ranked"})", R"("data":)" + entries(17)), false},
        {replaced(kSnapshot, R"("mode":"ranked")", R"("mode":"")"), false},
        {replaced(kSnapshot, R"("mode":"ranked")", R"("Mode":"ranked")"), false},
        {replaced(kSnapshot, R"("role":"tank")", R"("role":7)"), false},
        {replaced(kSnapshot, R"("inGame":true,)", R"("inGame":true,"extra":1,)"), false},
        {replaced(kSnapshot, R"("search":{"queue":"duo-ranked"})", R"("search":{"queue":"duo","x":1})"), false},
        {replaced(kSnapshot, R"("inParty":true,)", R"("inParty":true,"partyId":"p",)"), false},
        {replaced(kSnapshot, R"(,"data":{}}],)", "}],"), false},
        {replaced(kSnapshot, R"(,"data":{"mode":"ranked"})", ""), false},
        {replaced(kSnapshot, R"("displayName":"Two")", R"("displayName":")" + m160 + "\""), true},
        {replaced(kSnapshot, R"("displayName":"Two")", R"("displayName":")" + m161 + "\""), false},
        {replaced(kSnapshot, R"("displayName":"Two")", R"("displayName":"")"), true},
        {replaced(kSnapshot, R"("displayName":"Two")", R"("displayName":"a\u0007")"), false},
        {replaced(kSnapshot, R"("duo-ranked")", R"("duo--ranked")"), false},
        {replaced(kSnapshot, R"("duo-ranked")", R"("-duo")"), false},
        {replaced(kSnapshot, R"("duo-ranked")", R"("Duo")"), false},
        {replaced(kSnapshot, R"("duo-ranked")", "\"" + std::string(65, 'q') + "\""), false},
        {replaced(kSnapshot, R"("duo-ranked")", "\"" + std::string(64, 'q') + "\""), true},
        {replaced(kSnapshot, R"(,"search":{"queue":"duo-ranked"})", ""), true},
        {replaced(kSnapshot, R"("memberLimit":4)", R"("memberLimit":4294967296)"), false},
        {replaced(kSnapshot, R"("inParty":true)", R"("inParty":"true")"), false},
        // The array form of each record, search left off the snapshot's.
        {R"([true,2,2,[["usr_me","Me",true,false,{}]],{}])", true},
        {R"([true,2,2,[["usr_me","Me",true,false,{}]],{},["duo"]])", true},
        {R"([true,2,2,[["usr_me","Me",true,false,{}]],{},["duo"],1])", false},
        {R"([true,2,2,[["usr_me","Me",true,false]],{}])", false},
        {"null", false},
    };
    for (const auto& c : cases) {
        // The second argument is the player the snapshot is read for. Renaming usr_me to usr_1
        // leaves a well-formed party, which is refused because the player is not in it.
        auto read = read_snapshot(parse(c.answer), "usr_me");
        EXPECT_EQ(read.has_value(), c.accepted) << c.answer;
        if (!read) {
            // Every refused case gives this same problem, so the caller learns that the snapshot
            // was bad but not which rule it broke.
            EXPECT_EQ(read.error(), HostProblem::make(502, "upstream_invalid", "party snapshot was invalid"));
        }
    }
}

TEST(PartySnapshot, ItIsWrittenBackInTheTablesKeysAndOrder) {
    // The members of each record come in reverse order and the data keys as "z" before "a", so an
    // answer that merely copied its input would fail.
    const std::string shuffled =
        R"({"search":{"queue":"duo"},"data":{"z":"1","a":"2"},"members":[{"data":{},"inGame":false,)"
        R"("isLeader":true,"displayName":"Me","userId":"usr_me"}],"memberLimit":1,"version":2,"inParty":true})";
    auto read = read_snapshot(parse(shuffled), "usr_me");
    ASSERT_TRUE(read);
    // Records are written in a fixed member order and data entries are sorted by key, so equal
    // snapshots give equal text whatever order the platform used.
    EXPECT_EQ(json::to_text(*read),
              R"({"inParty":true,"version":2,"memberLimit":1,"members":[{"userId":"usr_me","displayName":"Me",)"
              R"("isLeader":true,"inGame":false,"data":{}}],"data":{"a":"2","z":"1"},"search":{"queue":"duo"}})");
    // Read for the player "u", who appears nowhere in it: outside a party there is no membership
    // to check. No search member is written when none was read.
    auto empty = read_snapshot(parse(R"({"inParty":false,"version":0,"memberLimit":0,"members":[],"data":{}})"), "u");
    ASSERT_TRUE(empty);
    EXPECT_EQ(json::to_text(*empty), R"({"inParty":false,"version":0,"memberLimit":0,"members":[],"data":{}})");
}

TEST(PartyScreens, KindsAndThePlayerId) {
    struct Case {
        std::string body;
        // The numbers are the values of the kind's enumerators, so reordering that enumeration
        // breaks this table and the presenter logs further down.
        std::string expected;  // the kind's number and player id, or the status and code
    };
    // Profile and chat are about one player, and the profile case without an id is refused; invite
    // is refused when it has one. Ids take up to 160 characters and may not open with an
    // underscore. As with the data writes, an unknown or missing member is a wrong shape and a bad
    // value is an invalid request.
    const std::vector<Case> cases = {
        {R"({"kind":"invite"})", "0"},
        {R"({"kind":"manage"})", "1"},
        {R"({"kind":"friends"})", "2"},
        {R"({"kind":"profile","player_id":"usr_2"})", "3 usr_2"},
        {R"({"kind":"chat","player_id":"A.b:c_d-9"})", "4 A.b:c_d-9"},
        {R"({"kind":"profile"})", "400 invalid_request"},
        {R"({"kind":"invite","player_id":"usr_2"})", "400 invalid_request"},
        {R"({"kind":"Invite"})", "400 invalid_request"},
        {R"({"kind":"party"})", "400 invalid_request"},
        {R"({"kind":1})", "400 invalid_request"},
        {R"({"kind":"chat","player_id":"usr 2"})", "400 invalid_request"},
        {R"({"kind":"chat","player_id":"_usr"})", "400 invalid_request"},
        {R"({"kind":"chat","player_id":")" + std::string(161, 'a') + "\"}", "400 invalid_request"},
        {R"({"kind":"chat","player_id":")" + std::string(160, 'a') + "\"}", "4 " + std::string(160, 'a')},
        {R"({"kind":"chat","player_id":7})", "400 invalid_request"},
        {R"({"kind":"invite","extra":1})", "400 invalid_shape"},
        {R"({"player_id":"usr_2"})", "400 invalid_shape"},
        {R"({})", "400 invalid_shape"},
    };
    for (const auto& c : cases) {
        auto read = present_ui(parse(c.body));
        // Gives "3 usr_2" for a profile and a bare "0" for an invite, and falls back to the status
        // and code on refusal, so one string covers both outcomes.
        const std::string got =
            read ? std::to_string(static_cast<int>(read->kind)) + (read->player_id ? " " + *read->player_id : "")
                 : code_of(read.error());
        EXPECT_EQ(got, c.expected) << c.body;
    }
    EXPECT_EQ(json::to_text(presented_answer(true)), R"({"presented":true})");
}

}  // namespace
}  // namespace vantor::party

namespace vantor::host::core {
namespace {

using party::parse;

// Stands in for the part that shows screens: it logs what it was asked to show and returns
// whatever the test has set.
class ScriptedPresenter final : public PartyPresenter {
public:
    std::optional<bool> present(const GameBinding& identity, const party::PartyUiRequest& request) override {
        // Logs the game id, the number of the kind and, when given, the player id, as in "game-1 4
        // usr_2".
        calls.push_back(identity.game_id + " " + std::to_string(static_cast<int>(request.kind)) +
                        (request.player_id ? " " + *request.player_id : ""));
        return outcome;
    }
    std::vector<std::string> calls;
    // Three results are possible: true for shown, false for not shown, and no value for a
    // presentation that failed.
    std::optional<bool> outcome = true;
};

// A host of "game-1" for "usr_me" with the party group as the launch wires
// it, its platform answering `answer` and logging each call.
struct PartyHost {
    // Copies the gate into the host, which works because the gate is declared before the host and
    // members are initialised in the order of their declaration.
    explicit PartyHost(bool matchmaking = true) : host(gate, GameBinding{"game-1", "build-1", matchmaking, false}) {
        host.party_adapter = true;
        // Both lambdas capture this, so a PartyHost must stay where it was built; a copy would
        // still call into the first one. The executor is assigned after this lambda but is read
        // when an operation runs, so the order of the two assignments does not matter.
        families.groups = [this](HostState& h, std::string_view op, json::Value req,
                                 std::optional<std::string_view> k) -> Outcome {
            return run_party_operation(h, op, req, k, execute);
        };
        execute = [this](model::UpstreamRequest call, std::uint32_t) -> std::expected<UpstreamAnswer, UpstreamFailure> {
            // Logs one line for each platform call: method and path, then the body and the key if
            // there are any, as in "PUT /v1/party/data/mode {...} key=key-1".
            sent.push_back(call.method + " " + call.path + (call.body ? " " + json::to_text(*call.body) : "") +
                           (call.idempotency_key ? " key=" + *call.idempotency_key : ""));
            // Status and answer are read at the time of the call, so a test can change them
            // between two operations on the same host.
            return UpstreamAnswer{status, parse(answer)};
        };
    }
    // Goes through the dispatch and not straight to the group, so the checks around an operation
    // run as well. The default key is passed for reads too, yet the logged GET shows no key.
    Outcome run(std::string_view name, std::string_view body, std::string_view key = "key-1") {
        return dispatch_host_operation(host, name, parse(body), key, families);
    }
    // Dereferenced at once, so this id and name have to be ones the gate accepts.
    SessionGate gate = *SessionGate::for_player("usr_me", "Me");
    HostState host;
    Families families;
    UpstreamExecutor execute;
    std::vector<std::string> sent;
    std::uint16_t status = 200;
    std::string answer = party::kSnapshot;
};

std::string text_of(const OperationAnswer& answer) { return std::string(answer.body.begin(), answer.body.end()); }

TEST(PartyGroup, ThePartyTestComesFirstAndSetsTheWatchFlag) {
    // Each round leaves out one of the two things a party needs: first the matchmaking of the
    // binding, then the party adapter. Either one missing makes the party unavailable.
    for (const bool matchmaking : {false, true}) {
        PartyHost party(matchmaking);
        party.host.party_adapter = !matchmaking;
        // The body is malformed on purpose. Getting 503 and not the 400 for a wrong shape proves
        // that availability is tested before the request is read.
        auto refused = party.run("party_snapshot", R"({"x":1})");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(),
                  HostProblem::make(503, "capability_unavailable", "party is unavailable for this Host"));
        // A host without a party must not start watching for one, so the flag stays unset after
        // the refusal.
        EXPECT_FALSE(party.host.party_watch->load());
    }
    PartyHost party;
    // A request that fails after the test still leaves the flag set.
    auto refused = party.run("party_snapshot", R"({"x":1})");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "invalid_shape");
    EXPECT_TRUE(party.host.party_watch->load());
    // The wrong shape is found while the request is being built, so the platform is not called.
    EXPECT_TRUE(party.sent.empty());
}

TEST(PartyGroup, DataOperationsAnswerWithThePartyAsItStands) {
    PartyHost party;
    auto read = party.run("party_snapshot", "{}");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->body_kind, AnswerBodyKind::private_json);
    // Compared with what read_snapshot writes for the same text, so this checks that the group
    // passes the snapshot on unchanged and leaves its form to the snapshot tests.
    EXPECT_EQ(text_of(*read), json::to_text(*party::read_snapshot(parse(party::kSnapshot), "usr_me")));
    auto written = party.run("party_set_member_data", R"({"key":"role","value":"healer","expected_version":4})");
    ASSERT_TRUE(written);
    // Not an acknowledgement: the snapshot after the write.
    EXPECT_NE(text_of(*written).find(R"("inParty":true)"), std::string::npos);
    // One platform call for each operation: the party in the write's answer comes from the PUT
    // itself, with no second GET behind it.
    EXPECT_EQ(party.sent, (std::vector<std::string>{
                              "GET /v1/party",
                              R"(PUT /v1/party/members/me/data/role {"value":"healer","expectedVersion":4} key=key-1)",
                          }));
    // The player is no longer among the members. The answer to a write gets the same checks as a
    // read, so this one is refused although the platform reported success.
    party.answer = party::replaced(party::kSnapshot, R"("userId":"usr_me")", R"("userId":"usr_x")");
    auto foreign = party.run("party_set_data", R"({"key":"mode","value":"x","expected_version":4})");
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error(), HostProblem::make(502, "upstream_invalid", "party snapshot was invalid"));
    // An error status from the platform keeps its number, so the game can tell a stale version
    // from a failure of the service.
    party.status = 409;
    party.answer = R"({"error":{"code":"version_conflict","message":"stale"}})";
    auto conflict = party.run("party_set_data", R"({"key":"mode","value":"x","expected_version":3})");
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error().status, 409);
    // Read, write, foreign answer and conflict make four calls, so neither of the two failures was
    // tried again.
    EXPECT_EQ(party.sent.size(), 4u);
}

TEST(PartyGroup, ScreensNeedFriendsForFriendsProfileAndChat) {
    struct Case {
        std::string body;
        bool messaging;
        bool consent;
        bool presenter;
        std::string expected;  // the answer, or the problem's message
    };
    // Invite and manage need neither messaging nor consent. Friends, profile and chat need both,
    // and the cases with just one of them are refused. A host without a presenter still answers,
    // with presented false, because a screen that cannot be shown is not an error.
    const std::vector<Case> cases = {
        {R"({"kind":"invite"})", false, false, true, R"({"presented":true})"},
        {R"({"kind":"invite"})", false, false, false, R"({"presented":false})"},
        {R"({"kind":"manage"})", false, false, true, R"({"presented":true})"},
        {R"({"kind":"chat","player_id":"usr_2"})", false, false, true, "friends are unavailable for this Host"},
        {R"({"kind":"friends"})", true, false, true, "friends are unavailable for this Host"},
        {R"({"kind":"profile","player_id":"usr_2"})", false, true, true, "friends are unavailable for this Host"},
        {R"({"kind":"profile","player_id":"usr_2"})", true, true, true, R"({"presented":true})"},
        {R"({"kind":"friends"})", true, true, false, R"({"presented":false})"},
        {R"({"kind":"profile"})", true, true, true, "party request is invalid"},
    };
    for (const auto& c : cases) {
        PartyHost party;
        party.host.messaging_adapter = c.messaging;
        party.host.consent_presenter = c.consent;
        auto presenter = std::make_shared<ScriptedPresenter>();
        // The presenter exists in every case but is installed only in some. Its log can thus be
        // read afterwards even where the host has none.
        if (c.presenter) party.host.party_presenter = presenter;
        auto answer = party.run("present_party_ui", c.body);
        EXPECT_EQ(answer ? text_of(*answer) : answer.error().message, c.expected) << c.body;
        if (answer) {
            EXPECT_EQ(answer->body_kind, AnswerBodyKind::json);
        }
        // One call if the request was answered and a presenter was installed, otherwise none: a
        // refused request must not put anything on the screen.
        EXPECT_EQ(presenter->calls.size(), answer && c.presenter ? 1u : 0u) << c.body;
        // Screens are a local matter, so the platform is not called in any of the cases.
        EXPECT_TRUE(party.sent.empty());
    }
    PartyHost party;
    party.host.messaging_adapter = party.host.consent_presenter = true;
    auto presenter = std::make_shared<ScriptedPresenter>();
    party.host.party_presenter = presenter;
    presenter->outcome = std::nullopt;  // the presentation failed: not shown
    auto failed = party.run("present_party_ui", R"({"kind":"chat","player_id":"usr_2"})");
    ASSERT_TRUE(failed);
    // A failed presentation reads the same to the game as a missing presenter: a normal answer
    // with presented false.
    EXPECT_EQ(text_of(*failed), R"({"presented":false})");
    EXPECT_EQ(presenter->calls, std::vector<std::string>{"game-1 4 usr_2"});
}

TEST(PartyGroup, AScreenShownAfterTheSessionEndedIsNotAnswered) {
    PartyHost party;
    // Ends the session in the middle of the presentation and still reports the screen as shown,
    // which sets up a session that closes while an operation is running.
    struct Closing final : PartyPresenter {
        SessionGate gate;
        explicit Closing(SessionGate g) : gate(std::move(g)) {}
        std::optional<bool> present(const GameBinding&, const party::PartyUiRequest&) override {
            gate.close();
            return true;
        }
    };
    // The presenter holds a copy of the gate, yet closing it ends the host's session too: copies
    // share one state, and this test depends on that.
    party.host.party_presenter = std::make_shared<Closing>(party.gate);
    auto answer = party.run("present_party_ui", R"({"kind":"invite"})");
    ASSERT_FALSE(answer);
    // The session is tested again after the operation, so the presenter's true is dropped and the
    // caller is told that the session has ended.
    EXPECT_EQ(answer.error(), HostProblem::make(503, "host_closed", "player session has ended"));
}

const std::string kProtos = std::string(VANTOR_SOURCE_DIR) + "/daemon/src/platform_protocol";

// Returns the encoder's error code when it refuses the result, else the text protoc prints for the
// encoded bytes. Reading them with protoc checks the encoder against the schema and not against a
// decoder of our own.
std::string decoded(std::string_view name, std::string_view result) {
    auto bytes = wire::encode_party_answer(name, parse(result));
    if (!bytes) return bytes.error().code;
    testing::TempDir dir;
    // The temporary stream closes at the end of this statement, so the file is complete when
    // protoc reads it.
    std::ofstream(dir.path() / "answer.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // The screens' answer is a message of host.proto and the other operations share the snapshot
    // message of party.proto, so message and file must be chosen together.
    const bool ui = name == "present_party_ui";
    return testing::shell_output("protoc --decode=vantor.platform.v1." +
                                 std::string(ui ? "PartyUiResult" : "GamePartySnapshot") + " --proto_path=" + kProtos +
                                 (ui ? " host.proto" : " party.proto") + " < " + (dir.path() / "answer.bin").string());
}

TEST(PartyAnswers, TheGamesMessagesAsProtocReadsThem) {
    const std::string one =
        R"({"inParty":true,"version":4,"memberLimit":2,"members":[{"userId":"usr_me","displayName":"Me",)"
        R"("isLeader":false,"inGame":true,"data":{"role":"tank"}}],"data":{"mode":"ranked"}})";
    // The member's false isLeader has no line in the output: fields at their default value are not
    // written. The true inGame is there.
    EXPECT_EQ(decoded("party_snapshot", one),
              "in_party: true\nversion: 4\nmember_limit: 2\nmembers {\n  user_id: \"usr_me\"\n"
              "  display_name: \"Me\"\n  in_game: true\n  data {\n    key: \"role\"\n    value: \"tank\"\n  }\n}\n"
              "data {\n  key: \"mode\"\n  value: \"ranked\"\n}");
    const std::string searching =
        party::replaced(one, R"("data":{"mode":"ranked"})", R"("data":{},"search":{"queue":"duo"})");
    // Cuts the output from the brace that closes the member, so only the tail with the search is
    // compared. Empty party data leaves nothing between the two.
    EXPECT_EQ(decoded("party_set_data", searching).substr(decoded("party_set_data", searching).find("}\nsearch")),
              "}\nsearch {\n  queue: \"duo\"\n}");
    // Outside a party every field is at its default, so the message encodes to no bytes and protoc
    // prints nothing. An empty text here means success, since a refusal would give a code.
    EXPECT_EQ(
        decoded("party_set_member_data", R"({"inParty":false,"version":0,"memberLimit":0,"members":[],"data":{}})"),
        "");
    // 4294967296 is 2^32, one more than an unsigned 32-bit field holds, and must be refused, not
    // wrapped to 0. The next check shows 4294967295 passing: the encoder guards the range of the
    // field, while the party limit of 32 belongs to read_snapshot.
    EXPECT_EQ(decoded("party_snapshot", party::replaced(one, R"("memberLimit":2)", R"("memberLimit":4294967296)")),
              "response_invalid");
    EXPECT_NE(decoded("party_snapshot", party::replaced(one, R"("memberLimit":2)", R"("memberLimit":4294967295)"))
                  .find("member_limit: 4294967295"),
              std::string::npos);
    // A search that is null is not taken for one left out: the encoder refuses it.
    EXPECT_EQ(
        decoded("party_snapshot", party::replaced(one, R"("data":{"mode":"ranked"})", R"("data":{},"search":null)")),
        "response_invalid");
    // Wrong types and missing members are refused and not filled with defaults. A missing inGame
    // would otherwise reach the game as false, looking just like a real value.
    EXPECT_EQ(decoded("party_snapshot", party::replaced(one, R"("mode":"ranked")", R"("mode":1)")), "response_invalid");
    EXPECT_EQ(decoded("party_snapshot", party::replaced(one, R"("role":"tank")", R"("role":null)")),
              "response_invalid");
    EXPECT_EQ(decoded("party_snapshot", party::replaced(one, R"(,"inGame":true)", "")), "response_invalid");
    EXPECT_EQ(decoded("present_party_ui", R"({"presented":true})"), "presented: true");
    // False is the default and so is not written; the game reads an empty message as not
    // presented. The text "true" in the next check is refused, not converted.
    EXPECT_EQ(decoded("present_party_ui", R"({"presented":false})"), "");
    EXPECT_EQ(decoded("present_party_ui", R"({"presented":"true"})"), "response_invalid");
}

}  // namespace
}  // namespace vantor::host::core
