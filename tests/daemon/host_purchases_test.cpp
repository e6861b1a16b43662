// A hosted game's checkout and Sparks purchases through the real daemon,
// signed in on the stand-in: a Python game asks its host, the platform's
// quotes come from the item purchase model and from JSON fixtures
// (tests/platform/host_purchases.json), and protoc reads every answer. The
// daemon's own checkout screen shows the prompt once the game's events
// stream is ready, and the desktop answers it; test builds install a
// journaling presenter pair when asked; without it the daemon has no Sparks
// purchase screen and answers so.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/codec.h"
#include "tests/support/files.h"
#include "tests/support/harness_control.h"
#include "tests/support/hosted_asker.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::LiveDaemon;

constexpr std::string_view kGame = "game_buy";

// One operation as the game sends it, its body written by protoc from text.
std::string operation(const std::string& name, const std::string& type, const std::string& text,
                      const std::string& key) {
    // Both schema files are named for every request, so one helper serves the checkout messages
    // and the Sparks messages alike.
    return testing::operation_request(name, type, text, key, "commerce.proto sparks.proto");
}

// The daemon sits in an optional that is empty when a test body begins, so each test decides what
// is set up before the first start. Requests go out through play() and come back as raw HTTP text,
// which read() turns into a form that can be compared.
class HostPurchases : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a value left behind would also reach a
    // daemon started by a later test in the same run.
    void TearDown() override { ::unsetenv("VANTOR_TEST_PURCHASE_PRESENTERS"); }

    // Anything the daemon should find at its start, such as the presenter variable, has to be in
    // place before the first call here, and play() makes that call too.
    LiveDaemon& daemon() { return testing::signed_in_daemon(daemon_, standin_, data_); }

    // Plays the game, which sends `requests` (hex) one connection each,
    // and returns the answers.
    std::vector<std::string> play(const std::vector<std::string>& requests) {
        // Blocks until the game has finished. The result can be shorter than `requests`, as
        // entries that open a stream or wait for a file add no answer.
        return testing::play_asker(standin_, daemon(), data_, std::string(kGame), requests);
    }

    // "HTTP/1.1 <status> | the body as protoc reads it".
    std::string read(const std::string& answer, const std::string& message) {
        // "HTTP/1.1 " takes nine characters, so the search from index 9 finds the space after the
        // status code: "HTTP/1.1 409 Conflict" gives "HTTP/1.1 409". The reason phrase is left out
        // of the comparison.
        const std::string status = answer.substr(0, answer.find(' ', 9));
        // Problems have their own schema file; every other message read here is looked up in the
        // checkout and Sparks schemas together.
        const std::string file = message == "HostProblem" ? "problem.proto" : "checkout.proto sparks.proto";
        // Each call uses the same answer.bin path, so answers have to be read one after another
        // and not from two threads.
        return status + " | " + testing::decoded_body(data_ / "answer.bin", answer, message, file);
    }

    testing::TempDir home_;
    testing::PlatformStandIn standin_;
    fs::path data_ = home_.path() / "data";
    std::optional<LiveDaemon> daemon_;
};

