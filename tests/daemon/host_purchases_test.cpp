// A hosted game's checkout and Sparks purchases through the real daemon,
// signed in on the stand-in: a Python game asks its host, the platform's
// quotes come from the item purchase model and from JSON fixtures
// (tests/platform/host_purchases.json), and protoc reads every answer. Test
// builds install a journaling presenter pair when asked; without it the
// daemon has no Sparks purchase screen and answers so.

#include <gtest/gtest.h>
#include <stdlib.h>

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

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::LiveDaemon;

constexpr std::string_view kGame = "game_buy";

// One operation as the game sends it, its body written by protoc from text.
std::string operation(const std::string& name, const std::string& type, const std::string& text,
                      const std::string& key) {
    return testing::operation_request(name, type, text, key, "commerce.proto sparks.proto");
}

class HostPurchases : public ::testing::Test {
protected:
    void TearDown() override { ::unsetenv("VANTOR_TEST_PURCHASE_PRESENTERS"); }

    LiveDaemon& daemon() { return testing::signed_in_daemon(daemon_, standin_, data_); }

    // Plays the game, which sends `requests` (hex) one connection each,
    // and returns the answers.
    std::vector<std::string> play(const std::vector<std::string>& requests) {
        return testing::play_asker(standin_, daemon(), data_, std::string(kGame), requests);
    }

    // "HTTP/1.1 <status> | the body as protoc reads it".
    std::string read(const std::string& answer, const std::string& message) {
        const std::string status = answer.substr(0, answer.find(' ', 9));
        const std::string file = message == "HostProblem" ? "problem.proto" : "checkout.proto sparks.proto";
        return status + " | " + testing::decoded_body(data_ / "answer.bin", answer, message, file);
    }

    testing::TempDir home_;
    testing::PlatformStandIn standin_;
    fs::path data_ = home_.path() / "data";
    std::optional<LiveDaemon> daemon_;
};

// The daemon's own host: no Sparks purchase screen, and no checkout screen
// the launch switched on, so each operation answers its availability before
// its request is read or the platform asked.
TEST_F(HostPurchases, WithoutPresentersEveryOperationAnswersItsAvailability) {
    const auto answers = play({
        operation("request_checkout", "CheckoutRequest", "request_id: \"r 1\"", "k1"),
        operation("ack_checkout_outcome", "CheckoutAcknowledgement", "request_id: \"r1\" version: 0", "k2"),
        operation("request_sparks_purchase", "SparksPurchaseRequest", "request_id: \"s1\" minimum_sparks: 100", "k3"),
        operation("ack_sparks_purchase_outcome", "SparksPurchaseAcknowledgement", "request_id: \"s1\" version: 1",
                  "k4"),
    });
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(read(answers[0], "HostProblem"),
              "HTTP/1.1 409 | code: \"unavailable\"\n"
              "message: \"trusted purchase presentation or recovery is unavailable\"");
    EXPECT_EQ(read(answers[1], "HostProblem"),
              "HTTP/1.1 503 | code: \"unavailable\"\n"
              "message: \"trusted purchase presentation is unavailable\"");
    EXPECT_EQ(read(answers[2], "HostProblem"),
              "HTTP/1.1 409 | code: \"unavailable\"\n"
              "message: \"trusted Sparks purchase presentation or recovery is unavailable\"");
    EXPECT_EQ(read(answers[3], "HostProblem"),
              "HTTP/1.1 503 | code: \"unavailable\"\n"
              "message: \"trusted Sparks purchase presentation is unavailable\"");
    auto log = json::parse_content(standin_.call("GET", "/log", ""));
    ASSERT_TRUE(log);
    for (const auto& entry : log->as_array())
        EXPECT_EQ(LiveDaemon::text_of(&entry, "path").find("/economy/"), std::string::npos);
}

TEST_F(HostPurchases, AGameChecksOutAndBuysSparksThroughItsPresenters) {
    const fs::path journal = home_.path() / "presenters.log";
    ::setenv("VANTOR_TEST_PURCHASE_PRESENTERS", journal.c_str(), 1);
    auto fixtures =
        json::parse_content(testing::read_file(fs::path(VANTOR_SOURCE_DIR) / "tests/platform/host_purchases.json"));
    ASSERT_TRUE(fixtures);
    for (const auto& fixture : fixtures->as_array()) standin_.call("POST", "/player/script", json::to_text(fixture));
    const std::string lines = "lines { offer_id: \"offer_a\" quantity: 1 }";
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
    const std::string offered = read(answers[1], "CheckoutQuote");
    EXPECT_TRUE(offered.starts_with(ok + "request_id: \"r1\"\ngame_id: \"game_buy\"\ngame_name: \"Sky Farm\"\n"
                                         "version: 1\nstate: CHECKOUT_STATE_AWAITING_APPROVAL\n"))
        << offered;
    EXPECT_EQ(read(answers[2], "CheckoutQuote"), offered);
    EXPECT_EQ(read(answers[3], "CheckoutAcknowledged"), ok + "request_id: \"r1\"\nversion: 1\nacknowledged: true");
    EXPECT_EQ(read(answers[4], "HostProblem"),
              "HTTP/1.1 400 | code: \"invalid_checkout\"\nmessage: \"checkout acknowledgement is invalid\"");
    EXPECT_EQ(read(answers[5], "SparksPurchaseQuote"),
              ok + "request_id: \"s1\"\ngame_id: \"game_buy\"\ngame_name: \"Sky Farm\"\nversion: 2\n"
                   "state: SPARKS_PURCHASE_STATE_PENDING\nexpires_at: \"2099-01-01T00:00:00Z\"\nminimum_sparks: 100\n"
                   "packs {\n  pack_id: \"p1\"\n  display_name: \"Small pack\"\n  sparks_amount: 500\n"
                   "  provider: PAYMENT_PROVIDER_STRIPE\n  currency: \"USD\"\n  fiat_minor_amount: 499\n}\n"
                   "payment {\n  provider: PAYMENT_PROVIDER_STRIPE\n  pack_id: \"p1\"\n  sparks_amount: 500\n}");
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
    EXPECT_EQ(read(answers[9], "HostProblem"),
              "HTTP/1.1 502 | code: \"upstream_invalid\"\n"
              "message: \"Sparks purchase acknowledgement is invalid\"");

    EXPECT_EQ(testing::read_file(journal),
              "checkout present r2 2\ncheckout present r1 1\ncheckout retain r1 1\n"
              "sparks present s1 2\nsparks present s2 5\nsparks retain s1 2\n");
    auto state = json::parse_content(standin_.call("GET", "/items/state", ""));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->find("creates")->as_number().u, 1u);
    const json::Value* r1 = state->find("requests")->find("r1");
    ASSERT_TRUE(r1);
    EXPECT_TRUE(r1->find("acknowledged")->as_bool());
    EXPECT_EQ(r1->find("version")->as_number().u, 1u);
    // What the platform was sent, as it decoded.
    auto log = json::parse_content(standin_.call("GET", "/player/log", ""));
    ASSERT_TRUE(log);
    std::vector<std::string> sent;
    for (const auto& entry : log->as_array())
        sent.push_back(LiveDaemon::text_of(&entry, "raw_path") + " " + LiveDaemon::text_of(&entry, "key") + " " +
                       LiveDaemon::text_of(&entry, "body"));
    const std::string path = "/v1/games/game_buy/economy/";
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

}  // namespace
}  // namespace vantor
