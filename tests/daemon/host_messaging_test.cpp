// A hosted game's messaging, consent and character router operations
// through the real daemon, signed in on the stand-in: a Python game sends
// each request (written by protoc) on its own connection, the player
// services answer from the JSON fixtures, and protoc reads every answer.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"
#include "tests/support/files.h"
#include "tests/support/hosted_asker.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using testing::LiveDaemon;

// Operations without input, such as get_game_permissions, pass an empty type and text. The key is
// still given for each request, whether or not it is passed on to the player services.
std::string operation(const std::string& name, const std::string& type, const std::string& text,
                      const std::string& key) {
    return testing::operation_request(name, type, text, key, "messaging.proto router.proto");
}

class HostMessaging : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = home_.path() / "data";
        // Besides starting the daemon, this fills player_ with the signed-in player's id.
        // script_fixtures and the expected receipts use it, so neither can be prepared earlier.
        ASSERT_TRUE(testing::start_signed_in(daemon_, standin_, data_, &player_));
    }

    // Every script of the fixture file, for `game`.
    void script_fixtures(const std::string& game) {
        // Read from the source tree through a path set at build time, so the test does not depend
        // on its working directory.
        auto fixtures = json::parse_content(
            testing::read_file(fs::path(VANTOR_SOURCE_DIR) / "tests" / "platform" / "host_messaging.json"));
        ASSERT_TRUE(fixtures);
        for (const auto& entry : fixtures->find("scripts")->as_array()) {
            std::string text = json::to_text(entry);
            // Placeholders are replaced in the serialized text, wherever in the entry they stand.
            // Each search starts again at the beginning until none is left, so a replacement must
            // not contain its own placeholder or the loop would not end. The values go in
            // unescaped and must be plain enough to sit inside a JSON string.
            for (const auto& [from, to] : {std::pair<std::string, std::string>{"{game}", game}, {"{player}", player_}})
                for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
            // The reply is compared as raw text, including the space after the colon. A refused
            // script is reported with its text, and the remaining ones are still sent.
            EXPECT_EQ(standin_.call("POST", "/player/script", text), R"({"ok": true})") << text;
        }
    }

    // The answer's status line and its body as protoc reads it.
    std::string decoded(const std::string& answer, const std::string& message) {
        // Picks the proto file by the answer's message name, first match wins: RouterStatus goes
        // to router.proto by its prefix, while FriendsPage and GamePermissions fall through to
        // messaging.proto. An answer type defined in yet another file needs its own branch before
        // the last one.
        const std::string proto = message == "HostProblem"        ? "problem.proto"
                                  : message.starts_with("Router") ? "router.proto"
                                  : message == "ConsentResult"    ? "host.proto"
                                                                  : "messaging.proto";
        // The result is the status line, a newline and the decoded body, which is the form the
        // expected strings of the test are written in.
        return testing::status_and_body(data_ / "answer.bin", answer, message, proto);
    }

    testing::TempDir home_;
    testing::PlatformStandIn standin_;
    fs::path data_;
    std::optional<LiveDaemon> daemon_;
    std::string player_;
};

