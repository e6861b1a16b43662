// Checkout and Sparks purchases through execution and the family, against
// a scripted platform and test presenters: availability before anything is
// read, the records' rules, the quote checks, the exact acknowledgement, and
// the game's messages read back by protoc.

#include "host/core/purchases.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "host/core/presenters.h"
#include "host/wire/purchase_answers.h"
#include "platform_protocol/sparks.pb.h"
#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor::host::core {
namespace {

// Runs purchase operations end to end inside one process and compares the results as text. A test
// builds a Host, sets the presenter flags and loads the platform's answers, then calls outcome,
// which goes through execute_operation and run_purchase_operation to the scripted executor.
// Afterwards it looks at three records: what was sent, what was presented and what was retained.
// Answers must be queued before the call, because an empty queue counts as a platform failure. The
// last test leaves Host out: it encodes JSON results directly and lets protoc print the bytes,
// using the .proto files under this path.
const std::string kProtos = std::string(VANTOR_SOURCE_DIR) + "/daemon/src/platform_protocol";

// A text that does not parse fails the test but does not end it; the caller goes on with a default
// value. Requests meant to be refused must therefore still be well-formed JSON, wrong in shape or
// range rather than in syntax.
json::Value parse(std::string_view text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

std::string text_of(const OperationAnswer& answer) { return std::string(answer.body.begin(), answer.body.end()); }

// An expected answer object with its keys in byte order, as the answer
// parsed from the platform has them; a problem's text as it is.
std::string canon(std::string_view text) {
    // A problem starts with its status digits, so the opening brace is enough to tell the two
    // kinds apart. For a checkout quote the rewritten text begins with expiresAt, not with
    // requestId as checkout_quote writes it.
    return text.starts_with("{") ? json::to_text(parse(text)) : std::string(text);
}

// Flags steer the replies and the vectors record the calls. A call is recorded whatever it then
// replies, so a test can tell "asked and declined" from "not asked".
struct TestCheckout final : CheckoutPresenter {
    bool active = true, accept = true, retain = true;
    std::vector<std::string> presented;
    std::vector<std::pair<std::string, std::uint64_t>> retained;
    bool closed = false;
    bool is_active() override { return active; }
    bool present_quote(const economy::CheckoutRequest& request, const item_purchase::CheckoutQuote& quote) override {
        // The version is part of the record, so a test sees which quote was shown: request r1 at
        // version 3 gives "r1@3".
        presented.push_back(request.request_id + "@" + std::to_string(quote.version));
        return accept;
    }
    bool retain_acknowledgement(std::string_view id, std::uint64_t version) override {
        // The id arrives as a view, so it is copied into a string that can still be read after the
        // call has returned.
        retained.emplace_back(std::string(id), version);
        return retain;
    }
    // Leaves a mark that outlives the host's own pointer; the shutdown test reads it once the host
    // has let go of the presenter.
    void close() override { closed = true; }
};

struct TestSparks final : SparksPurchasePresenter {
    // The surface is sent to the platform with the request and also decides which packs a quote
    // may hold: a Stripe pack passes on desktop and is refused on ios.
    economy::SparksPurchaseSurface where = economy::SparksPurchaseSurface::desktop;
    bool active = true, accept = true, retain = true;
    std::vector<std::string> presented;
    std::vector<std::pair<std::string, std::uint64_t>> retained;
    bool closed = false;
    economy::SparksPurchaseSurface surface() override { return where; }
    bool is_active() override { return active; }
    bool present_quote(const economy::SparksPurchaseRequest& request, const economy::SparksPurchaseQuote&) override {
        // Recorded before the reply, as in TestCheckout, but without the version, since the Sparks
        // tests just count these entries.
        presented.push_back(request.request_id);
        return accept;
    }
    bool retain_acknowledgement(std::string_view id, std::uint64_t version) override {
        retained.emplace_back(std::string(id), version);
        return retain;
    }
    void close() override { closed = true; }
};

// One game's host with both presenters and a platform that answers from a
// queue of JSON texts (status 200) and records what it was sent.
struct Host {
    // The host and this fixture share both presenters, so a test can drop the host's pointer and
    // still read the fixture's. The executor captures this, so a Host must stay where it was
    // built: a copy's executor would go on using the first one's queue and records.
    Host() {
        host.checkout = checkout;
        host.sparks_purchase = sparks;
        execute = [this](model::UpstreamRequest request,
                         std::uint32_t) -> std::expected<UpstreamAnswer, UpstreamFailure> {
            // Recorded before the queue is looked at, so an unexpected call shows up in sent even
            // when no answer was loaded. A missing key is written as an empty string and a missing
            // body as null. The three members keep this order, which the expected strings rely on.
            sent.push_back(json::to_text(
                json::Value(json::Object{{"path", json::Value(request.path)},
                                         {"key", json::Value(request.idempotency_key.value_or(""))},
                                         {"body", request.body ? *request.body : json::Value(nullptr)}})));
            // With nothing queued the call ends as a platform failure with default values, not as
            // an empty success.
            if (answers.empty()) return std::unexpected(UpstreamFailure{});
            std::string next = std::move(answers.front());
            answers.pop_front();
            // The status is fixed at 200, so a 502 in these tests comes from the host's own check
            // of the body.
            return UpstreamAnswer{200, parse(next)};
        };
    }
    // The key identifies the payload for replay: a second run with the same key and payload on one
    // Host gets the first answer without a platform call. Tests that send different requests
    // through one Host therefore pass keys of their own, such as "k2" and "k3".
    Outcome run(std::string_view name, std::string_view request, std::string_view key = "key-1") {
        return execute_operation(host, name, parse(request), key,
                                 [this](HostState& h, std::string_view op, json::Value req, std::string_view k) {
                                     return run_purchase_operation(h, op, std::move(req), k, execute);
                                 });
    }
    // The answer's body, or "status code message".
    std::string outcome(std::string_view name, std::string_view request, std::string_view key = "key-1") {
        // Folds success and failure into one string, so a table row needs a single expected text
        // and a mismatch prints the whole problem.
        auto got = run(name, request, key);
        if (got) return text_of(*got);  // keys in byte order, as parsed
        return std::to_string(got.error().status) + " " + got.error().code + " " + got.error().message;
    }
    // Declared before host because host is built from it, and members are initialised in the order
    // of declaration. Closing this gate is how the shutdown test ends the session.
    SessionGate gate = *SessionGate::for_player("usr_me", "Me");
    // The game id here appears in the request paths and must equal the gameId of a quote; a quote
    // for game-2 is refused.
    HostState host{gate, GameBinding{"game-1", "build-1", true, false}};
    std::shared_ptr<TestCheckout> checkout = std::make_shared<TestCheckout>();
    std::shared_ptr<TestSparks> sparks = std::make_shared<TestSparks>();
    std::deque<std::string> answers;
    std::vector<std::string> sent;
    UpstreamExecutor execute;
};

// Matches the single line of checkout_quote: the same offer and the same quantity.
constexpr std::string_view kCheckoutRequest = R"({"requestId":"r1","lines":[{"offerId":"offer_a","quantity":2}]})";

// The amounts agree with one another: 2 lanterns at 50 make a line of 100 and a total of 100. The
// tail goes in just before the closing brace, so it has to begin with a comma, as in
// ,"errorCode":"ambiguous". The state is inserted unchecked, which lets a test write one the host
// does not know.
std::string checkout_quote(std::string_view state = "awaiting_approval", std::string_view tail = "") {
    return R"({"requestId":"r1","gameId":"game-1","gameName":"Sky Farm","version":3,"state":")" + std::string(state) +
           R"(","expiresAt":"2099-01-01T00:00:00Z","lines":[{"offerId":"offer_a","itemId":"item_a",)"
           R"("name":"Lantern","quantity":2,"unitSparks":50,"lineSparks":100}],"totalSparks":100)" +
           std::string(tail) + "}";
}

// The pack, payment and receipt below agree on provider stripe and 500 Sparks, and the payment
// names this pack, p1. A test that changes one of them breaks that agreement on purpose.
const std::string kStripePack =
    R"({"packId":"p1","displayName":"Small pack","sparksAmount":500,"provider":"stripe","currency":"USD","fiatMinorAmount":499})";
// This and the receipt are bare members without braces or a leading comma; the caller puts a ","
// before them when building the tail.
const std::string kPayment = R"("payment":{"provider":"stripe","packId":"p1","sparksAmount":500})";
const std::string kReceipt =
    R"("receipt":{"receiptId":"rc1","completedAt":"2030-01-01T00:00:00Z","sparksCredited":500,"provider":"stripe"})";

// A quote of request s1 (minimum 100) in `state` with the given packs and
// further members.
std::string sparks_quote(std::string_view state, std::string_view packs, std::string_view tail = "") {
    // The packs text goes inside the brackets as it is: several packs are joined by commas and an
    // empty text gives an empty list. The tail follows the list and, as in checkout_quote, brings
    // its own leading comma.
    return R"({"requestId":"s1","gameId":"game-1","gameName":"Sky Farm","version":2,"state":")" + std::string(state) +
           R"(","expiresAt":"2099-01-01T00:00:00Z","minimumSparks":100,"packs":[)" + std::string(packs) + "]" +
           std::string(tail) + "}";
}

