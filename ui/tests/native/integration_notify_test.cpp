// Finished installs and new messages reach a notification server of the
// test's own as Notify calls, with their titles and bodies.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "../peer_process.h"
#include "framework/notifications.h"
#include "json/value.h"
#include "native/integration/integration.h"
#include "social/records.h"

namespace vantor::ui::integration {
namespace {

namespace fs = std::filesystem;
using framework::test::PeerProcess;
using framework::test::read_text;
using framework::test::spin_until;

TEST(IntegrationNotify, AnnouncementsAreNotifyCalls) {
    // A writable array, because mkdtemp puts the chosen name over the six X characters in place.
    char pattern[] = "/tmp/vantor-integration-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern, record = dir / "record";
    PeerProcess server({"/usr/bin/python3", VANTOR_TEST_PEERS "/notification_server.py", record.string(), "body"});
    ASSERT_TRUE(server.started()) << server.error();
    // The server must have written its first line before anything is sent, or a call could go out
    // with nobody there to record it.
    ASSERT_TRUE(spin_until([&] { return read_text(record).starts_with("ready\n"); }));

    framework::Notifications notifications("Vantor Games");
    // Returns nothing, which is what allows ASSERT_TRUE in it. A failure there leaves this lambda
    // only, and the test itself runs on.
    const Notify notify = [&](std::string_view title, std::string_view body) {
        auto shown = notifications.show(title, body);
        ASSERT_TRUE(shown) << shown.error();
    };
    Integration state;
    library::Snapshot before;
    before.player_id = "p";
    before.preferences.notifications = true;
    library::Item item;
    item.game_id = "star-race";
    item.title = "Star Race";
    item.status = library::Status::verifying;
    before.items = {item};
    // Copied before the change, so the two snapshots differ in nothing but the item's status and
    // its installed flag.
    auto after = before;
    after.items[0].status = library::Status::complete;
    after.items[0].installed = true;
    // The first snapshot is only the reference. The announcement comes from the second call, which
    // finds the item finished.
    state.note_library(before, notify);
    state.note_library(after, notify);

    social::Notice message;
    message.id = "n1";
    message.subject = social::subject::DirectMessage{"u"};
    message.player = social::Player{"u", "Ada", std::nullopt};
    int page = 0;
    // The first fetch returns an empty list and later ones the message. A player's first batch is
    // recorded without being shown, so a message in it would never reach the server.
    Integration::SocialSource source{[&](const std::string&) {
                                         ++page;
                                         std::vector<social::Notice> list;
                                         if (page > 1) list.push_back(message);
                                         return std::optional(list);
                                     },
                                     [] { return false; }};
    state.notify_social("p", source, notify);
    state.notify_social("p", source, notify);

    std::vector<std::pair<std::string, std::string>> calls;
    // The server writes its record in its own time, so the file is read again until both calls are
    // there.
    ASSERT_TRUE(spin_until([&] {
        // Each try reads the whole file from the start, so calls collected by the try before must
        // go or they would count twice.
        calls.clear();
        std::string text = read_text(record);
        // Skips the `ready` line, which is not a call.
        std::size_t start = text.find('\n') + 1;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            auto value = json::parse_content(std::string_view(text).substr(start, end - start));
            if (value) calls.emplace_back(value->find("summary")->as_string(), value->find("body")->as_string());
            start = end + 1;
        }
        // At least two, not exactly two, so that an unexpected third call ends the wait and shows
        // up in the comparison below.
        return calls.size() >= 2;
    }));
    // Order matters too: the install was announced before the message.
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::string>>{
                         {"Star Race is ready to play", "Open Vantor Games to play."},
                         {"Ada sent you a message", "Open Vantor Games to answer."}}));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vantor::ui::integration
