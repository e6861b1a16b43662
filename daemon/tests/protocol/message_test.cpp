/*
 * Checks that decoding a response extracts its state and version while keeping the entire text as
 * the body, and that malformed responses are refused.
 */
#include "protocol/message.h"

#include <gtest/gtest.h>

namespace vantor::protocol {
namespace {

TEST(Response, KeepsStateVersionAndBody) {
    auto response = decode_response(R"({"state":"stopping","version":16,"instance":"1-2"})");
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->state, "stopping");
    EXPECT_EQ(response->version, 16u);
    // The body still holds instance, which has no check of its own above, so later readers can
    // take further members from it.
    EXPECT_EQ(response->body, R"({"state":"stopping","version":16,"instance":"1-2"})");
    // In turn: state missing, state not a string, version missing, text that is not JSON, and an
    // array in place of an object.
    for (std::string_view body :
         {R"({"version":16})", R"({"state":1,"version":16})", R"({"state":"ready"})", "not json", R"(["ready",16])"}) {
        EXPECT_FALSE(decode_response(body).has_value()) << body;
    }
}

}  // namespace
}  // namespace vantor::protocol