// The minimum of 100 equals the one sparks_quote writes; the "other minimum" case changes the
// quote to 101 and is refused.
constexpr std::string_view kSparksRequest = R"({"requestId":"s1","minimumSparks":100})";

// The same empty lines list appears twice: with an inactive presenter it answers 409, with an
// active one 400. That pair shows the order of the checks, since a host that read the request
// first would answer 400 both times. The last two rows cover a request id with a space and a
// quantity of 65.
TEST(Checkout, AvailabilityComesBeforeTheRequestIsRead) {
    struct Case {
        bool installed, active;
        std::string request;
        std::string expected;
    };
    const std::string inactive = "409 unavailable trusted purchase presentation or recovery is unavailable";
    const std::vector<Case> cases = {
        {false, false, std::string(kCheckoutRequest), inactive},
        {true, false, std::string(kCheckoutRequest), inactive},
        {true, false, R"({"requestId":"r1","lines":[]})", inactive},
        {true, false, R"({"lines":"nonsense"})", inactive},
        {true, true, R"({"requestId":"r1","lines":[]})", "400 invalid_checkout checkout request is invalid"},
        {true, true, R"({"requestId":"r 1","lines":[{"offerId":"a","quantity":1}]})",
         "400 invalid_checkout checkout request is invalid"},
        {true, true, R"({"requestId":"r1","lines":[{"offerId":"a","quantity":65}]})",
         "400 invalid_checkout checkout request is invalid"},
    };
    for (const auto& c : cases) {
        // A new Host for each row, so that the shared default key cannot tie one row's request to
        // another's.
        Host h;
        h.checkout->active = c.active;
        // Clears the host's pointer while the fixture's stays, which stands for a host with no
        // presenter installed.
        if (!c.installed) h.host.checkout.reset();
        EXPECT_EQ(h.outcome("request_checkout", c.request), c.expected) << c.request;
        // Holds for the 400 rows too: an invalid request is turned away before the platform is
        // called.
        EXPECT_TRUE(h.sent.empty());
    }
}

