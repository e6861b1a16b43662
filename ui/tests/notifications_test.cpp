// Notifications reach a notification server of the test's own on the
// private session bus, which records every call it gets.

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "framework/notifications.h"
#include "json/value.h"
#include "peer_process.h"

namespace vantor::framework {
namespace {

namespace fs = std::filesystem;
using test::PeerProcess;
using test::read_text;
using test::spin_until;

// Checks Notifications by what reaches the other end of the bus: a Python server, started by each
// test, writes the calls it gets to a record file in a temporary directory of that test.
// start_server returns once the file begins with its ready line, and calls() then parses the JSON
// lines after it, rereading the file each time. A test reads the record right after show, without
// waiting, so a successful show has to mean that the server has already recorded the call.
class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the six X's in place with the name it chose.
        char pattern[] = "/tmp/vantor-notify-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        record_ = dir_ / "record";
    }
    void TearDown() override {
        // Ends the server first: the PeerProcess destructor sends SIGTERM and waits, so nothing
        // writes to the record while its directory is being removed.
        server_.reset();
        fs::remove_all(dir_);
    }

    void start_server(std::vector<std::string> capabilities) {
        // PeerProcess does not search PATH, hence the absolute path of the interpreter.
        std::vector<std::string> argv{"/usr/bin/python3", VANTOR_TEST_PEERS "/notification_server.py",
                                      record_.string()};
        // Capabilities follow the record path as separate arguments, so {"body"} adds one and
        // {"body", "body-markup"} two.
        argv.insert(argv.end(), capabilities.begin(), capabilities.end());
        server_ = std::make_unique<PeerProcess>(argv);
        ASSERT_TRUE(server_->started()) << server_->error();
        // started() only says that the process exists. Until the ready line is written, show could
        // still find no server; a record file that does not exist yet reads as empty text and just
        // keeps the wait going.
        ASSERT_TRUE(spin_until([&] { return read_text(record_).starts_with("ready\n"); }));
    }

    // The recorded Notify calls, in order.
    std::vector<json::Value> calls() {
        std::vector<json::Value> out;
        std::string text = read_text(record_);
        // Steps over the ready line: in "ready\n{...}\n" the first call starts at offset 6.
        std::size_t start = text.find('\n') + 1;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            auto value = json::parse_content(std::string_view(text).substr(start, end - start));
            // Not fatal, so a line that fails to parse fails the test while the other calls are
            // still collected.
            EXPECT_TRUE(value.has_value());
            if (value) out.push_back(*value);
            start = end + 1;
        }
        return out;
    }

    // An absent key and a value that is not a string both give "<missing>", so a comparison fails
    // with readable text instead of dereferencing null.
    static std::string field(const json::Value& call, std::string_view key) {
        const json::Value* v = call.find(key);
        return v && v->kind() == json::Kind::string ? v->as_string() : "<missing>";
    }

    fs::path dir_, record_;
    std::unique_ptr<PeerProcess> server_;
};

TEST_F(NotificationsTest, TitleAndBodyReachTheServerInOrderWithTheSendersName) {
    start_server({"body"});
    Notifications notifications("Vantor Games");
    ASSERT_TRUE(notifications.show("Hollow Pines is ready to play", "Open Vantor Games to play.").has_value());
    ASSERT_TRUE(notifications.show("Ada sent you a message", "Open Vantor Games to answer.").has_value());

    auto got = calls();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(field(got[0], "app"), "Vantor Games");
    EXPECT_EQ(field(got[0], "summary"), "Hollow Pines is ready to play");
    EXPECT_EQ(field(got[0], "body"), "Open Vantor Games to play.");
    EXPECT_EQ(got[0].find("actions")->as_array().size(), 0u);
    // libnotify names the sending process; nothing else (no sound, no urgency).
    const auto& hints = got[0].find("hints")->as_object();
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].key, "sender-pid");
    EXPECT_EQ(hints[0].value.as_number().text, std::to_string(::getpid()));
    EXPECT_EQ(field(got[1], "summary"), "Ada sent you a message");
    EXPECT_EQ(field(got[1], "body"), "Open Vantor Games to answer.");
}

// The escaping depends on the announced "body-markup" and touches the body alone; the title keeps
// its angle brackets and ampersand.
TEST_F(NotificationsTest, BodyIsShownAsPlainTextByAServerThatReadsMarkup) {
    start_server({"body", "body-markup"});
    Notifications notifications("Vantor Games");
    ASSERT_TRUE(notifications.show("<b>Eve</b> & co sent you a message", "a <i>b</i> & c").has_value());
    auto got = calls();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(field(got[0], "summary"), "<b>Eve</b> & co sent you a message") << "the title is never markup";
    EXPECT_EQ(field(got[0], "body"), "a &lt;i&gt;b&lt;/i&gt; &amp; c");
}

TEST_F(NotificationsTest, BrokenUtf8IsRepairedNotRefused) {
    start_server({"body"});
    Notifications notifications("Vantor Games");
    // 0xFF never occurs in UTF-8, and a final 0xC3 opens a two-byte sequence that is cut short.
    // Each becomes U+FFFD (EF BF BD), while the complete pair C3 AB stays as it is.
    ASSERT_TRUE(notifications.show("Zo\xC3\xAB \xFF sent you a message", "x\xC3").has_value());
    auto got = calls();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(field(got[0], "summary"), "Zo\xC3\xAB \xEF\xBF\xBD sent you a message");
    EXPECT_EQ(field(got[0], "body"), "x\xEF\xBF\xBD");
}

TEST_F(NotificationsTest, PermissionIsGrantedWhenAServerAnswers) {
    start_server({"body"});
    Notifications notifications("Vantor Games");
    auto permission = notifications.request_permission();
    ASSERT_TRUE(permission.has_value()) << permission.error();
    EXPECT_EQ(*permission, Notifications::Permission::granted);
}

TEST_F(NotificationsTest, WithoutAServerShowingAndAskingFailAsErrors) {
    // The same object is used before and after the server starts, so a failed attempt must not
    // keep later ones from succeeding.
    Notifications notifications("Vantor Games");
    EXPECT_FALSE(notifications.request_permission().has_value());
    auto shown = notifications.show("Ada sent you a message", "Open Vantor Games to answer.");
    ASSERT_FALSE(shown.has_value());
    EXPECT_FALSE(shown.error().empty());
    // A server that comes later is found.
    start_server({"body"});
    EXPECT_TRUE(notifications.show("Ada sent you a message", "Open Vantor Games to answer.").has_value());
    // One call, not two: the show that failed earlier was not kept and delivered late.
    EXPECT_EQ(calls().size(), 1u);
}

}  // namespace
}  // namespace vantor::framework
