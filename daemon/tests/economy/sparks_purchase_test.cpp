/*
 * Pins down how Sparks purchase records and enums are decoded from JSON and encoded again,
 * including the exact error wording. Most cases are table driven: outcome parses text into a tree,
 * reads the tree as the requested type and reduces the result to one string, which the tables
 * compare. The remaining tests call the read_sparks_purchase_* functions, which swap the detailed
 * message for a fixed HostProblem, or check the two encoders, to_json and to_value. Nothing is
 * shared between tests, so their order does not matter.
 */
#include "economy/sparks_purchase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::economy {
namespace {

// Reduces both stages to one string. A text failure gets the prefix "parse: ", so a table
// expecting a decoding message cannot be satisfied by malformed JSON; a decoding failure returns
// its message unchanged.
template <typename T>
std::string outcome(std::string_view text) {
    auto value = json::parse_tree(text);
    if (!value) return "parse: " + value.error().message;
    auto read = json::read_value<T>(std::move(*value));
    return read ? "ok" : read.error().message;
}

// Matches an expected error as a prefix, so a table may give just the start of a long message. The
// word "ok" is compared in full, and an unexpected success fails an error row because "ok" does
// not begin with the expected text.
template <typename T>
void expect_outcomes(const std::vector<std::pair<std::string, std::string>>& cases) {
    for (const auto& [text, expected] : cases) {
        const std::string got = outcome<T>(text);
        if (expected == "ok")
            EXPECT_EQ(got, "ok") << text;
        else
            EXPECT_EQ(got.find(expected), 0u) << text << " gave " << got;
    }
}

TEST(SparksPurchase, QuoteArrayLengthsAndDefaults) {
    // Left without its closing bracket so that cases can append more elements. The seven values
    // run from the request id to the minimum of 5.
    const std::string seven = R"(["r","g","G",1,"pending","2025-01-01T00:00:00Z",5)";
    // Seven elements are enough because the later fields have defaults, but six are not. Appending
    // five more makes 12, one above the 11 the record holds. A default covers an absent packs list
    // only: an explicit null there is refused, while a null payment is accepted. State names are
    // case sensitive, so refunded reads and Refunded does not.
    expect_outcomes<SparksPurchaseQuote>({
        {seven + "]", "ok"},
        {R"(["r","g","G",1,"pending","t"])", "invalid length 6, expected struct SparksPurchaseQuote with 11 elements"},
        {seven + R"(,[],null,null,null,"x"])", "invalid length 12, expected fewer elements in array"},
        {seven + R"(,null])", "invalid type: null, expected a sequence"},
        {R"({"requestId":"r","gameId":"g","gameName":"G","version":1,"state":"refunded","expiresAt":"t",)"
         R"("minimumSparks":5,"payment":null})",
         "ok"},
        {R"({"requestId":"r","gameId":"g","gameName":"G","version":1,"state":"Refunded","expiresAt":"t",)"
         R"("minimumSparks":5})",
         "unknown variant `Refunded`, expected one of `awaiting_approval`, `pending`, `purchased`"},
        {R"({"requestId":"r","gameId":"g","gameName":"G","version":1,"state":"pending","expiresAt":"t",)"
         R"("minimumSparks":5,"extra":1})",
         "unknown field `extra`"},
    });
    // Reads the shortest accepted array again to see the defaults themselves: an empty pack list
    // and unset optionals.
    auto quote = json::read_value<SparksPurchaseQuote>(*json::parse_tree(seven + "]"));
    ASSERT_TRUE(quote);
    EXPECT_TRUE(quote->packs.empty());
    EXPECT_EQ(quote->payment, std::nullopt);
    EXPECT_EQ(quote->receipt, std::nullopt);
    EXPECT_EQ(quote->error_code, std::nullopt);
}

TEST(SparksPurchase, PacksProvidersAndNumbers) {
    // The provider may be a plain string or a map with one key whose value is null. Empty maps and
    // maps with two keys give the same error, since neither names a single variant. Three elements
    // are too few, while four or seven are accepted, so the fields after the provider can be left
    // out.
    expect_outcomes<SparksPurchasePack>({
        {R"(["p","P",10,"stripe"])", "ok"},
        {R"(["p","P",10])", "invalid length 3"},
        {R"(["p","P",10,{"apple":null}])", "ok"},
        {R"(["p","P",10,{"apple":1}])", "invalid type: number, expected unit"},
        {R"(["p","P",10,{}])", "invalid value: map, expected map with a single key"},
        {R"(["p","P",10,{"apple":null,"stripe":null}])", "invalid value: map, expected map with a single key"},
        {R"(["p","P",10,5])", "invalid type: number, expected string or map"},
        {R"(["p","P",10,"google_play","EUR",199,"sku"])", "ok"},
    });
    // Amounts are unsigned 64-bit integers: 18446744073709551615 is the maximum and one more is
    // refused. 1.0 and 1e3 are whole in value but fail because of their spelling. A quoted number
    // is a type error instead. The repeated requestId passes because the tree has already merged
    // the two members.
    expect_outcomes<SparksPurchaseRequest>({
        {R"({"requestId":"r","minimumSparks":18446744073709551615})", "ok"},
        {R"({"requestId":"r","minimumSparks":18446744073709551616})", "invalid number"},
        {R"({"requestId":"r","minimumSparks":-1})", "invalid number"},
        {R"({"requestId":"r","minimumSparks":1.0})", "invalid number"},
        {R"({"requestId":"r","minimumSparks":1e3})", "invalid number"},
        {R"({"requestId":"r","minimumSparks":"5"})", "invalid type: string \"5\", expected u64"},
        {R"({"requestId":"r","minimumSparks":5,"surface":"web"})", "unknown field `surface`"},
        {R"({"requestId":"a","requestId":"b","minimumSparks":5})", "ok"},
    });
}

TEST(SparksPurchase, ProblemsAndTheCreationBody) {
    auto bad = [](std::string_view text) { return *json::parse_tree(text); };
    // Caller input fails with 400 and its own wording for requests and acknowledgements; the quote
    // below fails with 502 because it comes from upstream.
    EXPECT_EQ(read_sparks_purchase_request(bad(R"({"requestId":"r"})")).error(),
              host::HostProblem::make(400, "invalid_sparks_purchase", "Sparks purchase request is invalid"));
    EXPECT_EQ(read_sparks_purchase_acknowledgement(bad(R"({"requestId":"r","version":-1})")).error(),
              host::HostProblem::make(400, "invalid_sparks_purchase", "Sparks purchase acknowledgement is invalid"));
    // Zero is a valid version, so it cannot serve as a marker for a missing one.
    EXPECT_EQ(read_sparks_purchase_acknowledgement(bad(R"({"requestId":"r","version":0})"))->version, 0u);
    EXPECT_EQ(read_sparks_purchase_quote(bad("[]")).error(),
              host::HostProblem::make(502, "upstream_invalid", "Sparks purchase quote is invalid"));
    auto request = read_sparks_purchase_request(bad(R"({"requestId":"a","requestId":"b","minimumSparks":5})"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->request_id, "b");  // the tree keeps the later value
    // to_json writes members in the record's own order, with requestId first, unlike to_value,
    // which sorts them by key.
    EXPECT_EQ(json::to_json(SparksPurchaseCreate{"r-1", 18446744073709551615u, SparksPurchaseSurface::desktop}),
              R"({"requestId":"r-1","minimumSparks":18446744073709551615,"surface":"desktop"})");
    // Pairs each surface with its wire text, so that a renamed or swapped enumerator shows up
    // here.
    const std::pair<SparksPurchaseSurface, std::string_view> surfaces[] = {
        {SparksPurchaseSurface::ios, R"("ios")"},
        {SparksPurchaseSurface::desktop, R"("desktop")"},
        {SparksPurchaseSurface::web, R"("web")"},
        {SparksPurchaseSurface::android, R"("android")"},
    };
    for (auto [surface, text] : surfaces) EXPECT_EQ(json::to_json(surface), text);
}

TEST(SparksPurchase, EnumsReadFromValues) {
    // Both spellings of a variant go through the same name check, so windows is unknown as a
    // string and as a map key. The key count is checked for maps, and the value under a known key
    // must be null. Numbers, null and arrays fail on their type before a name is looked at.
    expect_outcomes<SparksPurchaseSurface>({
        {R"("web")", "ok"},
        {R"({"web":null})", "ok"},
        {R"("Desktop")", "unknown variant `Desktop`, expected one of `ios`, `desktop`, `web`, `android`"},
        {R"("windows")", "unknown variant `windows`, expected one of `ios`, `desktop`, `web`, `android`"},
        {R"({"windows":null})", "unknown variant `windows`"},
        {"{}", "invalid value: map, expected map with a single key"},
        {R"({"web":null,"ios":null})", "invalid value: map, expected map with a single key"},
        {R"({"web":"x"})", "invalid type: string \"x\", expected unit"},
        {"1", "invalid type: number, expected string or map"},
        {"null", "invalid type: null, expected string or map"},
        {R"(["web"])", "invalid type: sequence, expected string or map"},
    });
    // The tables above prove only that reading succeeds; these two checks prove that the right
    // enumerator comes out.
    EXPECT_EQ(json::read_value<SparksPurchaseSurface>(*json::parse_tree(R"({"web":null})")),
              SparksPurchaseSurface::web);
    EXPECT_EQ(json::read_value<SparksPurchaseState>(*json::parse_tree(R"("manual_review")")),
              SparksPurchaseState::manual_review);
    EXPECT_EQ(outcome<SparksPurchaseProvider>(R"("paypal")"),
              "unknown variant `paypal`, expected one of `stripe`, `apple`, `google_play`");
}

TEST(SparksPurchase, CreationBodyAsValue) {
    EXPECT_EQ(json::to_text(to_value(SparksPurchaseSurface::desktop)), R"("desktop")");
    const auto body = to_value(SparksPurchaseCreate{"r-1", 18446744073709551615u, SparksPurchaseSurface::web});
    // Asserted first because as_object below needs an object.
    ASSERT_EQ(body.kind(), json::Kind::object);
    std::vector<std::string> keys;
    for (const auto& member : body.as_object()) keys.push_back(member.key);
    // Keys are sorted in the tree, so minimumSparks comes before requestId whatever order the
    // record uses.
    EXPECT_EQ(keys, (std::vector<std::string>{"minimumSparks", "requestId", "surface"}));
    EXPECT_EQ(json::to_text(body), R"({"minimumSparks":18446744073709551615,"requestId":"r-1","surface":"web"})");
    // Completes the round trip. The explicit copy hands read_value its own tree and leaves the
    // const body as it was.
    EXPECT_EQ(json::read_value<SparksPurchaseCreate>(json::Value(body)),
              (SparksPurchaseCreate{"r-1", 18446744073709551615u, SparksPurchaseSurface::web}));
}

TEST(SparksPurchase, ActionBodies) {
    // Array elements follow the order version, provider, packId. These messages are compared in
    // full rather than by prefix, so a changed ending fails as well.
    const std::vector<std::pair<std::string, std::string>> approvals{
        {R"({"version":1,"provider":"stripe","packId":"p"})", "ok"},
        {R"([1,{"apple":null},"p"])", "ok"},
        {R"([1,"stripe"])", "invalid length 2, expected struct SparksPurchaseApproval with 3 elements"},
        {R"({"version":1,"provider":"stripe"})", "missing field `packId`"},
        {R"({"version":1,"provider":"stripe","packId":null})", "invalid type: null, expected a string"},
        {R"({"version":1,"provider":"paypal","packId":"p"})",
         "unknown variant `paypal`, expected one of `stripe`, `apple`, `google_play`"},
    };
    for (const auto& [text, expected] : approvals) EXPECT_EQ(outcome<SparksPurchaseApproval>(text), expected) << text;
    // With two known fields the message joins them with "or"; with three or more it uses "one of",
    // as the creation body below shows.
    const std::vector<std::pair<std::string, std::string>> apple{
        {R"({"version":1,"signedTransaction":"a.b.c"})", "ok"},
        {R"([1])", "invalid length 1, expected struct SparksPurchaseAppleTransaction with 2 elements"},
        {R"({"version":1,"signedTransaction":"a.b.c","x":0})",
         "unknown field `x`, expected `version` or `signedTransaction`"},
    };
    // Elements are matched by position and not by type: the pack id in first place is read as the
    // version and fails.
    EXPECT_EQ(outcome<SparksPurchaseApproval>(R"(["p","stripe",1])"), "invalid type: string \"p\", expected u64");
    EXPECT_EQ(outcome<SparksPurchaseCreate>(R"({"requestId":"r","minimumSparks":1,"surface":"web","x":1})"),
              "unknown field `x`, expected one of `requestId`, `minimumSparks`, `surface`");
    // Both requestId and surface are absent; the error names the earlier field of the record.
    EXPECT_EQ(outcome<SparksPurchaseCreate>(R"({"minimumSparks":1})"), "missing field `requestId`");
    // The transaction is read as a plain string, so success says nothing about its content.
    EXPECT_EQ(outcome<SparksPurchaseAppleTransaction>(R"([1,""])"), "ok");
    for (const auto& [text, expected] : apple)
        EXPECT_EQ(outcome<SparksPurchaseAppleTransaction>(text), expected) << text;
}

}  // namespace
}  // namespace vantor::economy