TEST(Checkout, TheQuoteIsCheckedPresentedAndHandedOnAsItStands) {
    Host h;
    // Extra members are dropped before the fingerprint and the call.
    h.answers = {checkout_quote()};
    const std::string with_extra =
        R"({"requestId":"r1","bundle":{"key":"b"},"lines":[{"offerId":"offer_a","quantity":2}]})";
    EXPECT_EQ(h.outcome("request_checkout", with_extra), canon(checkout_quote()));
    ASSERT_EQ(h.sent.size(), 1u);
    // The bundle member is gone from the body, and the rest stands in byte order, lines before
    // requestId.
    EXPECT_EQ(h.sent[0], R"({"path":"/v1/games/game-1/economy/purchase-requests","key":"key-1",)"
                         R"("body":{"lines":[{"offerId":"offer_a","quantity":2}],"requestId":"r1"}})");
    EXPECT_EQ(h.checkout->presented, std::vector<std::string>{"r1@3"});
    // The same request without them is the same payload: its first answer.
    EXPECT_EQ(h.outcome("request_checkout", kCheckoutRequest), canon(checkout_quote()));
    // Still one call. The single queued answer is used up by now, so a second call would also have
    // come back as a failure instead of the quote.
    EXPECT_EQ(h.sent.size(), 1u);

    struct Case {
        std::string quote;
        bool accept;
        std::string expected;
    };
    const std::string refused = "502 upstream_invalid checkout quote is invalid";
    std::string other_game = checkout_quote();
    // The first match is the gameId value, and the new id is just as long, so the rest of the
    // quote is unchanged.
    other_game.replace(other_game.find("game-1"), 6, "game-2");
    // Known states such as pending and manual_review pass through with their error code. A wrong
    // game, an extra member, an unknown state or missing members make the quote invalid. In the
    // last row the quote is good but the presenter declines it, which is a 503 and not a 502.
    const std::vector<Case> cases = {
        {checkout_quote("pending"), true, checkout_quote("pending")},
        {checkout_quote("manual_review", R"(,"errorCode":"ambiguous")"), true,
         checkout_quote("manual_review", R"(,"errorCode":"ambiguous")")},
        {other_game, true, refused},
        {checkout_quote("awaiting_approval", R"(,"extra":1)"), true, refused},
        {checkout_quote("bought"), true, refused},
        {R"({"requestId":"r1"})", true, refused},
        {checkout_quote(), false, "503 unavailable trusted purchase presentation is unavailable"},
    };
    int n = 0;
    for (const auto& c : cases) {
        Host one;
        one.checkout->accept = c.accept;
        one.answers = {c.quote};
        EXPECT_EQ(one.outcome("request_checkout", kCheckoutRequest, "k" + std::to_string(++n)), canon(c.expected))
            << c.quote;
        // An invalid quote must not reach the presenter. The declined one does: its expected text
        // is the 503, so it counts as presented once.
        EXPECT_EQ(one.checkout->presented.size(), c.expected == refused ? 0u : 1u);
    }
}