// The daemon's own host: no Sparks purchase screen, and a checkout screen
// that no events stream has switched on, so the requests answer their
// availability before they are read and nothing asks the platform; the
// acknowledgement is read (the screen is there) and refused.
TEST_F(HostPurchases, WithoutPresentersEveryOperationAnswersItsAvailability) {
    // The first request has a space in its id and no lines, yet 409 is expected and not 400, which
    // shows that availability is decided before the body is looked at. The acknowledgement with
    // version 0 does get as far as being read.
    const auto answers = play({
        operation("request_checkout", "CheckoutRequest", "request_id: \"r 1\"", "k1"),
        operation("ack_checkout_outcome", "CheckoutAcknowledgement", "request_id: \"r1\" version: 0", "k2"),
        operation("request_sparks_purchase", "SparksPurchaseRequest", "request_id: \"s1\" minimum_sparks: 100", "k3"),
        operation("ack_sparks_purchase_outcome", "SparksPurchaseAcknowledgement", "request_id: \"s1\" version: 1",
                  "k4"),
    });
    // Stops the test before the indexing below could run past the end of a short result.
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(read(answers[0], "HostProblem"),
              "HTTP/1.1 409 | code: \"unavailable\"\n"
              "message: \"trusted purchase presentation or recovery is unavailable\"");
    EXPECT_EQ(read(answers[1], "HostProblem"),
              "HTTP/1.1 400 | code: \"invalid_checkout\"\nmessage: \"checkout acknowledgement is invalid\"");
    EXPECT_EQ(read(answers[2], "HostProblem"),
              "HTTP/1.1 409 | code: \"unavailable\"\n"
              "message: \"trusted Sparks purchase presentation or recovery is unavailable\"");
    // A Sparks purchase and its acknowledgement report the same missing screen differently: the
    // request gets 409 and the acknowledgement 503, each with its own message.
    EXPECT_EQ(read(answers[3], "HostProblem"),
              "HTTP/1.1 503 | code: \"unavailable\"\n"
              "message: \"trusted Sparks purchase presentation is unavailable\"");
    auto log = json::parse_content(standin_.call("GET", "/log", ""));
    ASSERT_TRUE(log);
    // Purchase calls to the platform have /economy/ in their path, as the list of sent paths in
    // the next test shows, so no match means that none of the four operations got that far.
    for (const auto& entry : log->as_array())
        EXPECT_EQ(LiveDaemon::text_of(&entry, "path").find("/economy/"), std::string::npos);
}

