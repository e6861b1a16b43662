// The analytics glue: the launch source, the upload body, the uploader's
// wake-up, retries and drops on a recording post, and the real post
// against a Python server.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>

#include "daemon/tests/analytics/fixture.h"
#include "json/value.h"
#include "native/analytics/analytics.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::ui::analytics {
namespace {

namespace va = ::vantor::analytics;
using va::testing_support::Fixture;
using namespace std::chrono_literals;

TEST(Analytics, LaunchSource) {
    // The table fixes the precedence. The background flag wins over a link, wherever it stands,
    // and a link counts only after the first argument, which is the program's own name. A link
    // standing alone as that first argument is therefore "icon", as are a web address and an empty
    // list.
    const struct {
        std::vector<std::string> arguments;
        std::string_view source;
    } cases[] = {
        {{"vantor-desktop-ui"}, "icon"},
        {{"vantor-desktop-ui", "--background"}, "autostart"},
        {{"vantor-desktop-ui", "vantor-desktop://library", "--background"}, "autostart"},
        {{"vantor-desktop-ui", "vantor-desktop://library"}, "link"},
        {{"vantor-desktop-ui", "https://vantor.games/"}, "icon"},
        {{"vantor-desktop://library"}, "icon"},
        {{}, "icon"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launch_source(c.arguments), c.source) << ::testing::PrintToString(c.arguments);
}

// Declared ahead of its definition because handle_with calls it, and later tests call it again on
// a handle that already exists.
void add_events(AnalyticsHandle& handle, Fixture& fixture, std::size_t events);

// An adult's client with `events` more events queued than its start-up one.
std::unique_ptr<AnalyticsHandle> handle_with(Fixture& fixture, std::size_t events) {
    // The client is set up as an adult's and flushed before the move, since afterwards it is
    // reached only through the handle. Passing 0 events still leaves the start-up event queued, so
    // tests count from one.
    auto client = fixture.open();
    Fixture::adult(client);
    client.flush_pending();
    auto handle = std::make_unique<AnalyticsHandle>(std::move(client));
    add_events(*handle, fixture, events);
    return handle;
}

void add_events(AnalyticsHandle& handle, Fixture& fixture, std::size_t events) {
    for (std::size_t i = 0; i < events; ++i) {
        fixture.advance(200ms);
        // The capture call returns a reason when it refuses an event, so an empty result means
        // "not refused", not "queued". SharingOffStopsEvents relies on that difference: its events
        // pass this check and yet the queue does not grow. The clock moves 200 ms before each
        // event, so 39 events span 7.8 s.
        EXPECT_FALSE(analytics_capture_frontend_event(handle, "chat_opened", {{"kind", json::Value("direct")}}));
    }
}

// Takes the handle's mutex itself, so it is called only where the test does not already hold that
// lock.
std::size_t queued(AnalyticsHandle& handle) {
    std::lock_guard lock(handle.mutex);
    return handle.analytics.queue().size();
}

// Runs the uploader on a thread over a scripted list of statuses.
struct Uploader {
    // The thread is started in the constructor's body, once the members its callbacks use are
    // initialised. The callbacks keep `this`, so the object must stay where it is until the
    // destructor has joined the thread. The handle is held by reference and must outlive this
    // object; the tests declare it first.
    explicit Uploader(AnalyticsHandle& h, std::deque<std::optional<long>> statuses, std::chrono::milliseconds wait)
        : handle(h), answers(std::move(statuses)) {
        thread = std::thread([this, wait] {
            upload_analytics(
                handle, {"https://analytics.vantor.test/batch/", "phc_key", wait},
                [this](const std::string& url, const std::string& body) -> std::optional<long> {
                    // This object's own mutex guards the script, the posts and the sleeps, which
                    // the uploader's thread writes and the test reads. It is separate from the
                    // handle's mutex, which guards the queue.
                    std::lock_guard lock(mutex);
                    posts.push_back(body);
                    EXPECT_EQ(url, "https://analytics.vantor.test/batch/");
                    changed.notify_all();
                    // Once the script has run out, each further post succeeds, so a table row need
                    // not spell out the final successes. With {500, 200} and two batches, the
                    // third post gets its 200 here.
                    if (answers.empty()) return 200;
                    auto answer = answers.front();
                    answers.pop_front();
                    return answer;
                },
                [this](std::chrono::seconds delay) {
                    // The delay is only noted, in whole seconds, and the callback returns at once.
                    // A back-off of 30 + 60 + 120 + 240 s therefore costs the test no time.
                    std::lock_guard lock(mutex);
                    sleeps.push_back(delay.count());
                },
                [this] { return running.load(); });
        });
    }
    ~Uploader() {
        {
            // The flag is cleared under the handle's mutex, so a thread that tests it under that
            // mutex before waiting cannot miss the notification that follows. Without the wake-up,
            // the join could last as long as the uploader's wait, 30 s in these tests.
            std::lock_guard lock(handle.mutex);
            running = false;
        }
        handle.wake.notify_all();
        thread.join();
    }
    // Returns true once at least `count` posts have been recorded, including posts made before the
    // call, and false when the limit passes first. More posts than asked for also give true, so a
    // test that needs an exact number must check the size afterwards. The caller must not hold
    // this object's mutex.
    bool wait_for_posts(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return posts.size() >= count; });
    }