// Follows an acknowledgement through its three stages: the request is checked, the platform must
// confirm it, and then the presenter retains it. A failure at one stage must leave the later ones
// untouched, which the counts of sent and retained show.
TEST(Checkout, TheAcknowledgementMustComeBackExactly) {
    struct Case {
        std::string request;
        std::string answer;  // empty: no platform call expected
        bool retain;
        std::string expected;
    };
    // 2^53 - 1 is 9007199254740991, up to which a double holds whole numbers exactly. It is
    // accepted, and the next number, 2^53, is refused before a call.
    const std::string safe = std::to_string((std::uint64_t{1} << 53) - 1);
    const std::string too_big = std::to_string(std::uint64_t{1} << 53);
    const std::string bad_ack = "400 invalid_checkout checkout acknowledgement is invalid";
    const std::string bad_answer = "502 upstream_invalid checkout acknowledgement is invalid";
    // Version and flag are inserted as raw JSON text, so a large version is not rounded and the
    // flag can be false without quotes. The member order is the one the host answers in; the
    // expected text is compared without canon, which would put acknowledged first.
    const auto ack = [](const std::string& version, std::string_view tail = "", std::string_view flag = "true") {
        return R"({"requestId":"r1","version":)" + version + R"(,"acknowledged":)" + std::string(flag) +
               std::string(tail) + "}";
    };
    const std::vector<Case> cases = {
        {R"({"requestId":"r1","version":4})", ack("4"), true, ack("4")},
        {R"({"requestId":"r1","version":)" + safe + "}", ack(safe), true, ack(safe)},
        {R"({"requestId":"r1","version":0})", "", true, bad_ack},
        {R"({"requestId":"r1","version":)" + too_big + "}", "", true, bad_ack},
        {R"({"requestId":"","version":4})", "", true, bad_ack},
        {R"({"requestId":"r1","version":4,"more":1})", "", true, bad_ack},
        {R"({"requestId":"r1","version":4})", ack("4", R"(,"extra":1)"), true, bad_answer},
        {R"({"requestId":"r1","version":4})", ack("4", "", "false"), true, bad_answer},
        {R"({"requestId":"r1","version":4})", ack("5"), true, bad_answer},
        // Another member order is the same object.
        {R"({"requestId":"r1","version":4})", R"({"version":4,"requestId":"r1","acknowledged":true})", true, ack("4")},
        {R"({"requestId":"r1","version":4})", ack("4"), false,
         "503 unavailable checkout acknowledgement could not be retained"},
    };
    for (const auto& c : cases) {
        Host h;
        h.checkout->retain = c.retain;
        // With no answer loaded, the row expects the request to be refused before the platform is
        // reached, so sent must stay empty.
        if (!c.answer.empty()) h.answers = {c.answer};
        EXPECT_EQ(h.outcome("ack_checkout_outcome", c.request), c.expected) << c.request << " " << c.answer;
        EXPECT_EQ(h.sent.size(), c.answer.empty() ? 0u : 1u);
        if (!c.answer.empty()) {
            // The request id travels in the path and the body starts with the version.
            EXPECT_TRUE(h.sent[0].starts_with(R"({"path":"/v1/games/game-1/economy/purchase-requests/r1:ack",)"
                                              R"("key":"key-1","body":{"version":)"))
                << h.sent[0];
        }
        // The presenter is asked to retain once the platform's confirmation has passed its check.
        // That includes the row where it replies false: the attempt is recorded, and the operation
        // then answers 503.
        const bool reached = c.expected == ack("4") || c.expected == ack(safe) || c.retain == false;
        EXPECT_EQ(h.checkout->retained.size(), reached ? 1u : 0u) << c.request;
    }
    // Without a presenter even a malformed acknowledgement gets the availability answer, so this
    // check too comes before the request is read. The status is 503 here, where request_checkout
    // gives 409.
    Host none;
    none.host.checkout.reset();
    EXPECT_EQ(none.outcome("ack_checkout_outcome", R"({"bad":true})"),
              "503 unavailable trusted purchase presentation is unavailable");
}

