// player_data_read against records written by protobuf: the two-byte empty
// record, the 65,536-byte bound, revision texts, digests (sha256sum's), the
// capability, a platform problem, and fields the game never sees.

#include "host/core/player_data.h"

#include <gtest/gtest.h>

#include "platform_protocol/bodies.pb.h"
#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor::host::core {
namespace {

std::string sha256sum(const std::string& bytes) {
    testing::TempDir dir;
    std::ofstream(dir.path() / "data", std::ios::binary) << bytes;
    return testing::shell_output("sha256sum " + (dir.path() / "data").string() + " | cut -d' ' -f1");
}

struct Record {
    bool exists = true;
    std::string revision = "3";
    std::string data = R"({"a":1})";
    std::optional<std::uint64_t> bytes;
    std::optional<std::string> sha256;
    std::string updated_at = "2030-01-01T00:00:00Z";

    std::string encoded() const {
        platform::v1::PlayerDataRecord m;
        m.set_exists(exists);
        m.set_revision(revision);
        m.set_data_json(data);
        m.set_bytes(bytes.value_or(data.size()));
        m.set_sha256(sha256 ? *sha256 : sha256sum(data));
        m.set_updated_at(updated_at);
        return m.SerializeAsString();
    }
};

struct Host {
    explicit Host(bool matchmaking = true) : host(gate, GameBinding{"game-1", "build-1", matchmaking, false}) {}
    Outcome read(const std::string& body, std::uint16_t status = 200) {
        return player_data_read(
            host, json::Value(json::Object{}),
            [&](model::UpstreamRequest request, std::uint32_t) -> std::expected<RawAnswer, UpstreamFailure> {
                path = request.method + " " + request.path;
                return RawAnswer{status, std::vector<std::uint8_t>(body.begin(), body.end())};
            });
    }
    SessionGate gate{"player"};
    HostState host;
    std::string path;
};

std::string text_of(const Outcome& outcome) {
    if (!outcome) return outcome.error().code + ": " + outcome.error().message;
    return "200";
}

TEST(PlayerData, RecordsAcceptedAndRefused) {
    const std::string big(65536 - 8, 'x');
    struct Case {
        const char* name;
        std::function<void(Record&)> change;
        bool accepted;
    };
    const auto nothing = [](Record& r) {
        r.exists = false;
        r.revision = "0";
        r.data = "{}";
        r.updated_at = "";
    };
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
    };
    for (const auto& c : cases) {
        Host h;
        Record record;
        c.change(record);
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
    auto answer = h.read(extra);
    ASSERT_TRUE(answer) << text_of(answer);
    EXPECT_EQ(h.path, "GET /v1/player-data");
    EXPECT_EQ(answer->content_type, "application/protobuf");
    EXPECT_EQ(std::string(answer->body.begin(), answer->body.end()), Record{}.encoded());
    EXPECT_EQ(text_of(h.read(Record{}.encoded(), 203)), "upstream_invalid: player data response was invalid");
    EXPECT_EQ(text_of(h.read("\xff")), "upstream_invalid: upstream response was invalid");
    Host off(false);
    EXPECT_EQ(text_of(off.read(Record{}.encoded())),
              "capability_unavailable: player data is unavailable for this Host");
    EXPECT_TRUE(off.path.empty());
    EXPECT_EQ(text_of(player_data_read(h.host, json::Value(json::Object{{"x", json::Value(1)}}), {})).substr(0, 13),
              "invalid_shape");
}

}  // namespace
}  // namespace vantor::host::core
