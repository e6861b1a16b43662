// The launch payload's records: both forms at every level, the reading
// errors, and the empty launch pin.

#include <gtest/gtest.h>

#include "host/launch/records.h"

namespace vantor::launch {
namespace {

constexpr std::string_view kObject = R"({
  "v": 2, "type": "vantor.launch.v2", "aud": "lanternmoor-runtime", "receiptId": "rc1",
  "principal": {"userId": "u1"},
  "game": {"gameId": "g1", "gameSlug": "moor"},
  "allocation": {"buildId": "b1", "releaseId": "r1", "worldId": "w1", "sessionId": "s1",
                 "connectionGeneration": 3,
                 "endpoint": {"host": "world.example", "port": 443, "webUrl": "wss://world.example/v1/worlds/w1/a"}},
  "joinGrant": {"ticket": "tk"},
  "clientArtifact": {"uri": "https://cdn.example/c", "sha256": "ab",
                     "compositionId": "cmp", "schemaHash": "sh"},
  "issuedAt": 1000, "expiresAt": 2000
})";

constexpr std::string_view kArray =
    R"([2,"vantor.launch.v2","lanternmoor-runtime","rc1",["u1"],["g1","moor"],)"
    R"(["b1","r1","w1","s1",3,["world.example",443,"wss://world.example/v1/worlds/w1/a"]],)"
    R"(["tk"],["https://cdn.example/c","ab","cmp","sh"],1000,2000])";

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string out(text);
    const auto at = out.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    out.replace(at, from.size(), to);
    return out;
}

std::string error_of(std::string_view text) {
    auto read = parse_launch_payload(text);
    EXPECT_FALSE(read) << text;
    return read ? "" : read.error().message;
}

TEST(LaunchPayloadRecords, BothFormsReadToEqualRecords) {
    auto object = parse_launch_payload(kObject);
    ASSERT_TRUE(object) << object.error().message;
    auto array = parse_launch_payload(kArray);
    ASSERT_TRUE(array) << array.error().message;
    EXPECT_TRUE(*object == *array);
    EXPECT_EQ(object->join_grant.ticket.view(), "tk");
    EXPECT_EQ(object->allocation.endpoint.host.view(), "world.example");
    EXPECT_EQ(object->client_artifact.uri.view(), "https://cdn.example/c");
    EXPECT_EQ(object->allocation.endpoint.port, 443);
    // Forms mix freely across levels.
    auto mixed =
        parse_launch_payload(replaced(kObject, R"({"gameId": "g1", "gameSlug": "moor"})", R"(["g1", "moor"])"));
    ASSERT_TRUE(mixed);
    EXPECT_TRUE(*mixed == *object);
    auto mixed_array = parse_launch_payload(replaced(kArray, R"(["u1"])", R"({"userId":"u1"})"));
    ASSERT_TRUE(mixed_array);
    EXPECT_TRUE(*mixed_array == *object);
    EXPECT_TRUE(parse_launch_payload(std::string(kObject) + "\n"));
}

