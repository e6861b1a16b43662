// A hosted Python game opens, writes to, pages and closes world channels
// through the real daemon, signed in on the stand-in whose channels come
// from tests/platform/host_channels.json; each answer read by protoc.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/hosted_asker.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using testing::LiveDaemon;

// The final argument names the proto files that this file's request types are looked up in, so a
// request whose type is defined elsewhere needs its file added here.
std::string operation(const std::string& name, const std::string& type, const std::string& text,
                      const std::string& key) {
    return testing::operation_request(name, type, text, key, "requests.proto messaging.proto");
}

class HostedChannels : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, which is what lets the test
    // dereference daemon_ without checking it.
    void SetUp() override {
        data_ = home_.path() / "data";
        ASSERT_TRUE(testing::start_signed_in(daemon_, standin_, data_));
    }

    // Every call passes the same answer.bin path, so keep the returned text, not the file, when
    // two answers are to be compared.
    std::string decoded(const std::string& answer, const std::string& message) {
        return testing::decoded_body(data_ / "answer.bin", answer, message, "host.proto messaging.proto problem.proto");
    }

    testing::TempDir home_;
    testing::PlatformStandIn standin_;
    fs::path data_;
    std::optional<LiveDaemon> daemon_;
};

TEST_F(HostedChannels, AHostedGameOpensSendsPagesAndClosesItsWorldChannels) {
    const std::string game = "game_channels";
    // The channel fixture and the world join are both set up before the game runs, because its
    // first requests already depend on them.
    standin_.call("POST", "/channels/fixture", R"({"file":"default"})");
    testing::script_world_join(standin_, game);
    // The order of the requests is part of the test: the handle channel_1 exists only after the
    // lobby opens, and the later sends, pages and closes name it literally. answers[i] belongs to
    // the i-th request, so inserting one shifts every index below.
    const auto answers = testing::play_asker(
        standin_, *daemon_, data_, game,
        {
            operation("join_world", "JoinWorldRequest", "world_id: \"w-1\"", "key-join"),
            operation("open_world_channel", "ChannelOpenRequest", "channel_key: \"lobby\"", "k1"),
            operation("open_world_channel", "ChannelOpenRequest", "channel_key: \"nowhere\"", "k2"),
            operation("send_channel_message", "ChannelSendRequest", "handle_id: \"channel_1\" text: \"good game\"",
                      "send-1"),
            operation("channel_messages_page", "ChannelPageRequest", "handle_id: \"channel_1\"", "k4"),
            operation("channel_messages_page", "ChannelPageRequest", "handle_id: \"channel_1\" cursor: \"2\" limit: 2",
                      "k5"),
            operation("channel_messages_page", "ChannelPageRequest", "handle_id: \"channel_1\" cursor: \"2\" after: 1",
                      "k6"),
            operation("close_world_channel", "ChannelHandleRequest", "handle_id: \"channel_1\"", "k7"),
            operation("close_world_channel", "ChannelHandleRequest", "handle_id: \"channel_1\"", "k8"),
            operation("send_channel_message", "ChannelSendRequest", "handle_id: \"channel_1\" text: \"late\"",
                      "send-2"),
            operation("open_world_channel", "ChannelOpenRequest", "channel_key: \"trade\"", "k9"),
        });
    // Fatal, since the checks below index up to answers[10].
    ASSERT_EQ(answers.size(), 11u);
    // The indexes left out, 2, 6 and 9, are the refusals, whose statuses are checked one by one
    // further down.
    for (std::size_t i : {0, 1, 3, 4, 5, 7, 8, 10})
        EXPECT_TRUE(answers[i].starts_with("HTTP/1.1 200 OK\r\nContent-Type: application/protobuf\r\n"))
            << i << answers[i];
    // The cursors are the host feed's: its epoch and the event's number.
    const std::string first = decoded(answers[1], "WorldChannelOpened");
    // The epoch in the middle of the cursor differs between runs, so the text before it and the
    // event number after it are matched separately.
    EXPECT_TRUE(
        first.starts_with("handle_id: \"channel_1\"\nworld_id: \"w-1\"\nchannel_key: \"lobby\"\nsnapshot {\n  "
                          "revision: 7\n  cursor: \"desktop_"))
        << first;
    EXPECT_TRUE(first.ends_with("_1\"\n}")) << first;
    // The platform's problem passes through, and the number is not spent.
    EXPECT_TRUE(answers[2].starts_with("HTTP/1.1 404 ")) << answers[2];
    // The 25 characters are exactly the code line with its quotes; whatever follows it in the
    // problem is not compared.
    EXPECT_EQ(decoded(answers[2], "HostProblem").substr(0, 25), "code: \"channel_not_found\"");
    EXPECT_EQ(decoded(answers[3], "ChannelReceipt"),
              "id: \"m-new\"\nconversation_id: \"conv-lobby\"\nsequence: 4\nauthor_kind: \"player\"\n"
              "player_id: \"usr_local_player\"\ncreated_at: \"2030-01-01T00:03:00Z\"\n"
              "expires_at: \"2030-01-08T00:03:00Z\"");
    const std::string newest = decoded(answers[4], "ChannelMessagesPage");
    EXPECT_TRUE(newest.starts_with("revision: 3\nitems {\n  id: \"m-3\"")) << newest;
    EXPECT_NE(newest.find("items {\n  id: \"m-2\""), std::string::npos) << newest;
    EXPECT_TRUE(newest.ends_with("next_cursor: \"2\"\nhandle_id: \"channel_1\"")) << newest;
    const std::string older = decoded(answers[5], "ChannelMessagesPage");
    EXPECT_NE(older.find("id: \"m-1\""), std::string::npos) << older;
    // The cursor is exclusive: "2" leaves out m-2 and goes on with m-1. The missing next_cursor
    // then marks the last page.
    EXPECT_EQ(older.find("id: \"m-2\""), std::string::npos) << older;
    EXPECT_EQ(older.find("next_cursor"), std::string::npos) << older;
    // The same cursor was accepted in the request before; here it comes together with after, and
    // that request is refused.
    EXPECT_TRUE(answers[6].starts_with("HTTP/1.1 400 ")) << answers[6];
    EXPECT_EQ(decoded(answers[6], "HostProblem"), "code: \"invalid_request\"\nmessage: \"channel request is invalid\"");
    EXPECT_EQ(decoded(answers[7], "WorldChannelClosed"), "closed: true");
    // Closing a handle twice gives the same success, so a game may repeat a close.
    EXPECT_EQ(decoded(answers[8], "WorldChannelClosed"), "closed: true");
    // Unlike a second close, a send on the closed handle is refused, and its text "late" must also
    // be absent from the log checked at the end.
    EXPECT_TRUE(answers[9].starts_with("HTTP/1.1 409 ")) << answers[9];
    EXPECT_EQ(decoded(answers[9], "HostProblem"),
              "code: \"admission_changed\"\nmessage: \"channel admission has changed\"");
    // Numbers go on after a close; the feed's third event is its snapshot.
    const std::string second = decoded(answers[10], "WorldChannelOpened");
    EXPECT_TRUE(
        second.starts_with("handle_id: \"channel_2\"\nworld_id: \"w-1\"\nchannel_key: \"trade\"\nsnapshot "
                           "{\n  revision: 2\n  cursor: \"desktop_"))
        << second;
    EXPECT_TRUE(second.ends_with("_3\"\n}")) << second;
    // Cutting at the last underscore drops the event number, and starting at "desktop_" drops the
    // fields before it: "desktop_E_1" and "desktop_E_3" both become "desktop_E". Equal results
    // mean both channels were opened on one feed epoch.
    EXPECT_EQ(first.substr(0, first.rfind('_')).substr(first.find("desktop_")),
              second.substr(0, second.rfind('_')).substr(second.find("desktop_")));

    // The one message sent, in the admitted session, with the game's key.
    auto log = json::parse_content(standin_.call("GET", "/channels/log", ""));
    ASSERT_TRUE(log);
    // The whole array is compared, so an extra send would fail here as well as a wrong one.
    EXPECT_EQ(json::to_text(*log->find("sent")),
              R"([{"channel":"lobby","text":"good game","sessionId":"s-1","generation":5,"key":"send-1"}])");
}

}  // namespace
}  // namespace vantor