// No events stream is opened in this test: the presenters named by the environment variable make
// checkout available from the first request.
TEST_F(HostPurchases, AGameChecksOutAndBuysSparksThroughItsPresenters) {
    // The variable's value is the path of the journal, and it must be set before play() starts the
    // daemon. The file is read back at the end to see what was presented and retained.
    const fs::path journal = home_.path() / "presenters.log";
    ::setenv("VANTOR_TEST_PURCHASE_PRESENTERS", journal.c_str(), 1);
    auto fixtures =
        json::parse_content(testing::read_file(fs::path(VANTOR_SOURCE_DIR) / "tests/platform/host_purchases.json"));
    ASSERT_TRUE(fixtures);
    // Each element of the array is posted as a script of its own, and all of them are in place
    // before the game sends its first request.
    for (const auto& fixture : fixtures->as_array()) standin_.call("POST", "/player/script", json::to_text(fixture));
    const std::string lines = "lines { offer_id: \"offer_a\" quantity: 1 }";
    // The order carries meaning: r1 is asked for before it is repeated and acknowledged, s1 before
    // its two acknowledgements, and the checks below pick the answers by index.
    const auto answers = play({
        operation("request_checkout", "CheckoutRequest",
                  "request_id: \"r2\" lines { offer_id: \"offer_b\" quantity: 1 }", "k-r2"),
        // What the record does not hold is neither sent nor fingerprinted:
        // the plain request after it is the same payload.
        operation("request_checkout", "CheckoutRequest",
                  "request_id: \"r1\" lines { offer_id: \"offer_a\" quantity: 1 expected_unit_sparks: 50 } "
                  "bundle { key: \"b\" version: \"1\" }",
                  "k-r1"),
        operation("request_checkout", "CheckoutRequest", "request_id: \"r1\" " + lines, "k-r1"),
        operation("ack_checkout_outcome", "CheckoutAcknowledgement", "request_id: \"r1\" version: 1", "k-a1"),
        operation("ack_checkout_outcome", "CheckoutAcknowledgement", "request_id: \"r1\" version: 0", "k-a0"),
        operation("request_sparks_purchase", "SparksPurchaseRequest", "request_id: \"s1\" minimum_sparks: 100", "k-s1"),
        operation("request_sparks_purchase", "SparksPurchaseRequest", "request_id: \"s2\" minimum_sparks: 100", "k-s2"),
        operation("request_sparks_purchase", "SparksPurchaseRequest", "request_id: \"s3\" minimum_sparks: 100", "k-s3"),
        operation("ack_sparks_purchase_outcome", "SparksPurchaseAcknowledgement", "request_id: \"s1\" version: 2",
                  "k-b1"),
        operation("ack_sparks_purchase_outcome", "SparksPurchaseAcknowledgement", "request_id: \"s1\" version: 2",
                  "k-b2"),
    });
    ASSERT_EQ(answers.size(), 10u);
    const std::string ok = "HTTP/1.1 200 | ";
    EXPECT_EQ(read(answers[0], "CheckoutQuote"),
              ok + "request_id: \"r2\"\ngame_id: \"game_buy\"\ngame_name: \"Sky Farm\"\nversion: 2\n"
                   "state: CHECKOUT_STATE_MANUAL_REVIEW\nexpires_at: \"2099-01-01T00:00:00Z\"\nlines {\n"
                   "  offer_id: \"offer_b\"\n  item_id: \"item_b\"\n  name: \"Lantern\"\n  quantity: 1\n"
                   "  unit_sparks: 50\n  line_sparks: 50\n}\ntotal_sparks: 50\nerror_code: \"ambiguous\"");
    // Only the start of this quote is pinned. The full text is kept as the measure for the
    // repeated request.
    const std::string offered = read(answers[1], "CheckoutQuote");
    EXPECT_TRUE(offered.starts_with(ok + "request_id: \"r1\"\ngame_id: \"game_buy\"\ngame_name: \"Sky Farm\"\n"
                                         "version: 1\nstate: CHECKOUT_STATE_AWAITING_APPROVAL\n"))
        << offered;
    // The same id, key and recorded payload must bring back the same quote to the letter, still at
    // version 1.
    EXPECT_EQ(read(answers[2], "CheckoutQuote"), offered);
    EXPECT_EQ(read(answers[3], "CheckoutAcknowledged"), ok + "request_id: \"r1\"\nversion: 1\nacknowledged: true");
    // Version 0 is refused even though r1 exists and has just been acknowledged at version 1.
    EXPECT_EQ(read(answers[4], "HostProblem"),
              "HTTP/1.1 400 | code: \"invalid_checkout\"\nmessage: \"checkout acknowledgement is invalid\"");
    // The quote is at version 2, which is the version that the game's later acknowledgements of s1
    // name.
    EXPECT_EQ(read(answers[5], "SparksPurchaseQuote"),
              ok + "request_id: \"s1\"\ngame_id: \"game_buy\"\ngame_name: \"Sky Farm\"\nversion: 2\n"
                   "state: SPARKS_PURCHASE_STATE_PENDING\nexpires_at: \"2099-01-01T00:00:00Z\"\nminimum_sparks: 100\n"
                   "packs {\n  pack_id: \"p1\"\n  display_name: \"Small pack\"\n  sparks_amount: 500\n"
                   "  provider: PAYMENT_PROVIDER_STRIPE\n  currency: \"USD\"\n  fiat_minor_amount: 499\n}\n"
                   "payment {\n  provider: PAYMENT_PROVIDER_STRIPE\n  pack_id: \"p1\"\n  sparks_amount: 500\n}");
    // A refunded purchase is still a 200 answer: payment and receipt stay in the quote, and
    // error_code tells that the money went back.
    EXPECT_EQ(read(answers[6], "SparksPurchaseQuote"),
              ok + "request_id: \"s2\"\ngame_id: \"game_buy\"\ngame_name: \"Sky Farm\"\nversion: 5\n"
                   "state: SPARKS_PURCHASE_STATE_REFUNDED\nexpires_at: \"2099-01-01T00:00:00Z\"\nminimum_sparks: 100\n"
                   "payment {\n  provider: PAYMENT_PROVIDER_STRIPE\n  pack_id: \"p1\"\n  sparks_amount: 500\n}\n"
                   "receipt {\n  receipt_id: \"rc1\"\n  completed_at: \"2030-01-01T00:00:00Z\"\n"
                   "  sparks_credited: 500\n  provider: PAYMENT_PROVIDER_STRIPE\n}\nerror_code: \"full_refund\"");
    // A Google Play pack on the desktop surface.
    EXPECT_EQ(read(answers[7], "HostProblem"),
              "HTTP/1.1 502 | code: \"upstream_invalid\"\nmessage: \"Sparks purchase quote is invalid\"");
    EXPECT_EQ(read(answers[8], "SparksPurchaseAcknowledged"),
              ok + "request_id: \"s1\"\nversion: 2\nacknowledged: true");
    // This acknowledgement differs from the one before only in its key. Both reach the platform,
    // and the host checks each reply for itself, so an earlier success does not cover an invalid
    // one.
    EXPECT_EQ(read(answers[9], "HostProblem"),
              "HTTP/1.1 502 | code: \"upstream_invalid\"\n"
              "message: \"Sparks purchase acknowledgement is invalid\"");

    // Each line holds the kind, the action, the request id and the version. r1 is presented once
    // although it was asked for twice, s3 is missing because its quote was refused, and a retain
    // line appears only for an acknowledgement that succeeded, so the version 0 one and the second
    // one for s1 leave none.
    EXPECT_EQ(testing::read_file(journal),
              "checkout present r2 2\ncheckout present r1 1\ncheckout retain r1 1\n"
              "sparks present s1 2\nsparks present s2 5\nsparks retain s1 2\n");
    auto state = json::parse_content(standin_.call("GET", "/items/state", ""));
    ASSERT_TRUE(state);
    // The repeated request for r1 did not create a second purchase.
    EXPECT_EQ(state->find("creates")->as_number().u, 1u);
    const json::Value* r1 = state->find("requests")->find("r1");
    ASSERT_TRUE(r1);
    EXPECT_TRUE(r1->find("acknowledged")->as_bool());
    EXPECT_EQ(r1->find("version")->as_number().u, 1u);
    // What the platform was sent, as it decoded.
    auto log = json::parse_content(standin_.call("GET", "/player/log", ""));
    ASSERT_TRUE(log);
    std::vector<std::string> sent;
    // Path, key and body are joined into one string per call, so a single comparison covers the
    // order of the calls, their keys and their payloads.
    for (const auto& entry : log->as_array())
        sent.push_back(LiveDaemon::text_of(&entry, "raw_path") + " " + LiveDaemon::text_of(&entry, "key") + " " +
                       LiveDaemon::text_of(&entry, "body"));
    const std::string path = "/v1/games/game_buy/economy/";
    // r1 appears once, so its repeat was answered without another create. The desktop surface is
    // added by the host, as the game's Sparks requests do not carry it. s3 is listed because it
    // was sent and only its reply was refused. The checkout acknowledgement is not in this list;
    // r1's acknowledged flag above stands for it.
    EXPECT_EQ(sent, (std::vector<std::string>{
                        path + "purchase-requests k-r2 request_id: \"r2\"\nlines {\n  offer_id: \"offer_b\"\n"
                               "  quantity: 1\n}\n",
                        path + "purchase-requests k-r1 request_id: \"r1\"\nlines {\n  offer_id: \"offer_a\"\n"
                               "  quantity: 1\n}\n",
                        path + "sparks-purchase-requests k-s1 request_id: \"s1\"\nminimum_sparks: 100\n"
                               "surface: SPARKS_PURCHASE_SURFACE_DESKTOP\n",
                        path + "sparks-purchase-requests k-s2 request_id: \"s2\"\nminimum_sparks: 100\n"
                               "surface: SPARKS_PURCHASE_SURFACE_DESKTOP\n",
                        path + "sparks-purchase-requests k-s3 request_id: \"s3\"\nminimum_sparks: 100\n"
                               "surface: SPARKS_PURCHASE_SURFACE_DESKTOP\n",
                        path + "sparks-purchase-requests/s1:ack k-b1 version: 2\n",
                        path + "sparks-purchase-requests/s1:ack k-b2 version: 2\n",
                    }));
}