TEST(LaunchPayloadRecords, DefaultsAndTheLaunchPin) {
    auto bare =
        parse_launch_payload(replaced(replaced(kObject, R"(, "webUrl": "wss://world.example/v1/worlds/w1/a")", ""),
                                      R"(,
                     "compositionId": "cmp", "schemaHash": "sh")",
                                      ""));
    ASSERT_TRUE(bare) << bare.error().message;
    EXPECT_TRUE(bare->allocation.endpoint.web_url.empty());
    EXPECT_TRUE(bare->client_artifact.composition_id.empty());
    EXPECT_TRUE(bare->client_artifact.schema_hash.empty());
    auto short_arrays = parse_launch_payload(replaced(
        replaced(kArray, R"(["world.example",443,"wss://world.example/v1/worlds/w1/a"])", R"(["world.example",443])"),
        R"(["https://cdn.example/c","ab","cmp","sh"])", R"(["https://cdn.example/c","ab"])"));
    ASSERT_TRUE(short_arrays);
    EXPECT_TRUE(*short_arrays == *bare);
    EXPECT_TRUE(parse_launch_payload(
        replaced(kObject, R"("webUrl": "wss://world.example/v1/worlds/w1/a")", R"("webUrl": "")")));
    EXPECT_EQ(
        error_of(replaced(kObject, R"("compositionId": "cmp")", R"("compositionId": "")")).find("empty launch pin"),
        0u);
    EXPECT_NE(error_of(replaced(kObject, R"("schemaHash": "sh")", R"("schemaHash": "")")).find("empty launch pin"),
              std::string::npos);
    EXPECT_NE(error_of(replaced(kArray, R"("cmp")", R"("")")).find("empty launch pin"), std::string::npos);
    EXPECT_TRUE(parse_launch_payload(replaced(kObject, R"("schemaHash": "sh")", R"("schemaHash": " ")")));
    EXPECT_EQ(error_of(replaced(kObject, R"("schemaHash": "sh")", R"("schemaHash": null)")).find("empty launch pin"),
              std::string::npos);
    EXPECT_FALSE(parse_launch_payload(
        replaced(kObject, R"("webUrl": "wss://world.example/v1/worlds/w1/a")", R"("webUrl": null)")));
}

TEST(LaunchPayloadRecords, ReadingErrorsNameWhatFailed) {
    struct Case {
        std::string text;
        std::string_view expected;  // a part of the message
    };
    const std::vector<Case> cases{
        {replaced(kObject, R"("expiresAt": 2000)", R"("expiresAt": 2000, "extra": 1)"), "unknown field `extra`"},
        {replaced(kObject, R"("userId": "u1")", R"("UserId": "u1")"), "unknown field `UserId`"},
        {replaced(kObject, R"("ticket": "tk")", R"("ticket": "tk", "ticket": "tk")"), "duplicate field `ticket`"},
        {replaced(kObject, R"(, "expiresAt": 2000)", ""), "missing field `expiresAt`"},
        {replaced(kObject, R"("v": 2, "type": "vantor.launch.v2", )", ""), "missing field `v`"},
        {R"([2,"vantor.launch.v2","lanternmoor-runtime","rc1",["u1"],["g1","moor"],)"
         R"(["b1","r1","w1","s1",3,["h",443]],["tk"],["https://c","ab"],1000])",
         "invalid length 10, expected struct LaunchPayload with 11 elements"},
        {R"([2,"vantor.launch.v2","lanternmoor-runtime","rc1",["u1"],["g1","moor"],)"
         R"(["b1","r1","w1","s1",3,["h",443]],["tk"],["https://c","ab"],1000,2000,3])",
         "invalid length 12"},
        {replaced(kObject, R"("port": 443)", R"("port": 65536)"), "invalid value"},
        {replaced(kObject, R"("port": 443)", R"("port": -1)"), "invalid value"},
        {replaced(kObject, R"("port": 443)", R"("port": 443.0)"), "invalid type"},
        {replaced(kObject, R"("v": 2)", R"("v": 4294967296)"), "invalid value"},
        {replaced(kObject, R"("v": 2)", R"("v": "2")"), "invalid type"},
        {replaced(kObject, R"("issuedAt": 1000)", R"("issuedAt": 9223372036854775808)"), "invalid"},
        {replaced(kObject, R"("issuedAt": 1000)", R"("issuedAt": 1e3)"), "invalid type"},
        {replaced(kObject, R"("connectionGeneration": 3)", R"("connectionGeneration": 18446744073709551616)"),
         "invalid"},
        {replaced(kObject, R"("ticket": "tk")", R"("ticket": null)"), "invalid type"},
        {std::string(kObject) + " {}", "trailing"},
        {"", "EOF"},
        {"  \n ", "EOF"},
        {"null", "invalid type"},
    };
    for (const auto& c : cases)
        EXPECT_NE(error_of(c.text).find(c.expected), std::string::npos) << c.text << "\n" << error_of(c.text);
}

TEST(LaunchPayloadRecords, BoundsBelongToTheChecksNotTheReader) {
    auto read = parse_launch_payload(replaced(
        replaced(replaced(replaced(kObject, R"("port": 443)", R"("port": 0)"), R"("v": 2)", R"("v": 4294967295)"),
                 R"("connectionGeneration": 3)", R"("connectionGeneration": 18446744073709551615)"),
        R"("issuedAt": 1000)", R"("issuedAt": -1)"));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->allocation.endpoint.port, 0);
    EXPECT_EQ(read->v, 4294967295u);
    EXPECT_EQ(read->issued_at, -1);
    auto ports = parse_launch_payload(replaced(kObject, R"("port": 443)", R"("port": 65535)"));
    ASSERT_TRUE(ports);
    EXPECT_EQ(ports->allocation.endpoint.port, 65535);
}

}  // namespace
}  // namespace vantor::launch
