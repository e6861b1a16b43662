// player_data_read against records written by protobuf: the two-byte empty
// record, the 65,536-byte bound, revision texts, digests (sha256sum's), the
// capability, a platform problem, and fields the game never sees.

#include "host/core/player_data.h"

#include <gtest/gtest.h>

#include "platform_protocol/bodies.pb.h"
#include "platform_protocol/problem.pb.h"
#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor::host::core {
namespace {

// Computes the digest with the system's tool, independent of the host's own code, so a mistake
// there cannot cancel itself out in the test.
std::string sha256sum(const std::string& bytes) {
    testing::TempDir dir;
    // The stream is a temporary and closes at the end of this statement, so all the bytes are in
    // the file before the command reads it.
    std::ofstream(dir.path() / "data", std::ios::binary) << bytes;
    return testing::shell_output("sha256sum " + (dir.path() / "data").string() + " | cut -d' ' -f1");
}

// The defaults make a valid record. A case changes as little as it can, so that a refusal points
// to that change.
struct Record {
    bool exists = true;
    std::string revision = "3";
    std::string data = R"({"a":1})";
    // Left unset, the length and the digest are worked out from data, so a case can change data
    // and stay consistent. They are set just to make them disagree with it.
    std::optional<std::uint64_t> bytes;
    std::optional<std::string> sha256;
    std::string updated_at = "2030-01-01T00:00:00Z";

    std::string encoded() const {
        platform::v1::PlayerDataRecord m;
        m.set_exists(exists);
        m.set_revision(revision);
        m.set_data_json(data);
        m.set_bytes(bytes.value_or(data.size()));
        // Written as a choice and not with value_or, which would run the shell command even when a
        // digest is given.
        m.set_sha256(sha256 ? *sha256 : sha256sum(data));
        m.set_updated_at(updated_at);
        return m.SerializeAsString();
    }
};

// The matchmaking flag of the binding decides here whether player data is available: with false, a
// read ends in capability_unavailable.
struct Host {
    explicit Host(bool matchmaking = true) : host(gate, GameBinding{"game-1", "build-1", matchmaking, false}) {}
    Outcome read(const std::string& body, std::uint16_t status = 200) {
        return player_data_read(
            host, json::Value(json::Object{}),
            [&](model::UpstreamRequest request, std::uint32_t) -> std::expected<RawAnswer, UpstreamFailure> {
                // Recorded inside the call, so a path that is still empty shows that the platform
                // was not asked.
                path = request.method + " " + request.path;
                return RawAnswer{status, std::vector<std::uint8_t>(body.begin(), body.end())};
            });
    }
    // Declared before host, which is constructed from it.
    SessionGate gate{"player"};
    HostState host;
    std::string path;
};

std::string text_of(const Outcome& outcome) {
    if (!outcome) return outcome.error().code + ": " + outcome.error().message;
    return "200";
}

TEST(PlayerData, RecordsAcceptedAndRefused) {
    // The text around the filler takes 8 bytes, 6 for {"a":" and 2 for "}. With 65,528 times x the
    // data is exactly 65,536 bytes, and one more x takes it over the bound.
    const std::string big(65536 - 8, 'x');
    struct Case {
        const char* name;
        std::function<void(Record&)> change;
        bool accepted;
    };
    // The form of a record for a player with nothing saved: revision 0, no time, and data that is
    // {} and not blank. Cases that build on it call it first and then change one field.
    const auto nothing = [](Record& r) {
        r.exists = false;
        r.revision = "0";
        r.data = "{}";
        r.updated_at = "";
    };
    // A case should have one reason to be refused. "-0" starts from nothing, where 0 is the right
    // revision, so the sign is what fails; the 200 nested arrays are well formed, so it is their
    // depth. The default data is 7 bytes long, which makes a stated length of 8 wrong. "{ }"
    // passes because it is still an empty object, though it takes three bytes.
    const std::vector<Case> cases = {
        {"as it is", [](Record&) {}, true},
        {"nothing saved: two bytes", nothing, true},
        {"nothing saved with a member", [&](Record& r) { nothing(r), r.data = R"({"a":1})"; }, false},
        {"65,536 bytes", [&](Record& r) { r.data = R"({"a":")" + big + "\"}"; }, true},
        {"65,537 bytes", [&](Record& r) { r.data = R"({"a":")" + big + "x\"}"; }, false},
        {"revision with a leading zero", [](Record& r) { r.revision = "03"; }, false},
        {"revision with a plus", [](Record& r) { r.revision = "+3"; }, false},
        {"revision minus zero", [&](Record& r) { nothing(r), r.revision = "-0"; }, false},
        {"revision 0 while it exists", [](Record& r) { r.revision = "0"; }, false},
        {"no time while it exists", [](Record& r) { r.updated_at = ""; }, false},
        {"digest in upper case", [](Record& r) { r.sha256 = std::string(64, 'A'); }, false},
        {"another digest", [](Record& r) { r.sha256 = std::string(64, 'a'); }, false},
        {"length differs", [](Record& r) { r.bytes = 8; }, false},
        {"an array", [](Record& r) { r.data = "[1,2]"; }, false},
        {"text after the value", [](Record& r) { r.data = R"({"a":1} x)"; }, false},
        {"a number", [](Record& r) { r.data = "12"; }, false},
        {"an object left open", [](Record& r) { r.data = R"({"a":{"b":1})"; }, false},
        {"a string that is not UTF-8", [](Record& r) { r.data = "{\"a\":\"\xff\"}"; }, false},
        {"nested members", [](Record& r) { r.data = R"({"a":{"b":[1,{"c":"\u00e9"}]}})"; }, true},
        {"nothing saved: white space inside", [&](Record& r) { nothing(r), r.data = "{ }"; }, true},
        {"nested past the depth budget",
         [](Record& r) { r.data = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}"; }, false},
    };
    for (const auto& c : cases) {
        Host h;
        Record record;
        c.change(record);
        // Encoded after the change, so that the length and the digest follow the new data.
        const auto outcome = h.read(record.encoded());
        EXPECT_EQ(outcome.has_value(), c.accepted) << c.name << ": " << text_of(outcome);
    }
}