// The daemon's own checkout screen: inactive until the game's events stream
// is first ready (a stream that fails before then leaves it so), then the
// quote becomes the purchase prompt that a desktop client watches and
// confirms; the confirm goes to the platform on the game's connection, and
// the game's acknowledgement forgets the decision.
TEST_F(HostPurchases, TheDaemonsCheckoutScreenShowsThePromptOnceTheEventsStreamIsReady) {
    std::string player;
    // Started here so that daemon_ is already filled when the game's thread calls daemon() through
    // play(). The call also yields the player id that the scripts and actions below need.
    ASSERT_TRUE(testing::start_signed_in(daemon_, standin_, data_, &player));
    // The watch is opened before the game starts, so the prompt cannot come and go unseen.
    testing::SnapshotStream watch(daemon(), "game_checkout_watch", "checkout");
    // Three marker files act as gates: the game waits for each in turn, and the test creates one
    // when the state that the next request needs has been reached.
    const fs::path failed = home_.path() / "failed";
    const fs::path ready = home_.path() / "ready";
    const fs::path go = home_.path() / "confirmed";
    const std::string lines = "lines { offer_id: \"offer_a\" quantity: 1 }";
    // Ten entries give five answers: r0, the bootstrap, r2, r1 and the acknowledgement, at indexes
    // 0 to 4. The two stream openings and the three waits give none. The lambda refers to locals
    // declared before `played`, which outlive it, since the future from std::async waits for its
    // task when destroyed.
    auto played = std::async(std::launch::async, [&] {
        return play({
            operation("request_checkout", "CheckoutRequest", "request_id: \"r0\" " + lines, "k-r0"),
            testing::to_hex("GET /v1/bootstrap HTTP/1.1\r\nHost: game\r\n\r\n"),
            testing::kOpenEvents,
            testing::wait_for_file(failed),
            operation("request_checkout", "CheckoutRequest", "request_id: \"r2\" " + lines, "k-r2"),
            testing::kOpenEvents,
            testing::wait_for_file(ready),
            operation("request_checkout", "CheckoutRequest", "request_id: \"r1\" " + lines, "k-r1"),
            testing::wait_for_file(go),
            operation("ack_checkout_outcome", "CheckoutAcknowledgement", "request_id: \"r1\" version: 2", "k-a1"),
        });
    });
    // The game goes on however this test ends.
    struct Release {
        std::vector<fs::path> files;
        // Locals are destroyed in reverse order, so this runs before the future in `played` is
        // destroyed and waits for the game. Without it, a failed assertion would leave the game
        // waiting for a file that nobody creates, and the test would hang on its way out. Creating
        // a file again does no harm.
        ~Release() {
            for (const auto& file : files) std::ofstream(file).close();
        }
    } release{{failed, ready, go}};
    // Reads the whole log again on each pass, so an event written before the call counts too. The
    // spaces around the name keep a longer event name from matching.
    const auto logged = [&](const std::string& event) {
        // 3000 passes with a 10 ms pause give the event at least 30 seconds to appear.
        for (int i = 0; i < 3000; ++i) {
            std::istringstream log(testing::read_file(data_ / "diagnostics" / "helper.log"));
            for (std::string line; std::getline(log, line);)
                if (line.find(" " + event + " ") != std::string::npos &&
                    line.find("game=" + std::string(kGame)) != std::string::npos)
                    return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    // The first stream finds no player state and ends before it is ready.
    ASSERT_TRUE(logged("player_events_closed"));
    // Posted only after the first stream has closed and before `failed` exists, so the first
    // stream finds no state and the second one does. The snapshot's cursor c0 is the one that the
    // realtime frame below repeats.
    standin_.call("POST", "/player-events",
                  R"({"game": ")" + std::string(kGame) + R"(", "snapshot": {"playerId": ")" + player +
                      R"(", "gameId": ")" + std::string(kGame) +
                      R"(", "cursor": "c0", "snapshot": {}}, "pages": [{"items": [], "nextCursor": ""}]})");
    // After its first frame the script holds the connection for 60000 ms before closing it, so the
    // stream stays up for a minute while the prompt is shown and confirmed.
    ASSERT_FALSE(standin_
                     .call("POST", "/social/realtime",
                           R"({"default": {"onAuthenticate": [{"frame": {"type": "control.alive", "cursor": "c0"}},
                               {"delayMs": 60000}, {"close": true}]}})")
                     .empty());
    // Lets the game send r2 while the screen is still off, and only then open its second stream.
    std::ofstream(failed).close();
    ASSERT_TRUE(logged("player_events_ready"));
    std::ofstream(ready).close();
    // A prompt may arrive before its balance is known, so the wait goes on until a snapshot has
    // both. text_or_null gives "null" as text, hence the comparison with a string.
    const auto shown = watch.until(
        [](const json::Value& s) {
            const json::Value* prompt = s.find("prompt");
            return prompt && !prompt->is_null() && testing::text_or_null(prompt->find("balance")) != "null";
        },
        60s);
    // The lambda runs only if the assertion fails, and prints every snapshot received, to show how
    // far the prompt got.
    ASSERT_TRUE(shown) << [&] {
        std::string all;
        for (const auto& snapshot : watch.snapshots()) all += json::to_text(snapshot) + "\n";
        return all;
    }();
    const json::Value& prompt = *shown->find("prompt");
    // Values are compared as text, so numbers such as the total appear below as "50".
    const auto member = [](const json::Value& p, std::string_view name) { return testing::text_or_null(p.find(name)); };
    EXPECT_EQ(member(prompt, "playerId"), player);
    EXPECT_EQ(member(prompt, "gameId"), kGame);
    EXPECT_EQ(member(prompt, "requestId"), "r1");
    EXPECT_EQ(member(prompt, "state"), "awaiting_approval");
    EXPECT_EQ(member(prompt, "totalSparks"), "50");
    EXPECT_EQ(member(prompt, "balance"), "1000");
    // The launched game's process, as the launch logged it.
    std::string started_pid;
    std::istringstream log(testing::read_file(data_ / "diagnostics" / "helper.log"));
    // The loop does not stop at the first match, so the last launch logged for this game counts.
    for (std::string line; std::getline(log, line);)
        if (line.find(" game_started ") != std::string::npos &&
            line.find("game=" + std::string(kGame)) != std::string::npos) {
            const auto at = line.find("pid=");
            // With "pid=4321 " at index 10 the next space is at 18, and 18 - 10 - 4 gives the four
            // digits. If pid is the last field, find returns npos and substr simply runs to the
            // end of the line.
            if (at != std::string::npos) started_pid = line.substr(at + 4, line.find(' ', at) - at - 4);
        }
    EXPECT_FALSE(started_pid.empty());
    EXPECT_EQ(member(prompt, "gamePid"), started_pid);
    const std::string id = member(prompt, "id");
    // `action` is pasted in as raw JSON and must be a complete object. The result is the prompt
    // after the action, or the whole answer if it holds no prompt member, so that a failed check
    // can print it. A prompt that is present but null comes back as a JSON null, which the dismiss
    // check relies on.
    const auto checkout = [&](const std::string& action) {
        const auto answer =
            daemon().request(R"({"game_checkout":{"player_id":")" + player + R"(","action":)" + action + "}}");
        const json::Value* snapshot = answer.find("checkout");
        const json::Value* current = snapshot ? snapshot->find("prompt") : nullptr;
        return current ? *current : answer;
    };
    // The confirm names version 1, the one on offer, and the purchase moves the request to version
    // 2.
    const json::Value confirmed = checkout(R"({"kind":"confirm","promptId":")" + id + R"(","version":1})");
    EXPECT_EQ(member(confirmed, "state"), "purchased") << json::to_text(confirmed);
    EXPECT_EQ(member(confirmed, "version"), "2");
    const fs::path journals = data_ / "game-checkout";
    // Joins all files in the directory, so the checks need no file name. It is called once before
    // the game acknowledges and once after.
    const auto journal = [&] {
        std::string text;
        for (const auto& file : fs::directory_iterator(journals)) text += testing::read_file(file.path());
        return text;
    };
    // The decision is on disk with both versions: the one the player accepted and the one the
    // purchase reached, which the game then acknowledges.
    EXPECT_NE(journal().find(R"({"gameId":"game_buy","requestId":"r1","version":1,"decision":"accept",)"
                             R"("confirmedVersion":2})"),
              std::string::npos)
        << journal();
    // Opened only after the journal has been checked, because the game's acknowledgement removes
    // the very entry that the check looks for.
    std::ofstream(go).close();
    EXPECT_TRUE(checkout(R"({"kind":"dismiss","promptId":")" + id + R"("})").is_null());

    const auto answers = played.get();
    ASSERT_EQ(answers.size(), 5u);
    // r0 was sent before any stream was opened and r2 after the first stream had failed; both must
    // find checkout unavailable.
    for (std::size_t i : {0u, 2u}) {
        EXPECT_EQ(read(answers[i], "HostProblem"),
                  "HTTP/1.1 409 | code: \"unavailable\"\n"
                  "message: \"trusted purchase presentation or recovery is unavailable\"")
            << i;
    }
    // read() does not name bootstrap.proto, so the body is cut out here, after the blank line that
    // ends the headers. The temporary stream closes at the end of the statement, so the file is
    // complete before protoc reads it.
    std::ofstream(data_ / "answer.bin", std::ios::binary) << answers[1].substr(answers[1].find("\r\n\r\n") + 4);
    const std::string bootstrap = testing::shell_output(
        "protoc --decode=vantor.platform.v1.HostBootstrapResponse --proto_path=" + testing::host_protos() +
        " bootstrap.proto < " + (data_ / "answer.bin").string());
    // The bootstrap was asked for before the first events stream, so the checkout capability is
    // announced while requests are still answered as unavailable.
    EXPECT_NE(bootstrap.find("capabilities: \"player.store.checkout\""), std::string::npos) << bootstrap;
    EXPECT_EQ(bootstrap.find("sparks_purchase"), std::string::npos) << bootstrap;
    // The game received this quote before the player confirmed, so it still shows version 1
    // awaiting approval, although the purchase is complete by now.
    EXPECT_EQ(read(answers[3], "CheckoutQuote"),
              "HTTP/1.1 200 | request_id: \"r1\"\ngame_id: \"game_buy\"\ngame_name: \"Sky Farm\"\nversion: 1\n"
              "state: CHECKOUT_STATE_AWAITING_APPROVAL\nexpires_at: \"2099-01-01T00:00:00Z\"\nlines {\n"
              "  offer_id: \"offer_a\"\n  item_id: \"item_offer_a\"\n  name: \"Item_offer_a\"\n  quantity: 1\n"
              "  unit_sparks: 50\n  line_sparks: 50\n}\ntotal_sparks: 50");
    EXPECT_EQ(read(answers[4], "CheckoutAcknowledged"),
              "HTTP/1.1 200 | request_id: \"r1\"\nversion: 2\nacknowledged: true");
    // Once the game has acknowledged version 2, no trace of r1 is left in the journal.
    EXPECT_EQ(journal().find("r1"), std::string::npos) << journal();
    // One create, for the active screen's request; the confirm went upstream.
    auto state = json::parse_content(standin_.call("GET", "/items/state", ""));
    ASSERT_TRUE(state);
    // r0 and r2 were turned away before reaching the platform, so r1 accounts for the single
    // create.
    EXPECT_EQ(state->find("creates")->as_number().u, 1u);
    const json::Value* r1 = state->find("requests")->find("r1");
    ASSERT_TRUE(r1);
    EXPECT_EQ(LiveDaemon::text_of(r1, "state"), "purchased");
    EXPECT_TRUE(r1->find("acknowledged")->as_bool());
}

}  // namespace
}  // namespace vantor