    AnalyticsHandle& handle;
    std::deque<std::optional<long>> answers;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> posts;
    std::vector<std::uint64_t> sleeps;
    std::atomic<bool> running{true};
    std::thread thread;
};

// The game's id is the same in each snapshot, so two calls with different statuses read as one
// game changing state, such as from downloading to complete.
library::Snapshot one_game(library::Status status, bool installed) {
    library::Item item;
    item.game_id = "game_1";
    item.status = status;
    item.installed = installed;
    library::Snapshot snapshot;
    snapshot.items.push_back(item);
    return snapshot;
}

// At connect the account comes before the library: a download that ended
// while the player signed out is neither queued nor counted under the
// identity that signed out (a batch taken between the two notes would have
// carried it away); still signed in, it is recorded.
TEST(Analytics, AtConnectTheAccountComesBeforeTheLibrary) {
    for (const bool signed_out : {true, false}) {
        Fixture fixture;
        auto handle = handle_with(fixture, 0);
        // The download has to be seen in progress first, so that the complete snapshot given at
        // connect reads as its end.
        analytics_note_library(*handle, one_game(library::Status::downloading, false));
        // Empties the queue, start-up event included, so that whatever is queued at the end came
        // from the connect note alone.
        while (analytics_take_batch(*handle)) {
        }
        std::uint32_t counted = 0;
        {
            std::lock_guard lock(handle->mutex);
            // The day's count is read back from the settings file, so the state is saved first.
            // The value is kept as a baseline because earlier events may already have been
            // counted; the later checks compare against it, not against a fixed number.
            handle->analytics.save_state();
            counted =
                va::read_analytics_state(vantor::testing::read_file(fixture.dir.path() / kSettingsFile))->day_events;
        }
        fixture.advance(1s);
        analytics_note_connected(*handle,
                                 signed_out ? Fixture::account(auth::AccountStatus::signed_out)
                                            : Fixture::account(auth::AccountStatus::signed_in, "usr_a"),
                                 one_game(library::Status::complete, true));
        // Declared after the handle, so at the end of each pass the lock is released before the
        // handle is destroyed.
        std::lock_guard lock(handle->mutex);
        handle->analytics.save_state();
        const auto state = va::read_analytics_state(vantor::testing::read_file(fixture.dir.path() / kSettingsFile));
        ASSERT_TRUE(state);
        if (signed_out) {
            EXPECT_TRUE(handle->analytics.queue().empty());
            EXPECT_EQ(state->day_events, counted);
        } else {
            ASSERT_EQ(handle->analytics.queue().size(), 1u);
            EXPECT_EQ(handle->analytics.queue().front().event, "download_completed");
            EXPECT_EQ(state->day_events, counted + 1);
        }
    }
}

// The sign-in commands' notes name the method of the sign-in that follows.
TEST(Analytics, SignInNotesNameTheMethod) {
    const struct {
        std::function<void(AnalyticsHandle&)> note;
        std::string method;
    } cases[] = {
        {[](AnalyticsHandle& h) { analytics_note_provider_sign_in(h, "apple"); }, "apple"},
        {[](AnalyticsHandle& h) { analytics_note_provider_sign_in(h, "google"); }, "google"},
        {[](AnalyticsHandle& h) { analytics_note_password_sign_in(h); }, "password"},
        {[](AnalyticsHandle& h) { analytics_note_sign_up(h); }, "password"},
    };
    // Each row runs a whole sign-in: signed out, the command's note, signing in, signed in. The
    // method must survive the signing-in step to appear on the event. Signing up and signing in
    // with a password share one method name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        Fixture fixture;
        AnalyticsHandle handle(fixture.open());
        analytics_note_account(handle, Fixture::account(auth::AccountStatus::signed_out));
        c.note(handle);
        analytics_note_account(handle, Fixture::account(auth::AccountStatus::signing_in));
        analytics_note_account(handle, Fixture::account(auth::AccountStatus::signed_in, "usr_a"));
        std::lock_guard lock(handle.mutex);
        // Collection waits for the player's age band, so it is set before the queue is read. The
        // two events are then the start-up one and the completed sign-in, which happened before
        // the band was known and was kept until now.
        handle.analytics.set_age_band("usr_a", onboarding::AgeBand::adult);
        const auto& queue = handle.analytics.queue();
        ASSERT_EQ(queue.size(), 2u);
        EXPECT_EQ(queue.back().event, "sign_in_completed");
        EXPECT_EQ(queue.back().properties.at("method"), json::Value(c.method));
    }
}