TEST(PlayerData, AnswerCapabilityAndProblems) {
    Host h;
    // A field the game's message does not have (number 15) is dropped.
    const std::string extra = Record{}.encoded() + std::string(
                                                       "\x7a\x03"
                                                       "new",
                                                       5);
    // The added bytes are a whole field: 0x7a is 15 * 8 + 2, field 15 of the length-prefixed kind,
    // then the length 3 and the three letters. The explicit 5 is the count of all of them.
    auto answer = h.read(extra);
    ASSERT_TRUE(answer) << text_of(answer);
    EXPECT_EQ(h.path, "GET /v1/player-data");
    EXPECT_EQ(answer->content_type, "application/protobuf");
    // Equal to the record without the addition, so the host does not simply pass the platform's
    // bytes on.
    EXPECT_EQ(std::string(answer->body.begin(), answer->body.end()), Record{}.encoded());
    // The body is a valid record, so the status alone causes the refusal. In the next check the
    // status is 200 but the byte does not parse as a message, which gives another text.
    EXPECT_EQ(text_of(h.read(Record{}.encoded(), 203)), "upstream_invalid: player data response was invalid");
    EXPECT_EQ(text_of(h.read("\xff")), "upstream_invalid: upstream response was invalid");
    Host off(false);
    EXPECT_EQ(text_of(off.read(Record{}.encoded())),
              "capability_unavailable: player data is unavailable for this Host");
    EXPECT_TRUE(off.path.empty());
    // The executor passed here is empty, so the unexpected member x has to be refused before any
    // call is made.
    EXPECT_EQ(text_of(player_data_read(h.host, json::Value(json::Object{{"x", json::Value(1)}}), {})).substr(0, 13),
              "invalid_shape");
}

// The defaults fit the requests below: the game is the one Host is bound to, and sequence 10 lies
// under the floor of 11 that one case asks for.
std::string page(std::string_view game = "game-1", std::uint64_t sequence = 10, int items = 1,
                 std::optional<std::string> cursor = std::nullopt) {
    platform::v1::InventoryPage m;
    m.set_schema("vantor.items.inventory.v1");
    m.set_game_id(std::string(game));
    for (int i = 0; i < items; ++i) m.add_items()->set_owned_item_id("oi-" + std::to_string(i));
    if (cursor) m.set_next_cursor(*cursor);
    m.set_as_of_event_sequence(sequence);
    return m.SerializeAsString();
}