TEST_F(HostMessaging, AGameUsesEveryMessagingConsentAndRouterOperation) {
    const std::string game = "game_messaging";
    // The scripts must be in place before the game starts, as the daemon calls the player services
    // while answering it.
    script_fixtures(game);
    struct Ask {
        std::string request;
        std::string message;  // of the answer
        // The complete status line and body, compared for equality, so a field added to an answer
        // fails the row until it is listed here.
        std::string expected;
    };
    const std::string ok = "HTTP/1.1 200 OK\n";
    // The rows are played in this order, and the log check below relies on it. The two sends
    // differ in text and key; the second one's receipt names a sender other than player_, which
    // turns a delivered answer into a 502. The two consent rows sit on either side of the key
    // length limit: 128 characters are accepted, 129 are refused as an invalid identity.
    const std::vector<Ask> asks = {
        {operation("friends_page", "MessagingPageRequest", "limit: 2", "f-1"), "FriendsPage",
         ok + "items {\n  player_id: \"usr_friend_1\"\n  display_name: \"Ada\"\n}\n"
              "items {\n  player_id: \"usr_friend_2\"\n  display_name: \"Brook\"\n  handle: \"brook\"\n"
              "  status: FRIEND_STATUS_IN_THIS_GAME\n}"},
        {operation("friends_page", "MessagingPageRequest", "cursor: \"c-1\"", "f-2"), "FriendsPage",
         ok + "next_cursor: \"c-2\""},
        {operation("conversations_page", "MessagingPageRequest", "", "c-1"), "ConversationsPage",
         ok + "items {\n  player_id: \"usr_friend_1\"\n  display_name: \"Ada\"\n  last_message {\n    id: \"m-3\"\n"
              "    sequence: 3\n    sender_id: \"usr_friend_1\"\n    text: \"see you\"\n"
              "    created_at: \"2030-01-01T00:00:00Z\"\n  }\n  last_read_sequence: 2\n  unread: 1\n}"},
        {operation("messages_page", "MessagingHistoryRequest", "player_id: \"usr_friend_1\" after: 3", "m-1"),
         "MessagesPage",
         ok + "items {\n  id: \"m-4\"\n  sequence: 4\n  sender_id: \"usr_friend_1\"\n  text: \"hi\"\n"
              "  created_at: \"2030-01-01T00:01:00Z\"\n}"},
        {operation("send_message", "MessagingSendRequest", "player_id: \"usr_friend_1\" text: \"hello\"", "s-1"),
         "SendReceipt",
         ok + "id: \"m-5\"\nsequence: 5\nsender_id: \"" + player_ + "\"\ncreated_at: \"2030-01-01T00:02:00Z\""},
        // Answered as sent by someone else.
        {operation("send_message", "MessagingSendRequest", "player_id: \"usr_friend_1\" text: \"again\"", "s-2"),
         "HostProblem",
         "HTTP/1.1 502 Bad Gateway\ncode: \"upstream_invalid\"\nmessage: \"message sender identity is invalid\""},
        {operation("mark_messages_read", "MessagingReadRequest", "player_id: \"usr_friend_1\" sequence: 5", "r-1"),
         "ReadReceipt", ok + "player_id: \"usr_friend_1\"\nlast_read_sequence: 5"},
        {operation("get_game_permissions", "", "", "p-1"), "GamePermissions",
         ok + "game_id: \"" + game +
             "\"\nbuild_id: \"build_1\"\nrevision: 2\n"
             "permissions {\n  permission: GAME_PERMISSION_SOCIAL_FRIENDS_READ\n  state: PERMISSION_STATE_GRANTED\n"
             "  declared: true\n}\npermissions {\n  permission: GAME_PERMISSION_DEVICE_MICROPHONE\n"
             "  state: PERMISSION_STATE_UNDECLARED\n  declared: false\n}"},
        // No desktop program is watching the social service: nothing can
        // be shown, and the game hears so at once.
        {operation("request_game_consent", "ConsentRequest", "permissions: GAME_PERMISSION_SOCIAL_FRIENDS_READ",
                   std::string(128, 'k')),
         "ConsentResult", ok + "presentation: CONSENT_PRESENTATION_UNAVAILABLE"},
        {operation("request_game_consent", "ConsentRequest", "permissions: GAME_PERMISSION_SOCIAL_FRIENDS_READ",
                   std::string(129, 'k')),
         "HostProblem",
         "HTTP/1.1 400 Bad Request\ncode: \"invalid_request\"\nmessage: \"consent request identity is invalid\""},
        {operation("get_router_status", "", "", "g-1"), "RouterStatus",
         ok + "game_id: \"" + game +
             "\"\navailable: true\ncharacters {\n  id: \"guide\"\n  name: \"Guide\"\n  has_voice: true\n}\n"
             "kinds: \"reply\"\nversion: \"3\""},
        {operation("request_router_reply", "RouterCharacterReplyRequest",
                   "request_id: \"req_reply_1\" character: \"guide\" text: \"Hi\"", "x-1"),
         "RouterCharacterReply",
         ok + "request_id: \"req_reply_1\"\nexchange_id: \"ex_1\"\ncharacter: \"guide\"\ntext: \"Welcome.\"\n"
              "usage {\n  input_tokens: 12\n  output_tokens: 3\n}"},
        {operation("request_router_speech", "RouterSpeechRequest", "request_id: \"req_speech_1\" text: \"Hello\"",
                   "x-2"),
         "RouterSpeech",
         ok + "request_id: \"req_speech_1\"\naudio: \"\\000\\001\\002\"\nmime_type: \"audio/ogg\"\n"
              "usage {\n  characters: 5\n}"},
        {operation("request_router_transcription", "RouterTranscribeRequest",
                   "request_id: \"req_listen_1\" audio: \"abc\" mime_type: \"audio/ogg\"", "x-3"),
         "RouterTranscript",
         ok + "request_id: \"req_listen_1\"\ntext: \"hello\"\nlanguage: \"en\"\nusage {\n  audio_ms: 900\n}"},
        {operation("request_router_image", "RouterImageRequest", "request_id: \"req_image_1\" prompt: \"a cat\"",
                   "x-4"),
         "RouterImage",
         ok + "request_id: \"req_image_1\"\nimage: \"\\211PN\"\nmime_type: \"image/png\"\nusage {\n  images: 1\n}"},
        {operation("report_router_exchange", "RouterReportRequest",
                   "request_id: \"req_report_1\" exchange_id: \"ex_1\" reason: \"rude\"", "x-5"),
         "RouterReportReceipt", ok + "report_id: \"rep_1\"\nexchange_id: \"ex_1\"\nstatus: \"received\""},
    };
    std::vector<std::string> requests;
    for (const auto& ask : asks) requests.push_back(ask.request);
    const auto answers = testing::play_asker(standin_, *daemon_, data_, game, requests);
    // Fatal, because the loop below pairs answers[i] with asks[i].
    ASSERT_EQ(answers.size(), asks.size());
    for (std::size_t i = 0; i < asks.size(); ++i) {
        // Checked apart from the body because the decoded text carries only the status line, not
        // the headers. It holds for the 400 and 502 rows too: problems are protobuf messages like
        // any other answer.
        EXPECT_NE(answers[i].find("Content-Type: application/protobuf\r\n"), std::string::npos) << i;
        EXPECT_EQ(decoded(answers[i], asks[i].message), asks[i].expected) << i;
    }

    // What the player services were sent: the game's own paths with its
    // identity, a changing call's key, and bodies as the platform reads them.
    auto log = json::parse_content(standin_.call("GET", "/player/log", ""));
    ASSERT_TRUE(log);
    std::vector<std::string> sent;
    for (const auto& entry : log->as_array()) {
        // Every log entry needs a key member, since its kind is read at once. A call sent without
        // a key has a value there that is not a string and is written as "-".
        const json::Value* key = entry.find("key");
        // Flattens an entry to "METHOD path?query key identity", so one vector comparison covers
        // order, count and content. The question mark stays when the query is empty, as in
        // "/permissions? - ".
        sent.push_back(LiveDaemon::text_of(&entry, "method") + " " + LiveDaemon::text_of(&entry, "path") + "?" +
                       LiveDaemon::text_of(&entry, "query") + " " +
                       (key->kind() == json::Kind::string ? key->as_string() : "-") + " " +
                       LiveDaemon::text_of(&entry, "identity"));
    }
    const std::string games = "/v1/games/" + game;
    const std::string identity = "windows rel_1 build_1";
    // Fourteen calls for sixteen requests: neither consent request reaches the player services.
    // Send s-2 is listed although the game got a 502, so its receipt was rejected only after the
    // call was made. Paging calls carry a limit even when the game named none: 20 for the second
    // friends page, 2 for conversations and messages. Only the sends and the read mark pass their
    // key on; the router calls were given x-1 to x-5 and log "-".
    EXPECT_EQ(sent, (std::vector<std::string>{
                        "GET " + games + "/player-friends?limit=2 - " + identity,
                        "GET " + games + "/player-friends?cursor=c-1&limit=20 - " + identity,
                        "GET " + games + "/conversations?limit=2 - " + identity,
                        "GET " + games + "/conversations/usr_friend_1/messages?after=3&limit=2 - " + identity,
                        "POST " + games + "/conversations/usr_friend_1/messages? s-1 " + identity,
                        "POST " + games + "/conversations/usr_friend_1/messages? s-2 " + identity,
                        "PUT " + games + "/conversations/usr_friend_1/read? r-1 " + identity,
                        "GET " + games + "/permissions? - " + identity,
                        "GET " + games + "/router/status? - " + identity,
                        "POST " + games + "/router/character.reply? - " + identity,
                        "POST " + games + "/router/speech? - " + identity,
                        "POST " + games + "/router/transcribe? - " + identity,
                        "POST " + games + "/router/image? - " + identity,
                        "POST " + games + "/router/reports? - " + identity,
                    }));
    // Entry 4 is the first send, after two friends pages, one conversations page and one messages
    // page; a call added before it moves the index. The body holds the text alone, as the
    // recipient already stands in the path.
    EXPECT_EQ(LiveDaemon::text_of(&log->as_array()[4], "body"), "text: \"hello\"\n");
}

}  // namespace
}  // namespace vantor