// The onboarding answer's age band opens collection for its own player only.
TEST(Analytics, OnboardingNoteSetsTheTrackedPlayersAgeBand) {
    // The preference's first value says whether the player may be collected from, the second
    // whether sharing is on. Only an adult band for the tracked player, usr_a, turns the first one
    // on. A teen band, no band, or an adult band for usr_b leaves it off, and sharing stays on
    // throughout.
    const struct {
        std::string user;
        std::optional<onboarding::AgeBand> band;
        va::Preference preference;
    } cases[] = {
        {"usr_a", onboarding::AgeBand::adult, {true, true}},
        {"usr_a", onboarding::AgeBand::teen, {false, true}},
        {"usr_a", std::nullopt, {false, true}},
        {"usr_b", onboarding::AgeBand::adult, {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        Fixture fixture;
        AnalyticsHandle handle(fixture.open());
        analytics_note_account(handle, Fixture::account(auth::AccountStatus::signed_in, "usr_a"));
        analytics_note_onboarding(handle, c.user, c.band);
        // Passing no value reads the preference without changing it; passing a bool sets it and
        // returns the result.
        EXPECT_EQ(analytics_preference(handle, std::nullopt), c.preference);
        EXPECT_EQ(queued(handle), c.preference.eligible ? 1u : 0u);  // the start-up event, once collecting
    }
}

TEST(Analytics, GamePageNotesQueueSavesAndLikes) {
    Fixture fixture;
    auto handle = handle_with(fixture, 0);
    // Saving and liking each queue one event, while a read queues none, so three actions and the
    // start-up event make three in the queue. Taking a like back is still "game_liked", with its
    // property false.
    analytics_note_game_page_action(*handle, "game_a", game_page::Save{true});
    analytics_note_game_page_action(*handle, "game_a", game_page::Like{false});
    analytics_note_game_page_action(*handle, "game_a", game_page::Read{});
    std::lock_guard lock(handle->mutex);
    const auto& queue = handle->analytics.queue();
    ASSERT_EQ(queue.size(), 3u);  // with the start-up event
    EXPECT_EQ(queue[1].event, "game_saved");
    EXPECT_EQ(queue[1].properties.at("saved"), json::Value(true));
    EXPECT_EQ(queue[2].event, "game_liked");
    EXPECT_EQ(queue[2].properties.at("liked"), json::Value(false));
}

TEST(Analytics, TwentyEventsWakeTheUploaderNineteenDoNot) {
    Fixture fixture;
    auto handle = handle_with(fixture, 18);  // with the start-up event: 19
    ASSERT_EQ(queued(*handle), 19u);
    // The 30 s wait is far longer than either limit below, so a post seen within 5 s can only come
    // from the queue reaching twenty. The full second of silence at nineteen shows that the
    // uploader does not post early.
    Uploader uploader(*handle, {}, 30s);
    EXPECT_FALSE(uploader.wait_for_posts(1, 1s));
    add_events(*handle, fixture, 1);
    EXPECT_TRUE(uploader.wait_for_posts(1, 5s));
    // Declared after the uploader, so it is released before the uploader's destructor joins a
    // thread that may need the same mutex.
    std::lock_guard lock(uploader.mutex);
    auto body = *json::parse_content(uploader.posts.front());
    // The body has exactly two members, checked by position: the key, then the batch with all
    // twenty events.
    ASSERT_EQ(body.as_object().size(), 2u);
    EXPECT_EQ(body.as_object()[0].key, "api_key");
    EXPECT_EQ(body.as_object()[0].value, json::Value("phc_key"));
    EXPECT_EQ(body.as_object()[1].key, "batch");
    EXPECT_EQ(body.as_object()[1].value.as_array().size(), 20u);
}

TEST(Analytics, RetriesWaitAndThreeFailuresDropTheBatch) {
    // The 39 added events and the start-up one fill two batches of twenty. In the dropping case
    // the first batch fails three times (30, 60, 120 s) and is given up; the second fails once
    // (240 s) and then succeeds, which makes five posts. Dropping a batch therefore does not
    // restart the delay, but a success does: 30 s, then 30 s again.
    const struct {
        std::string name;
        std::deque<std::optional<long>> statuses;
        std::size_t posts;
        std::vector<std::uint64_t> sleeps;
    } cases[] = {
        {"500 then 200", {500, 200}, 3, {30}},
        {"a redirect fails", {302, 200}, 3, {30}},
        {"no answer fails", {std::nullopt, 204}, 3, {30}},
        // The second batch's failure is the fourth in a row.
        {"three failures drop the batch", {500, 500, 500, 503, 200}, 5, {30, 60, 120, 240}},
        {"success resets the count", {500, 200, 500, 200}, 4, {30, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        auto handle = handle_with(fixture, 39);  // two batches
        {
            Uploader uploader(*handle, c.statuses, 30s);
            EXPECT_TRUE(uploader.wait_for_posts(c.posts, 5s));
            // The wait above ends as soon as the expected number is reached. This pause gives a
            // surplus post time to arrive before the exact count is checked.
            std::this_thread::sleep_for(100ms);
            std::lock_guard lock(uploader.mutex);
            EXPECT_EQ(uploader.posts.size(), c.posts);
            EXPECT_EQ(uploader.sleeps, c.sleeps);
            // Every attempt of one batch sends the same body.
            if (c.statuses.front() != 200) {
                // A missing answer also compares unequal to 200, so that case is checked here too.
                EXPECT_EQ(uploader.posts[0], uploader.posts[1]);
            }
        }
        // Read after the inner block, when the uploader's thread has been joined and can no longer
        // change the queue. A dropped batch leaves the queue just as a delivered one does.
        EXPECT_EQ(queued(*handle), 0u);
    }
}

TEST(Analytics, SharingOffStopsEvents) {
    Fixture fixture;
    auto handle = handle_with(fixture, 0);
    EXPECT_EQ(analytics_preference(*handle, std::nullopt), (va::Preference{true, true}));
    EXPECT_EQ(analytics_preference(*handle, false), (va::Preference{true, false}));
    // Counted after sharing is switched off, so the test says nothing about events that were
    // queued before the switch.
    auto before = queued(*handle);
    add_events(*handle, fixture, 3);
    EXPECT_EQ(queued(*handle), before);
    EXPECT_EQ(analytics_preference(*handle, std::nullopt), (va::Preference{true, false}));
}

TEST(Analytics, RefusedFrontendEventsGiveTheirReason) {
    Fixture fixture;
    auto handle = handle_with(fixture, 0);
    auto reason = analytics_capture_frontend_event(*handle, "app_opened", {});
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason, "app_opened is not a window event");
    // Has no result to check; the call only has to return.
    log_analytics_rejected(*handle, "app_opened", {});
}

// The real post: a Python server records each request and answers the
// status named by its path.
TEST(Analytics, PostsJsonAndFollowsNoRedirect) {
    vantor::testing::TempDir dir;
    vantor::testing::write_file(dir.path() / "server.py", R"(
import http.server, json
class H(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers['Content-Length']))
        print(json.dumps([self.path, self.headers['Content-Type'], body.decode()]), flush=True)
        status = int(self.path.strip('/').split('/')[0])
        self.send_response(status)
        if status == 302: self.send_header('Location', '/200/moved/')
        self.send_header('Content-Length', '2')
        self.end_headers()
        self.wfile.write(b'ok')
    def log_message(self, *a): pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
print(s.server_address[1], flush=True)
for _ in range(3): s.handle_request()
)");
    // The server binds port 0, so the system picks a free port, and the script prints it as its
    // first line. Its prints are flushed because output to a pipe is otherwise buffered, and
    // read_line would block while the server waited for a request.
    FILE* server = ::popen(("/usr/bin/python3 " + (dir.path() / "server.py").string()).c_str(), "r");
    ASSERT_NE(server, nullptr);
    auto read_line = [&] {
        char line[4096] = {};
        if (std::fgets(line, sizeof line, server) == nullptr) return std::string();
        std::string out(line);
        if (out.ends_with('\n')) out.pop_back();
        return out;
    };
    // Must be read before the first post: it supplies the port, and it would otherwise be taken
    // for the first request's record.
    auto port = read_line();
    auto post = http_post();
    const std::pair<std::string, long> cases[] = {{"200", 200}, {"500", 500}, {"302", 302}};
    for (const auto& [path, status] : cases) {
        auto answer = post("http://127.0.0.1:" + port + "/" + path + "/batch/", R"({"api_key":"k","batch":[]})");
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(*answer, status);
        EXPECT_EQ(read_line(),
                  R"(["/)" + path + R"(/batch/", "application/json", "{\"api_key\":\"k\",\"batch\":[]}"])");
    }
    // The redirect's target was never asked for: the server took its three requests and ended.
    EXPECT_EQ(::pclose(server), 0);
    // The server has exited, so nothing listens on the port. The post then gives no value instead
    // of a status, the same "no answer" that the retry table scripts.
    EXPECT_FALSE(post("http://127.0.0.1:" + port + "/batch/", "{}"));
}

}  // namespace
}  // namespace vantor::ui::analytics