TEST(Inventory, RequestsAndPages) {
    struct Case {
        std::string request;
        std::string answer;
        std::string expected;  // "200 <query>" or the problem
    };
    // The longest cursor accepted; the case that adds one more c to it is refused.
    const std::string cursor(2048, 'c');
    // A null cursor counts as none, but a null floor is refused. A page may stand exactly at the
    // floor, as with 9007199254740991 on both sides, but not below it; a sequence one higher than
    // that number fails with the checkpoint text. The bound of 100 items does not depend on the
    // limit asked for: 100 pass with a limit of 5, and 101 do not.
    const std::vector<Case> cases = {
        {R"({"limit":100})", page(), "200 limit=100"},
        {R"({"limit":0})", page(), "invalid_page: inventory limit is invalid"},
        {R"({"limit":101})", page(), "invalid_page: inventory limit is invalid"},
        {R"({"limit":5,"cursor":")" + cursor + "\"}", page(), "200 cursor=" + cursor + " limit=5"},
        {R"({"limit":5,"cursor":")" + cursor + "c\"}", page(), "invalid_page: inventory cursor is invalid"},
        {R"({"limit":5,"cursor":""})", page(), "invalid_page: inventory cursor is invalid"},
        {R"({"limit":5,"cursor":"a b"})", page(), "invalid_page: inventory cursor is invalid"},
        {R"({"limit":5,"cursor":null})", page(), "200 limit=5"},
        {R"({"limit":5,"floorEventSequence":null})", page(), "invalid_page: inventory floor is invalid"},
        {R"({"limit":5,"floorEventSequence":9007199254740991})", page("game-1", 9007199254740991),
         "200 floorEventSequence=9007199254740991 limit=5"},
        {R"({"limit":5,"floorEventSequence":11})", page(), "upstream_invalid: inventory page was invalid"},
        {R"({"limit":5})", page("game-2"), "upstream_invalid: inventory page was invalid"},
        {R"({"limit":5})", page("game-1", 10, 100), "200 limit=5"},
        {R"({"limit":5})", page("game-1", 10, 101), "upstream_invalid: inventory page was invalid"},
        {R"({"limit":5})", page("game-1", 9007199254740992), "upstream_invalid: inventory checkpoint was invalid"},
        {R"({"limit":5})", page("game-1", 10, 1, "a b"), "upstream_invalid: inventory page was invalid"},
        {R"({"limit":5})", R"({"schema":"vantor.items.inventory.v1"})",
         "upstream_invalid: upstream response was invalid"},
    };
    for (const auto& c : cases) {
        Host h;
        std::string query;
        auto outcome = owner_inventory_page(
            h.host, *json::parse_tree(c.request),
            [&](model::UpstreamRequest request, std::uint32_t) -> std::expected<RawAnswer, UpstreamFailure> {
                // Joins the query in the order the request holds it, which the expected texts have
                // by name: cursor or floorEventSequence before limit.
                for (const auto& [key, value] : request.query) query += (query.empty() ? "" : " ") + key + "=" + value;
                return RawAnswer{200, std::vector<std::uint8_t>(c.answer.begin(), c.answer.end())};
            });
        EXPECT_EQ(outcome ? "200 " + query : text_of(outcome), c.expected) << c.request;
        if (outcome) {
            // An accepted page must reach the game with the same bytes the platform sent.
            EXPECT_EQ(std::string(outcome->body.begin(), outcome->body.end()), c.answer);
        }
    }
}

// Only a 200 is a player-data record; an inventory page is any success.
// Another status goes the problem way, an error envelope giving its code.
TEST(PageReads, StatusesOtherThanSuccessGoTheProblemWay) {
    platform::v1::ProblemEnvelope envelope;
    envelope.mutable_error()->set_code("not_found");
    envelope.mutable_error()->set_message("no such page");
    const std::string problem = envelope.SerializeAsString();
    Host h;
    // The body is a good record both times, so nothing but the status can be what is refused.
    for (std::uint16_t status : {201, 204})
        EXPECT_EQ(text_of(h.read(Record{}.encoded(), status)), "upstream_invalid: player data response was invalid")
            << status;
    // Builds a new host for each read, so that one status leaves nothing behind for the next.
    const auto read_page = [](std::uint16_t status, const std::string& body) {
        Host fresh;
        return owner_inventory_page(
            fresh.host, *json::parse_tree(R"({"limit":5})"),
            [&](model::UpstreamRequest, std::uint32_t) -> std::expected<RawAnswer, UpstreamFailure> {
                return RawAnswer{status, std::vector<std::uint8_t>(body.begin(), body.end())};
            });
    };
    EXPECT_EQ(text_of(read_page(201, page())), "200");
    // The platform's own status and code come through to the caller, where a page that cannot be
    // read would give upstream_invalid.
    const auto missing = read_page(404, problem);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().status, 404);
    EXPECT_EQ(missing.error().code, "not_found");
    // The same envelope works for a player-data read, so 404 is treated differently from the 201
    // and 204 above.
    EXPECT_TRUE(text_of(h.read(problem, 404)).starts_with("not_found: "));
}

}  // namespace
}  // namespace vantor::host::core