TEST(SparksPurchase, WithoutAPresenterBothOperationsAnswerTheirAvailability) {
    Host h;
    h.host.sparks_purchase.reset();
    // A minimum of -1 is no valid request, yet the answer is the 409, so availability is settled
    // first.
    EXPECT_EQ(h.outcome("request_sparks_purchase", R"({"requestId":"s1","minimumSparks":-1})"),
              "409 unavailable trusted Sparks purchase presentation or recovery is unavailable");
    EXPECT_EQ(h.outcome("ack_sparks_purchase_outcome", R"({"requestId":"s1","version":1})"),
              "503 unavailable trusted Sparks purchase presentation is unavailable");
    Host inactive;
    inactive.sparks->active = false;
    EXPECT_EQ(inactive.outcome("request_sparks_purchase", kSparksRequest),
              "409 unavailable trusted Sparks purchase presentation or recovery is unavailable");
    EXPECT_TRUE(h.sent.empty());
    EXPECT_TRUE(inactive.sent.empty());
}

// The record checks as the host applies them to the platform's quote.
TEST(SparksPurchase, TheQuoteIsHeldToItsRequestGameAndSurface) {
    using Surface = economy::SparksPurchaseSurface;
    struct Case {
        std::string name;
        std::string quote;
        Surface surface;
        bool valid;
    };
    // Gives the 33 packs ids of their own, p0 to p32, so that the refusal comes from their number
    // and not from a repeated pack.
    std::string packs33;
    for (int i = 0; i < 33; ++i) {
        std::string pack = kStripePack;
        // The search includes the quotes, hence a length of 4; the new id is written with its
        // quotes as well.
        pack.replace(pack.find("\"p1\""), 4, "\"p" + std::to_string(i) + "\"");
        packs33 += (i ? "," : "") + pack;
    }
    // An Apple pack names a store product where a Stripe pack has currency and amount. Two of the
    // cases below add a member of the other kind, and both are refused.
    const std::string apple =
        R"({"packId":"p2","displayName":"Apple pack","sparksAmount":500,"provider":"apple","storeProductId":"com.x.p2"})";
    std::string lower = kStripePack;
    lower.replace(lower.find("USD"), 3, "usd");
    std::string stripe_product = kStripePack;
    // Inserting at size() - 1 places the new member just before the closing brace.
    stripe_product.insert(stripe_product.size() - 1, R"(,"storeProductId":"x")");
    std::string apple_fiat = apple;
    apple_fiat.insert(apple_fiat.size() - 1, R"(,"fiatMinorAmount":1)");
    std::string other_receipt = kReceipt;
    // Credits 400 Sparks against a payment of 500, while the receipt stays well formed.
    other_receipt.replace(other_receipt.find("500"), 3, "400");
    std::string no_offset = kReceipt;
    // Drops the Z, leaving a time that does not say which offset it is in.
    no_offset.replace(no_offset.find("00Z"), 3, "00");
    // The state decides which members may stand beside it. An offer awaiting approval must not
    // carry a payment, a pending one needs it, a refunded one needs the receipt too, and a
    // purchased one must not have an error code.
    const std::vector<Case> cases = {
        {"offered", sparks_quote("awaiting_approval", kStripePack), Surface::desktop, true},
        {"held", sparks_quote("pending", kStripePack, "," + kPayment), Surface::desktop, true},
        {"review", sparks_quote("manual_review", kStripePack, "," + kPayment + R"(,"errorCode":"provider_mismatch")"),
         Surface::web, true},
        {"refunded",
         sparks_quote("refunded", kStripePack, "," + kPayment + "," + kReceipt + R"(,"errorCode":"full_refund")"),
         Surface::desktop, true},
        {"refunded without receipt",
         sparks_quote("refunded", kStripePack, "," + kPayment + R"(,"errorCode":"full_refund")"), Surface::desktop,
         false},
        {"purchased with error",
         sparks_quote("purchased", kStripePack, "," + kPayment + "," + kReceipt + R"(,"errorCode":"declined")"),
         Surface::desktop, false},
        {"apple on ios", sparks_quote("awaiting_approval", apple), Surface::ios, true},
        {"stripe on ios", sparks_quote("awaiting_approval", kStripePack), Surface::ios, false},
        {"33 packs", sparks_quote("awaiting_approval", packs33), Surface::desktop, false},
        {"same pack twice", sparks_quote("awaiting_approval", kStripePack + "," + kStripePack), Surface::desktop,
         false},
        {"lower-case currency", sparks_quote("awaiting_approval", lower), Surface::desktop, false},
        {"stripe with product", sparks_quote("awaiting_approval", stripe_product), Surface::desktop, false},
        {"apple with fiat", sparks_quote("awaiting_approval", apple_fiat), Surface::ios, false},
        {"pending without payment", sparks_quote("pending", kStripePack), Surface::desktop, false},
        {"offer with payment", sparks_quote("awaiting_approval", kStripePack, "," + kPayment), Surface::desktop, false},
        {"credited differs", sparks_quote("purchased", kStripePack, "," + kPayment + "," + other_receipt),
         Surface::desktop, false},
        {"time without offset", sparks_quote("purchased", kStripePack, "," + kPayment + "," + no_offset),
         Surface::desktop, false},
        {"other request",
         [] {
             std::string q = sparks_quote("awaiting_approval", kStripePack);
             // replace returns a reference to the local string, but the lambda returns a string by
             // value, so the text is copied before the local goes away.
             return q.replace(q.find("\"s1\""), 4, "\"s2\"");
         }(),
         Surface::desktop, false},
        {"other minimum",
         [] {
             std::string q = sparks_quote("awaiting_approval", kStripePack);
             // The colon and comma tie the match to the minimumSparks value, so 100 becomes 101
             // and nothing else changes.
             return q.replace(q.find(":100,"), 5, ":101,");
         }(),
         Surface::desktop, false},
        {"unknown member", sparks_quote("awaiting_approval", kStripePack, R"(,"bonus":1)"), Surface::desktop, false},
    };
    for (const auto& c : cases) {
        Host h;
        h.sparks->where = c.surface;
        h.answers = {c.quote};
        EXPECT_EQ(h.outcome("request_sparks_purchase", kSparksRequest),
                  canon(c.valid ? c.quote : "502 upstream_invalid Sparks purchase quote is invalid"))
            << c.name;
        // A refused quote must not be shown, whichever rule it broke.
        EXPECT_EQ(h.sparks->presented.size(), c.valid ? 1u : 0u) << c.name;
    }
}

