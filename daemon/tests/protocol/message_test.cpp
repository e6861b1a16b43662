#include "protocol/message.h"

#include <gtest/gtest.h>

namespace vantor::protocol {
namespace {

TEST(Request, EncodesBareAndFieldCommandsCompactly) {
    EXPECT_EQ(encode_request({16, {CommandKind::status, ""}}), R"({"version":16,"command":"status"})");
    EXPECT_EQ(encode_request({16, {CommandKind::catalog, R"({"cursor":null})"}}),
              R"({"version":16,"command":{"catalog":{"cursor":null}}})");
}

TEST(Request, DecodesWhatItEncodes) {
    for (Request request : {Request{16, {CommandKind::shutdown, ""}},
                            Request{16, {CommandKind::catalog, R"({"cursor":null,"shelf":"new"})"}},
                            Request{15, {CommandKind::status, ""}}}) {
        auto decoded = decode_request(encode_request(request));
        ASSERT_TRUE(decoded.has_value()) << encode_request(request);
        EXPECT_EQ(decoded->version, request.version);
        EXPECT_EQ(decoded->command, request.command);
    }
}

TEST(Request, RefusalsAreOneMessage) {
    for (std::string_view body : {
             R"({"version":16,"command":"status"} {})",   // a second value
             R"({"version":16,"command":"stat"})",        // unknown command
             R"({"version":16})",                          // no command
             R"({"command":"status"})",                    // no version
             R"({"version":-1,"command":"status"})",
             R"({"version":16,"command":{"a":1,"b":2}})",
             R"([16,"status"])",
             "{\"version\":16,\"command\":\"st\xff\"}",    // not UTF-8
             "",
         }) {
        auto decoded = decode_request(body);
        ASSERT_FALSE(decoded.has_value()) << body;
        EXPECT_EQ(decoded.error().report(), R"(Custom { kind: InvalidData, error: "invalid desktop message" })");
    }
    // White space around the value is fine.
    EXPECT_TRUE(decode_request(" \t\r\n{\"version\":16,\"command\":\"status\"}\n  ").has_value());
}

TEST(Response, KeepsStateVersionAndBody) {
    auto response = decode_response(R"({"state":"stopping","version":16,"instance":"1-2"})");
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->state, "stopping");
    EXPECT_EQ(response->version, 16u);
    EXPECT_EQ(response->body, R"({"state":"stopping","version":16,"instance":"1-2"})");
    for (std::string_view body : {R"({"version":16})", R"({"state":1,"version":16})", R"({"state":"ready"})",
                                  "not json", R"(["ready",16])"}) {
        EXPECT_FALSE(decode_response(body).has_value()) << body;
    }
}

}  // namespace
}  // namespace vantor::protocol
