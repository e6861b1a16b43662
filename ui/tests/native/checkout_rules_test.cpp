/*
 * Runs the checkout's rules on plain values, with no window or application: which payment and
 * secure-page addresses are admitted, which return address ends a checkout and how, what the view
 * may navigate to, and where it sits. Most tests walk a table of addresses with the expected
 * answer and print the address on a mismatch. The rules get their hosts as arguments, from one
 * shared set of bases, so the same address can be judged against another checkout host. The tests
 * share no changing state and can run in any order.
 */
#include "native/checkout/rules.h"

#include <gtest/gtest.h>

#include <string>

#include "environment/environment.h"

namespace vantor::ui::checkout {
namespace {

const Bases kBases{environment::kProviderCheckout, "https://api.vantor.games", "https://vantor.games"};

struct Case {
    std::string url;
    bool expected;
};

TEST(CheckoutRules, PaymentAddresses) {
    const std::string pay = "https://checkout.stripe.com/c/pay/";
    for (const auto& c : {
             // The prefix is 34 bytes and "cs_test_" is 8, so 4096 - 34 - 8 + 1 gives 4,055
             // letters and an address of 4,097 bytes, one too long.
             Case{pay + "cs_test_a1B2c3", true},
             Case{pay + "cs_live_a1B2c3", true},
             Case{"https://checkout.stripe.com/g/pay/cs_test_a1#fid=plain%20text", true},
             Case{pay + "cs_test_a1 b", false},
             Case{pay + "cs_test_a\xc3\xa9", false},
             Case{pay + "cs_test_" + std::string(4096 - pay.size() - 8 + 1, 'a'), false},
             Case{"https://checkout.example.com/c/pay/cs_test_a1", false},
             Case{"https://checkout.stripe.com/x/pay/cs_test_a1", false},
             Case{pay + "cs_test_", false},
             Case{pay + "cs_test_a-1", false},
             Case{pay + "cs_test_a1#x#y", false},
             Case{pay + "cs_test_a1#{x", false},
             Case{pay + "cs_demo_a1", false},
         })
        EXPECT_EQ(is_payment_url(c.url, kBases.checkout), c.expected) << c.url;
    // The longest admitted address is 4,096 bytes.
    const std::string longest = pay + "cs_test_" + std::string(4096 - pay.size() - 8, 'a');
    // Checks the arithmetic of the test itself: were the string shorter than the limit, the next
    // line would pass without touching the boundary.
    EXPECT_EQ(longest.size(), 4096u);
    EXPECT_TRUE(is_payment_url(longest, kBases.checkout));
    EXPECT_TRUE(is_payment_url("https://checkout.vantor.test/c/pay/cs_test_a", environment::kStandInCheckout));
    EXPECT_FALSE(is_payment_url("https://checkout.vantor.test/c/pay/cs_test_a", kBases.checkout));
}

TEST(CheckoutRules, PublicSecurePages) {
    // An explicit port 443 equals the https default and passes, while 8443 fails. Names without a
    // dot, local names and literal IP addresses are refused, as is any user part, even an empty
    // user with a password.
    for (const auto& c : {
             Case{"about:blank", true},
             Case{"https://hooks.stripe.com/redirect?x=1", true},
             Case{"https://pay.example.com:443/3ds", true},
             Case{"http://pay.example.com/", false},
             Case{"https://pay.example.com:8443/", false},
             Case{"https://localhost/", false},
             Case{"https://a.localhost/", false},
             Case{"https://printer.local/", false},
             Case{"https://192.168.1.1/", false},
             Case{"https://[::1]/", false},
             Case{"https://user@pay.example.com/", false},
             Case{"https://:secret@pay.example.com/", false},
             Case{"https://intranet/", false},
             Case{"about:blank#x", false},
             Case{"not a url", false},
         })
        EXPECT_EQ(is_public_https_url(c.url), c.expected) << c.url;
}

TEST(CheckoutRules, SparksReturns) {
    const Sparks kind{"so_1"};
    const std::string api = kBases.api_origin;
    struct Return {
        std::string url;
        std::optional<std::string_view> outcome;
    };
    // Query and fragment are ignored here, but the path must match exactly: a trailing slash
    // already makes the address an ordinary one with no outcome.
    for (const auto& c : {
             Return{api + "/store/sparks/success?session_id=cs_test_a#x", "completed"},
             Return{api + "/store/sparks/cancel", "cancelled"},
             Return{"https://api.vantor.games:443/store/sparks/success", "completed"},
             Return{api + "/store/sparks/success/", std::nullopt},
             Return{"https://api.vantor.games:8443/store/sparks/success", std::nullopt},
             Return{kBases.website_origin + "/store/sparks/success", std::nullopt},
             Return{"https://u@api.vantor.games/store/sparks/success", std::nullopt},
         })
        EXPECT_EQ(return_outcome(kind, c.url, kBases), c.outcome) << c.url;
}

TEST(CheckoutRules, GameReturns) {
    const Game kind{"studio:game", "gpu_1"};
    // The colon of the game id is expected as %3A. The unescaped spelling in the table below is a
    // different address and has no outcome.
    const std::string page = kBases.website_origin + "/games/studio%3Agame";
    struct Return {
        std::string url;
        std::optional<std::string_view> outcome;
    };
    // Stricter than the Sparks returns: the query must be absent, empty or exactly the purchase of
    // this order. Another order, an extra parameter or even an empty fragment gives no outcome, so
    // "gpu_2" cannot complete "gpu_1".
    for (const auto& c : {
             Return{page, "cancelled"},
             Return{page + "?", "cancelled"},
             Return{page + "?purchase=gpu_1", "completed"},
             Return{page + "?purchase=gpu_2", std::nullopt},
             Return{page + "?purchase=gpu_1&x=1", std::nullopt},
             Return{page + "#", std::nullopt},
             Return{page + "#top", std::nullopt},
             Return{page + "/", std::nullopt},
             Return{kBases.website_origin + "/games/studio:game", std::nullopt},
             Return{"https://vantor.games:8443/games/studio%3Agame", std::nullopt},
             Return{kBases.api_origin + "/games/studio%3Agame", std::nullopt},
         })
        EXPECT_EQ(return_outcome(kind, c.url, kBases), c.outcome) << c.url;
}

TEST(CheckoutRules, NavigationOfTheView) {
    const Sparks kind{"so_1"};
    const std::string success = kBases.api_origin + "/store/sparks/success";
    EXPECT_EQ(on_navigation(kind, true, success, kBases), Navigation::finish);
    // With the flag false even the success address is refused instead of finishing, so a view left
    // over from an ended checkout cannot report an outcome.
    EXPECT_EQ(on_navigation(kind, false, success, kBases), Navigation::refuse);
    EXPECT_EQ(on_navigation(kind, false, "https://checkout.stripe.com/c/pay/cs_test_a", kBases), Navigation::refuse);
    EXPECT_EQ(on_navigation(kind, true, "https://checkout.stripe.com/c/pay/cs_test_a", kBases), Navigation::allow);
    EXPECT_EQ(on_navigation(kind, true, "vantor://localhost/index.html", kBases), Navigation::refuse);
}

TEST(CheckoutRules, ViewBounds) {
    // The width stops at 718 and is centred: (1180 - 718) / 2 = 231. The height is what remains
    // below 88 with 33 left at the bottom: 800 - 88 - 33 = 679.
    EXPECT_EQ(view_bounds(1180, 800, 1), (Bounds{231, 88, 718, 679}));
    // Too narrow for 718, so 33 stays free on both sides: 760 - 66 = 694, and 560 - 121 = 439.
    EXPECT_EQ(view_bounds(760, 560, 1), (Bounds{33, 88, 694, 439}));
    // The size comes in physical pixels and is divided by the scale first: 2360 x 1600 at 2 is
    // 1180 x 800 again.
    EXPECT_EQ(view_bounds(2360, 1600, 2), (Bounds{231, 88, 718, 679}));
    // Subtracting the margins from 10 would go below zero; both sides are held at 1 instead.
    auto tiny = view_bounds(10, 10, 1).value();
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 1);
    EXPECT_EQ(view_bounds(800, 600, 0).error(), kWindowUnavailable);
}

TEST(CheckoutRules, KindParts) {
    EXPECT_EQ(order_id(Sparks{"so_1"}), "so_1");
    EXPECT_EQ(order_id(Game{"g", "gpu_1"}), "gpu_1");
    EXPECT_EQ(game_id(Sparks{"so_1"}), std::nullopt);
    EXPECT_EQ(game_id(Game{"g", "gpu_1"}), "g");
}

}  // namespace
}  // namespace vantor::ui::checkout