TEST(SparksPurchase, RequestsCarryTheSurfaceAndAcknowledgementsComeBackExactly) {
    Host h;
    // The game's request has no surface; the host adds the presenter's own, which the body below
    // shows as "web".
    h.sparks->where = economy::SparksPurchaseSurface::web;
    h.answers = {sparks_quote("awaiting_approval", kStripePack)};
    ASSERT_TRUE(h.run("request_sparks_purchase", kSparksRequest));
    ASSERT_EQ(h.sent.size(), 1u);
    EXPECT_EQ(h.sent[0], R"({"path":"/v1/games/game-1/economy/sparks-purchase-requests","key":"key-1",)"
                         R"("body":{"minimumSparks":100,"requestId":"s1","surface":"web"}})");
    const std::string bad = "400 invalid_sparks_purchase Sparks purchase request is invalid";
    // 9007199254740992 is 2^53, one past the largest accepted number. The next request fails on
    // its id, which begins with a hyphen.
    EXPECT_EQ(h.outcome("request_sparks_purchase", R"({"requestId":"s1","minimumSparks":9007199254740992})", "k2"),
              bad);
    EXPECT_EQ(h.outcome("request_sparks_purchase", R"({"requestId":"-s","minimumSparks":0})", "k3"), bad);
    // A minimum of 0 and an empty pack list are valid, so this quote passes the checks and reaches
    // the presenter. The 503 comes from the presenter declining it; an invalid quote would have
    // given 502.
    h.sparks->accept = false;
    h.answers = {R"({"requestId":"s0","gameId":"game-1","gameName":"Sky Farm","version":1,"state":"awaiting_approval",)"
                 R"("expiresAt":"2099-01-01T00:00:00Z","minimumSparks":0,"packs":[]})"};
    EXPECT_EQ(h.outcome("request_sparks_purchase", R"({"requestId":"s0","minimumSparks":0})", "k4"),
              "503 unavailable trusted Sparks purchase presentation is unavailable");

    const std::string ack = R"({"requestId":"s1","version":2,"acknowledged":true})";
    // Three answers serve four acknowledgements: a1 and a2 take the first two, a3 is refused for
    // its version 0 before a call, and a4 takes the last. If a3 did reach the platform, it would
    // use up the answer meant for a4.
    h.answers = {ack, R"({"requestId":"s1","version":2,"acknowledged":true,"at":1})", ack};
    EXPECT_EQ(h.outcome("ack_sparks_purchase_outcome", R"({"requestId":"s1","version":2})", "a1"), ack);
    EXPECT_EQ(h.sent.back(), R"({"path":"/v1/games/game-1/economy/sparks-purchase-requests/s1:ack","key":"a1",)"
                             R"("body":{"version":2}})");
    EXPECT_EQ(h.outcome("ack_sparks_purchase_outcome", R"({"requestId":"s1","version":2})", "a2"),
              "502 upstream_invalid Sparks purchase acknowledgement is invalid");
    EXPECT_EQ(h.outcome("ack_sparks_purchase_outcome", R"({"requestId":"s1","version":0})", "a3"),
              "400 invalid_sparks_purchase Sparks purchase acknowledgement is invalid");
    h.sparks->retain = false;
    EXPECT_EQ(h.outcome("ack_sparks_purchase_outcome", R"({"requestId":"s1","version":2})", "a4"),
              "503 unavailable Sparks purchase acknowledgement could not be retained");
    // The two entries are a1 and a4. The answer to a2 had an extra member and a3 was not sent, so
    // neither got as far as the presenter.
    EXPECT_EQ(h.sparks->retained.size(), 2u);
}

