/*
 * Checks the JSON forms of the purchase record kept in a file and of the checkout quote. Records
 * are compared with their exact written text and read back from keyed and positional forms.
 * Unknown keys are skipped at the record's top level and in its saved selection, but refused
 * inside the decision and the bundle. The quote test puts different states into one template and
 * checks which spellings are accepted.
 */
#include <gtest/gtest.h>

#include <string>

#include "item_purchase/purchase_file.h"
#include "tests/support/web_cases.h"

namespace vantor::item_purchase {
namespace {

using namespace testing;

TEST(ItemPurchaseFile, SelectionsAndDecisions) {
    Record empty{1, "p", std::nullopt, false, std::nullopt};
    // Missing and null both mean empty for saved and decision. The array may stop before the
    // decision, but null has to hold the place of saved, so [1,"p",false] is refused further down.
    expect_web_reads(empty, {R"({"version":1,"player":"p","created":false})",
                             R"({"version":1,"player":"p","saved":null,"created":false,"decision":null,"later":[]})",
                             R"([1,"p",null,false])"});
    // The writer treats the two empty fields differently: saved is written as null, while decision
    // is left out.
    EXPECT_EQ(json::to_json(empty), R"({"version":1,"player":"p","saved":null,"created":false})");

    Record decided{1, "p", Saved{"g", "o", 30, std::nullopt, "r"}, true, Decision{"accept", 4, false}};
    // An absent bundle is left out of saved, but a resolved of false is still written.
    const std::string written =
        R"({"version":1,"player":"p","saved":{"gameId":"g","offerId":"o","expectedSparks":30,"requestId":"r"},)"
        R"("created":true,"decision":{"action":"accept","version":4,"resolved":false}})";
    EXPECT_EQ(json::to_json(decided), written);
    // The decision in the array has no resolved key, which reads as false.
    expect_web_reads(decided, {written, R"([1,"p",["g","o",30,null,"r"],true,{"action":"accept","version":4}])"});

    Record bundled = empty;
    bundled.saved = Saved{"g", std::nullopt, 30, BundleSelection{"winter-pack", "3"}, "r"};
    expect_web_reads(bundled, {R"({"version":1,"player":"p","created":false,"saved":{"gameId":"g","expectedSparks":30,)"
                               R"("bundle":{"key":"winter-pack","version":"3"},"requestId":"r"}})"});
    // A key of the selection this build does not know is skipped in the file;
    // the desktop record keeps refusing it.
    expect_web_reads(bundled, {R"({"version":1,"player":"p","created":false,"saved":{"gameId":"g","expectedSparks":30,)"
                               R"("bundle":{"key":"winter-pack","version":"3"},"requestId":"r","giftTo":["x"]}})"});
    expect_web_refuses<Saved>({R"({"gameId":"g","requestId":"r","giftTo":"x"})"});
    // The version 4294967296 is 2 to the 32nd, one more than an unsigned 32-bit number holds. A
    // bundle's version is a string, so the number 3 is refused there.
    expect_web_refuses<Record>({
        "null",
        "",
        R"([1,"p",false])",
        R"({"version":4294967296,"player":"p","created":false})",
        R"({"version":1,"player":"p","created":false,"decision":{"action":"accept","version":4,"extra":1}})",
        R"({"version":1,"player":"p","created":false,"saved":{"gameId":"g","requestId":"r",)"
        R"("bundle":{"key":"k","version":3}}})",
        R"({"version":1,"player":"p","created":false,"saved":{"gameId":"g","requestId":"r",)"
        R"("bundle":{"key":"k","version":"3","more":1}}})",
    });
}

TEST(CheckoutQuote, StatesOnBothRoads) {
    // Not valid JSON until STATE is replaced. The search is case-sensitive and so passes over the
    // "state" key. The expiry is no date, which shows that this reader takes it as plain text.
    const std::string quote =
        R"({"requestId":"r","gameId":"g","gameName":"G","version":1,"state":STATE,"expiresAt":"not a date",)"
        R"("lines":[],"totalSparks":0})";
    auto with_state = [&](std::string_view state) {
        // Works on a copy, so the template keeps its placeholder for the next call.
        std::string text = quote;
        return text.replace(text.find("STATE"), 5, state);
    };
    auto manual = read_on<CheckoutQuote>(Road::tree, with_state(R"("manual_review")"));
    ASSERT_TRUE(manual.has_value());
    EXPECT_EQ(manual->state, CheckoutState::manual_review);
    auto expired = read_on<CheckoutQuote>(Road::tree, with_state(R"({"expired":null})"));
    ASSERT_TRUE(expired.has_value());
    EXPECT_EQ(expired->state, CheckoutState::expired);
    EXPECT_EQ(web_outcome<CheckoutQuote>(Road::tree, with_state(R"("cancelled")")),
              "unknown variant `cancelled`, expected one of `awaiting_approval`, `pending`, `purchased`, "
              "`rejected`, `declined`, `expired`, `manual_review`");
    // State names are exact, and the object form takes one name with null: {}, an empty object and
    // two names at once are all refused.
    expect_web_refuses<CheckoutQuote>({with_state(R"("cancelled")"), with_state(R"("Pending")"),
                                       with_state(R"({"expired":{}})"), with_state("{}"),
                                       with_state(R"({"expired":null,"pending":null})")});
    // The eight fields by position; the array below lacks the total and is refused.
    expect_web_reads(*manual, {R"(["r","g","G",1,"manual_review","not a date",[],0])"});
    expect_web_refuses<CheckoutQuote>({R"(["r","g","G",1,"manual_review","not a date",[]])"});
}

}  // namespace
}  // namespace vantor::item_purchase
