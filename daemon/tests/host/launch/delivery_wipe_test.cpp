// A program of its own: it replaces operator new and delete. A delivered
// launch's join ticket never reaches a freed block: not from the carrier,
// the payload text, the compared copies, the accepted record, the written
// JSON or the game's message.

#include <gtest/gtest.h>

#include "host/launch/delivery.h"
#include "host/wire/launch_answer.h"
#include "json/value.h"
#include "tests/support/freed_memory.h"
#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor::launch {
namespace {

constexpr std::string_view kTicket = "jt-7f3a9c1e5d8b2f4a-ticket";
const std::string kSha(64, 'a');

std::string carrier() {
    const std::string protos = std::string(VANTOR_SOURCE_DIR) + "/daemon/src/platform_protocol";
    const std::string json =
        R"({"v":2,"type":"vantor.launch.v2","aud":"lanternmoor-runtime","receiptId":"rc-1","principal":{"userId":"usr_1"},)"
        R"("game":{"gameId":"game_1","gameSlug":"game-one"},"allocation":{"buildId":"build_1","releaseId":"rel_1",)"
        R"("worldId":"w-1","sessionId":"s-1","connectionGeneration":5,"endpoint":{"host":"play.example","port":7777,)"
        R"("webUrl":"wss://play.example/v1/worlds/w-1/c-1"}},"joinGrant":{"ticket":")" +
        std::string(kTicket) + R"("},"clientArtifact":{"uri":"https://cdn.example/b.zip","sha256":")" + kSha +
        R"("},"issuedAt":1000000,"expiresAt":1050000})";
    const std::string b64 = testing::shell_output("printf %s " + testing::shell_quote(json) + " | base64 -w0");
    const std::string text =
        "payload_b64: \"" + b64 +
        "\" payload { v: 2 type: \"vantor.launch.v2\" aud: \"lanternmoor-runtime\" receipt_id: \"rc-1\" principal { "
        "user_id: \"usr_1\" } game { game_id: \"game_1\" game_slug: \"game-one\" } allocation { build_id: \"build_1\" "
        "release_id: \"rel_1\" world_id: \"w-1\" session_id: \"s-1\" connection_generation: 5 endpoint { host: "
        "\"play.example\" port: 7777 web_url: \"wss://play.example/v1/worlds/w-1/c-1\" } } join_grant { ticket: \"" +
        std::string(kTicket) + "\" } client_artifact { uri: \"https://cdn.example/b.zip\" sha256: \"" + kSha +
        "\" } issued_at: 1000000 expires_at: 1050000 }";
    return testing::from_hex(
        testing::shell_output("printf %s " + testing::shell_quote(text) +
                              " | protoc --encode=vantor.platform.v1.SignedLaunchEnvelope --proto_path=" + protos +
                              " launch.proto | od -An -v -tx1 | tr -d ' \\n'"));
}

TEST(LaunchDeliveryWipe, ReleasedCarriersPayloadsAndRecordsReadZero) {
    const std::string body = carrier();
    ASSERT_FALSE(body.empty());
    const LaunchExpectation expected{"usr_1", "game_1", "rel_1", "build_1", kSha, "", ""};
    host::core::AllocationGrant grant;
    grant.build_id = "build_1";
    grant.host = "play.example";
    grant.port = 7777;
    grant.session_id = "s-1";
    grant.world_id = "w-1";
    grant.effective_generation = grant.connection_generation = 5;
    grant.join_ticket = json::SecretText(kTicket);
    const CarrierFetch fetch = [&](auto, auto, auto, auto) -> std::expected<CarrierAnswer, std::uint8_t> {
        return CarrierAnswer{200, WipedBytes(std::vector<std::uint8_t>(body.begin(), body.end())), true};
    };
    const ClockMs now = [] { return std::optional<std::int64_t>(1000000); };

    testing::freed_memory::watch(kTicket);
    {
        auto delivered = deliver_launch(expected, grant, "key-1", fetch, now);
        ASSERT_TRUE(delivered);
        // What the game gets: the written text as its message, wiped once
        // written.
        auto payload = json::parse_tree(delivered->text.view());
        ASSERT_TRUE(payload);
        auto message = host::wire::encode_launch_payload(*payload);
        json::wipe_json_value(*payload);
        ASSERT_TRUE(message);
        EXPECT_NE(std::string_view(reinterpret_cast<const char*>(message->data()), message->size()).find(kTicket),
                  std::string_view::npos);
        message->resize(message->capacity());
        std::fill(message->begin(), message->end(), std::uint8_t{0});
    }
    EXPECT_EQ(testing::freed_memory::stop(), 0);
}

}  // namespace
}  // namespace vantor::launch