TEST(Purchases, ShutdownClosesThePresentersAndAnEndedSessionAnswersFirst) {
    Host h;
    // Closed before the operation runs, so a valid request with active presenters still gets the
    // answer for an ended session.
    h.gate.close();
    EXPECT_EQ(h.outcome("request_checkout", kCheckoutRequest), "503 host_closed player session has ended");
    EXPECT_TRUE(h.checkout->closed);
    EXPECT_TRUE(h.sparks->closed);
    // The host has given up its pointers; the closed flags above stay readable through the
    // fixture's own.
    EXPECT_EQ(h.host.checkout, nullptr);
    EXPECT_EQ(h.host.sparks_purchase, nullptr);
    EXPECT_TRUE(h.sent.empty());
}

std::string decode(std::string_view message, const std::vector<std::uint8_t>& bytes) {
    testing::TempDir dir;
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before protoc reads it.
    std::ofstream(dir.path() / "answer.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return testing::shell_output("protoc --decode=vantor.platform.v1." + std::string(message) + " --proto_path=" +
                                 kProtos + " checkout.proto sparks.proto < " + (dir.path() / "answer.bin").string());
}

// What the game receives, as protoc reads it ("refused" for a 502).
std::string game_message(std::string_view operation, std::string_view message, std::string_view result) {
    // Goes straight to the encoder without the host's checks, so the encoder's own refusals can be
    // seen.
    auto encoded = wire::encode_purchase_answer(operation, parse(result));
    if (!encoded) {
        // Compares the whole problem, so that "refused" cannot stand for some other error.
        EXPECT_EQ(encoded.error(), HostProblem::make(502, "response_invalid", "operation response was invalid"));
        return "refused";
    }
    return decode(message, *encoded);
}

