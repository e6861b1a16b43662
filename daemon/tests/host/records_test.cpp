/*
 * Checks the fixed texts that permissions and consent answers turn into, and which failed pipe
 * reads count as the end of the data. Permission texts are compared both bare and as JSON, so the
 * two forms cannot drift apart. The pipe cases pass one read result in and compare the whole
 * result that comes out, be it a byte count or an error.
 */
#include "host/records.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace vantor::host {
namespace {

TEST(HostTexts, PermissionsAndConsentOutcomes) {
    const std::pair<Permission, std::string_view> permissions[] = {
        {Permission::social_friends_read, "social.friends.read"},
        {Permission::social_messages_read, "social.messages.read"},
        {Permission::social_messages_send, "social.messages.send"},
        {Permission::social_messages_read_state_write, "social.messages.read_state.write"},
        {Permission::game_chat_send, "game.chat.send"},
        {Permission::device_microphone, "device.microphone"},
    };
    for (auto [permission, text] : permissions) {
        EXPECT_EQ(permission_text(permission), text);
        EXPECT_EQ(json::to_json(permission), "\"" + std::string(text) + "\"");
    }
    // The list keeps the order it was given.
    EXPECT_EQ(json::to_json(std::vector{Permission::device_microphone, Permission::social_friends_read}),
              R"(["device.microphone","social.friends.read"])");
    EXPECT_EQ(json::to_json(ConsentAnswer{ConsentOutcome::presented}), R"({"presentation":"presented"})");
    EXPECT_EQ(json::to_json(ConsentAnswer{ConsentOutcome::dismissed}), R"({"presentation":"dismissed"})");
    EXPECT_EQ(json::to_json(ConsentAnswer{ConsentOutcome::unavailable}), R"({"presentation":"unavailable"})");
}

TEST(HostTexts, BrokenPipeIsTheEndOfTheData) {
    using Read = std::expected<std::size_t, std::error_code>;
    // The category is part of an error code's identity, so the failures are built with the
    // system's own.
    const auto failed = [](int code) { return Read(std::unexpected(std::error_code(code, std::system_category()))); };
    EXPECT_EQ(pipe_read_end(Read(17)), Read(17));
    EXPECT_EQ(pipe_read_end(Read(0)), Read(0));
    // A broken or reset pipe becomes a read of 0 bytes, just like an ordinary end.
    EXPECT_EQ(pipe_read_end(failed(EPIPE)), Read(0));
    EXPECT_EQ(pipe_read_end(failed(ECONNRESET)), Read(0));
    // Other errors pass unchanged, so a real failure is not taken for the end.
    EXPECT_EQ(pipe_read_end(failed(EACCES)), failed(EACCES));
    EXPECT_EQ(pipe_read_end(failed(EIO)), failed(EIO));
    // Only the system's own codes: a generic EPIPE of another category passes.
    const Read generic = std::unexpected(std::make_error_code(std::errc::broken_pipe));
    EXPECT_EQ(pipe_read_end(generic), generic);
}

}  // namespace
}  // namespace vantor::host