TEST(PurchaseAnswers, QuotesAndAcknowledgementsAsTheGameReadsThem) {
    const std::string review = game_message("request_checkout", "CheckoutQuote",
                                            checkout_quote("manual_review", R"(,"errorCode":"provider_mismatch")"));
    // Comparing the full text also shows that no unexpected field was written.
    EXPECT_EQ(review,
              "request_id: \"r1\"\ngame_id: \"game-1\"\ngame_name: \"Sky Farm\"\nversion: 3\n"
              "state: CHECKOUT_STATE_MANUAL_REVIEW\nexpires_at: \"2099-01-01T00:00:00Z\"\nlines {\n"
              "  offer_id: \"offer_a\"\n  item_id: \"item_a\"\n  name: \"Lantern\"\n  quantity: 2\n  unit_sparks: 50\n"
              "  line_sparks: 100\n}\ntotal_sparks: 100\nerror_code: \"provider_mismatch\"");
    // "held" has no counterpart among the message's states, so the encoder refuses the result.
    EXPECT_EQ(game_message("request_checkout", "CheckoutQuote", checkout_quote("held")), "refused");

    const std::string google =
        R"({"packId":"g1","displayName":"Play pack","sparksAmount":500,"provider":"google_play","storeProductId":"g.p1"})";
    const std::string refunded = game_message(
        "request_sparks_purchase", "SparksPurchaseQuote",
        sparks_quote("refunded", google,
                     R"(,"payment":{"provider":"google_play","packId":"g1","sparksAmount":500},)"
                     R"("receipt":{"receiptId":"rc1","completedAt":"2030-01-01T00:00:00Z","sparksCredited":500,)"
                     R"("provider":"google_play"},"errorCode":"full_refund")"));
    // Looks for fragments instead of the full text; they cover the state, the pack with its
    // product id, the provider's enum name and the error code.
    EXPECT_NE(refunded.find("state: SPARKS_PURCHASE_STATE_REFUNDED\n"), std::string::npos) << refunded;
    EXPECT_NE(refunded.find("packs {\n  pack_id: \"g1\"\n  display_name: \"Play pack\"\n  sparks_amount: 500\n"
                            "  provider: PAYMENT_PROVIDER_GOOGLE_PLAY\n  store_product_id: \"g.p1\"\n}"),
              std::string::npos)
        << refunded;
    EXPECT_NE(refunded.find("payment {\n  provider: PAYMENT_PROVIDER_GOOGLE_PLAY\n"), std::string::npos);
    EXPECT_NE(refunded.find("error_code: \"full_refund\""), std::string::npos);

    // No packs, payment, receipt or error: nothing above field 7; an empty
    // error code is still written.
    const std::string bare = sparks_quote("awaiting_approval", "");
    EXPECT_EQ(
        game_message("request_sparks_purchase", "SparksPurchaseQuote", bare),
        "request_id: \"s1\"\ngame_id: \"game-1\"\ngame_name: \"Sky Farm\"\nversion: 2\n"
        "state: SPARKS_PURCHASE_STATE_AWAITING_APPROVAL\nexpires_at: \"2099-01-01T00:00:00Z\"\nminimum_sparks: 100");
    EXPECT_EQ(game_message("request_sparks_purchase", "SparksPurchaseQuote",
                           sparks_quote("declined", "", R"(,"errorCode":"")")),
              "request_id: \"s1\"\ngame_id: \"game-1\"\ngame_name: \"Sky Farm\"\nversion: 2\n"
              "state: SPARKS_PURCHASE_STATE_DECLINED\nexpires_at: \"2099-01-01T00:00:00Z\"\nminimum_sparks: 100\n"
              "error_code: \"\"");
    EXPECT_EQ(game_message("request_sparks_purchase", "SparksPurchaseQuote", sparks_quote("lost", "")), "refused");
    std::string negative = bare;
    // The eleven characters replaced are the quoted name, the colon and the digit, which turns
    // version 2 into -2.
    negative.replace(negative.find("\"version\":2"), 11, "\"version\":-2");
    EXPECT_EQ(game_message("request_sparks_purchase", "SparksPurchaseQuote", negative), "refused");
    // A pack without currency, amount or product id has no fields 5 to 7.
    EXPECT_EQ(
        game_message("request_sparks_purchase", "SparksPurchaseQuote",
                     sparks_quote("awaiting_approval",
                                  R"({"packId":"p","displayName":"P","sparksAmount":1,"provider":"stripe"})")),
        "request_id: \"s1\"\ngame_id: \"game-1\"\ngame_name: \"Sky Farm\"\nversion: 2\n"
        "state: SPARKS_PURCHASE_STATE_AWAITING_APPROVAL\nexpires_at: \"2099-01-01T00:00:00Z\"\nminimum_sparks: 100\n"
        "packs {\n  pack_id: \"p\"\n  display_name: \"P\"\n  sparks_amount: 1\n  provider: PAYMENT_PROVIDER_STRIPE\n}");

    // Stops at the message before it is encoded, so that the payment can be serialised alone.
    auto payment = wire::convert_sparks_purchase_quote(
        parse(sparks_quote("pending", "", R"(,"payment":{"provider":"stripe","packId":"k","sparksAmount":100})")));
    ASSERT_TRUE(payment);
    // Compares raw bytes, which pins field numbers and wire types without going through protoc's
    // text.
    EXPECT_EQ(testing::to_hex(payment->payment().SerializeAsString()), "080112016b1864");

    // Both acknowledgements have the same three members, so one set of expectations serves the two
    // message types.
    for (const auto& [operation, message] : {std::pair{"ack_checkout_outcome", "CheckoutAcknowledged"},
                                             std::pair{"ack_sparks_purchase_outcome", "SparksPurchaseAcknowledged"}}) {
        EXPECT_EQ(game_message(operation, message, R"({"requestId":"r1","version":4,"acknowledged":true})"),
                  "request_id: \"r1\"\nversion: 4\nacknowledged: true");
        // protoc leaves out a false flag here, so the line is missing. The encoder accepts false,
        // although the host refuses it when it comes from the platform; a flag that is no boolean
        // is refused here as well.
        EXPECT_EQ(game_message(operation, message, R"({"requestId":"r1","version":4,"acknowledged":false})"),
                  "request_id: \"r1\"\nversion: 4");
        EXPECT_EQ(game_message(operation, message, R"({"requestId":"r1","version":4,"acknowledged":"yes"})"),
                  "refused");
    }
}

}  // namespace
}  // namespace vantor::host::core
