#include "sparks/checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vantor::sparks {
namespace {

json::Value tree(std::string_view text) { return *json::parse_tree(text); }

const Pack kPack{"p1", "Hundred", 100, "USD", 199};
const std::string kPackMembers =
    R"("packId":"p1","displayName":"Hundred","sparksAmount":100,"currency":"USD","fiatMinorAmount":199)";

std::string pack_json(std::string_view id, std::string_view extra = "") {
    return R"({"packId":")" + std::string(id) +
           R"(","displayName":"Hundred","sparksAmount":100,"currency":"USD","fiatMinorAmount":199)" +
           std::string(extra) + "}";
}

std::string catalog(const std::string& packs, std::string_view extra = "") {
    return R"({"schema":"vantor.economy.sparks-packs.v1","sandbox":false,"packs":[)" + packs +
           R"(],"canPurchaseSparks":true)" + std::string(extra) + "}";
}

TEST(SparksChecks, Catalogues) {
    EXPECT_TRUE(read_catalog(tree(catalog("")), false));
    EXPECT_FALSE(read_catalog(tree(catalog("")), true));
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += (i ? "," : "") + pack_json("p" + std::to_string(i));
    EXPECT_TRUE(read_catalog(tree(catalog(twenty)), false));
    EXPECT_FALSE(read_catalog(tree(catalog(twenty + "," + pack_json("p20"))), false));
    EXPECT_FALSE(read_catalog(tree(catalog(pack_json("a") + "," + pack_json("a"))), false));
    EXPECT_TRUE(read_catalog(tree(catalog(pack_json("a", R"(,"newer":1)"))), false));
    EXPECT_FALSE(read_catalog(tree(R"({"schema":"vantor.economy.sparks-packs.v2","sandbox":false,"packs":[],)"
                                   R"("canPurchaseSparks":true})"),
                              false));
    EXPECT_FALSE(read_catalog(tree(catalog("", R"(,"purchaseBlockReason":"age_required")")), false));
    auto blocked = tree(R"({"schema":"vantor.economy.sparks-packs.v1","sandbox":false,"packs":[],)"
                        R"("canPurchaseSparks":false,"purchaseBlockReason":"age_required"})");
    EXPECT_TRUE(read_catalog(blocked, false));
    // A null reason is no reason.
    auto unblocked = read_catalog(tree(R"({"schema":"vantor.economy.sparks-packs.v1","sandbox":false,"packs":[],)"
                                       R"("canPurchaseSparks":true,"purchaseBlockReason":null})"),
                                  false);
    ASSERT_TRUE(unblocked);
    EXPECT_EQ(unblocked->purchase_block_reason, "");
    EXPECT_FALSE(read_catalog(tree(R"({"schema":"vantor.economy.sparks-packs.v1","sandbox":false,"packs":[],)"
                                   R"("canPurchaseSparks":true,"purchaseBlockReason":null,"purchaseBlockReason":"x"})"),
                              false));
    EXPECT_FALSE(read_catalog(tree(R"({"schema":"vantor.economy.sparks-packs.v1","sandbox":false,"packs":[],)"
                                   R"("canPurchaseSparks":false,"purchaseBlockReason":"region"})"),
                              false));

    for (auto [field, value] : std::vector<std::pair<std::string, std::string>>{
             {"displayName", "\"   \""}, {"currency", "\"usd\""}, {"currency", "\"US\""}, {"fiatMinorAmount", "0"}}) {
        auto pack = kPack;
        std::string text = pack_json("p1");
        const auto at = text.find("\"" + field + "\":") + field.size() + 3;
        text.replace(at, text.find_first_of(",}", at) - at, value);
        EXPECT_FALSE(read_catalog(tree(catalog(text)), false)) << text;
    }
    auto wide = kPack;
    wide.display_name = std::string(128, 'a');
    EXPECT_TRUE(is_valid(wide));
    wide.display_name += "a";
    EXPECT_FALSE(is_valid(wide));
}

TEST(SparksChecks, CheckoutBodies) {
    const std::string key = "0f8fad5b-d9cb-469f-a165-70867728950e";
    auto plain = read_stripe_request(tree(R"({"packId":"p1"})"), key);
    ASSERT_TRUE(plain);
    EXPECT_EQ(json::to_json(*plain), R"({"packId":"p1"})");
    EXPECT_TRUE(read_stripe_request(tree(R"({"packId":"p1","returnClient":"vantor-games-web"})"), key));
    EXPECT_FALSE(read_stripe_request(tree(R"({"packId":"p1","returnClient":null})"), key));
    EXPECT_FALSE(read_stripe_request(tree(R"({"packId":"p1","returnClient":"other"})"), key));
    EXPECT_FALSE(read_stripe_request(tree(R"({"packId":"p1"})"), "0F8FAD5B-D9CB-469F-A165-70867728950E"));
    // Only the object form is a body the platform reads.
    for (const char* array : {R"(["p1"])", R"(["p1","vantor-games-web"])"})
        EXPECT_FALSE(read_stripe_request(tree(array), key)) << array;
}

// Candidate keys judged by Python's uuid module beside is_order_key.
TEST(SparksChecks, OrderKeysAgreeWithPythonsUuid) {
    std::mt19937 random(7);
    const std::string hex = "0123456789abcdefABCDEF";
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i) {
        std::string key;
        for (int j = 0; j < 32; ++j) key += hex[random() % (i % 5 == 0 ? hex.size() : 16)];
        for (std::size_t dash : {8, 13, 18, 23}) key.insert(dash, "-");
        if (i % 7 == 0) key.erase(random() % key.size(), 1);
        if (i % 11 == 0) key[random() % key.size()] = '-';
        keys.push_back(key);
    }
    const testing::TempDir peer;  // the peer's input goes with it
    const std::string path = (peer.path() / "order_keys.txt").string();
    {
        std::ofstream out(path);
        for (const auto& key : keys) out << key << '\n';
    }
    const std::string script =
        "import sys, uuid\n"
        "for line in open(sys.argv[1]):\n"
        "    s = line.rstrip('\\n')\n"
        "    try:\n"
        "        u = uuid.UUID(s)\n"
        "        ok = str(u) == s and u.variant == uuid.RFC_4122 and 1 <= u.version <= 5\n"
        "    except ValueError:\n"
        "        ok = False\n"
        "    print(1 if ok else 0)\n";
    std::string quoted = "'";
    for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    FILE* pipe = popen((std::string(VANTOR_PYTHON) + " -c " + quoted + " " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::size_t valid = 0;
    for (const auto& key : keys) {
        char line[8] = {};
        ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
        const bool expected = line[0] == '1';
        EXPECT_EQ(is_order_key(key), expected) << key;
        valid += expected;
    }
    pclose(pipe);
    EXPECT_GT(valid, 50u);
    EXPECT_LT(valid, keys.size() - 50);
}

std::string session(std::string_view status, std::string_view extra) {
    return R"({"schema":"vantor.economy.sparks-checkout-session.v1",)" + kPackMembers +
           R"(,"orderId":"spo_1","status":")" + std::string(status) +
           R"(","expiresAt":"2030-01-01T00:00:00Z","complete":true)" + std::string(extra) + "}";
}

TEST(SparksChecks, CheckoutSessions) {
    const SessionExpectation live{false, 1'700'000'000'000, environment::kProviderCheckout};
    const SessionExpectation test{true, 1'700'000'000'000, environment::kProviderCheckout};
    const std::string id = R"(,"checkoutSessionId":"cs_live_a1")";
    const std::string url = R"(,"checkoutUrl":"https://checkout.stripe.com/c/pay/cs_live_a1#frag")";

    auto open = read_sparks_checkout_session(session("open", id + url), "p1", live);
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->complete);
    EXPECT_EQ(open->checkout_url, "https://checkout.stripe.com/c/pay/cs_live_a1#frag");
    EXPECT_FALSE(read_sparks_checkout_session(session("open", id + url), "p1", test));
    EXPECT_FALSE(read_sparks_checkout_session(
        session("open",
                R"(,"checkoutSessionId":"cs_test_a1","checkoutUrl":"https://checkout.stripe.com/c/pay/cs_test_a1")"),
        "p1", live));
    EXPECT_TRUE(read_sparks_checkout_session(
        session("open",
                R"(,"checkoutSessionId":"cs_test_a1","checkoutUrl":"https://checkout.stripe.com/c/pay/cs_test_a1")"),
        "p1", test));
    EXPECT_FALSE(read_sparks_checkout_session(
        session("open", id + R"(,"checkoutUrl":"https://checkout.stripe.com/c/pay/cs_live_a1/x")"), "p1", live));
    EXPECT_FALSE(read_sparks_checkout_session(session("open", id), "p1", live));
    const SessionExpectation at_expiry{false, 1'893'456'000'000, environment::kProviderCheckout};
    EXPECT_FALSE(read_sparks_checkout_session(session("open", id + url), "p1", at_expiry));
    // A member given twice is refused, though a value tree would keep the last.
    EXPECT_FALSE(read_sparks_checkout_session(session("open", id + url + R"(,"orderId":"spo_2")"), "p1", live));
    EXPECT_FALSE(read_sparks_checkout_session(session("open", id + url + R"(,"packId":"p1")"), "p1", live));

    const std::string pending = R"(,"fulfillment":{"state":"pending"})";
    auto paid = read_sparks_checkout_session(session("paid", id + url + pending), "p1", live);
    ASSERT_TRUE(paid);
    EXPECT_FALSE(paid->complete);
    EXPECT_EQ(paid->checkout_url, std::nullopt);
    const std::string credited =
        R"(,"fulfillment":{"state":"credited","receipt":{"receiptId":"r1","commandId":"c1","sparksAmount":100,)"
        R"("creditedAt":"2025-01-01T00:00:00Z"}})";
    auto done = read_sparks_checkout_session(session("paid", id + credited), "p1", live);
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->complete);
    std::string short_credit = credited;
    short_credit.replace(short_credit.find("100"), 3, "99");
    EXPECT_FALSE(read_sparks_checkout_session(session("paid", id + short_credit), "p1", live));
    auto expired = read_sparks_checkout_session(session("expired", id), "p1", live);
    ASSERT_TRUE(expired);
    EXPECT_TRUE(expired->complete);
    auto recovery = read_sparks_checkout_session(session("recovery_required", ""), "p1", live);
    ASSERT_TRUE(recovery);
    EXPECT_FALSE(recovery->complete);
    EXPECT_FALSE(read_sparks_checkout_session(session("recovery_required", url), "p1", live));
    EXPECT_FALSE(read_sparks_checkout_session(session("paid", ""), "p1", live));
    EXPECT_FALSE(read_sparks_checkout_session(session("expired", ""), "p1", live));
    EXPECT_FALSE(read_sparks_checkout_session(session("paid", id), "p2", live));

    Intent intent{"player_1", "0f8fad5b-d9cb-469f-a165-70867728950e", kPack, std::nullopt};
    EXPECT_TRUE(read_checkout_session_answer(session("expired", id), intent, live));
    intent.order_id = "spo_2";
    EXPECT_FALSE(read_checkout_session_answer(session("expired", id), intent, live));
    intent.order_id.reset();
    intent.pack.display_name = "Other";
    EXPECT_FALSE(read_checkout_session_answer(session("expired", id), intent, live));
}

template <typename T>
std::string outcome(std::string_view text) {
    auto read = json::read_value<T>(tree(text));
    return read ? "ok" : read.error().message;
}

TEST(SparksStoreRecords, ReadFromValueTrees) {
    const std::string pack = R"(["p","P",18446744073709551615,"EUR",1])";
    const std::vector<std::pair<std::string, std::string>> catalogs{
        {R"({"schema":"s","sandbox":true,"packs":[],"canPurchaseSparks":true})", "ok"},
        {R"({"sandbox":true,"packs":[],"canPurchaseSparks":true,"purchaseBlockReason":null})",
         "invalid type: null, expected a string"},
        {R"([true,[],true])", "ok"},
        {R"([true,[]])", "invalid length 2, expected struct Catalog with 4 elements"},
        {R"([true,[],true,"",1])", "invalid length 5, expected fewer elements in array"},
        {R"([true,null,true])", "invalid type: null, expected a sequence"},
        {"[true,[" + pack + "],true]", "ok"},
        {R"([true,[["p","P",18446744073709551616,"EUR",1]],true])", "invalid number"},
        {R"([true,[{"packId":"p","displayName":"P","sparksAmount":-1,"currency":"EUR","fiatMinorAmount":1}],true])",
         "invalid number"},
        {R"([true,[{"packId":"p","displayName":"P","sparksAmount":1,"currency":"EUR","fiatMinorAmount":1,"x":[]}],true])",
         "ok"},
    };
    for (const auto& [text, expected] : catalogs) EXPECT_EQ(outcome<Catalog>(text), expected) << text;

    const std::vector<std::pair<std::string, std::string>> requests{
        {R"({"packId":"p"})", "ok"},
        {R"({"packId":"p","returnClient":"vantor-games-web"})", "ok"},
        {R"({"packId":"p","returnClient":{"vantor-games-web":null}})", "ok"},
        {R"({"packId":"p","returnClient":"web"})", "unknown variant `web`, expected `vantor-games-web`"},
        {R"({"packId":"p","schema":"s"})", "unknown field `schema`, expected `packId` or `returnClient`"},
        {R"(["p",null])", "ok"},
        {R"(["p"])", "invalid length 1, expected struct StripeRequest with 2 elements"},
    };
    for (const auto& [text, expected] : requests) EXPECT_EQ(outcome<StripeRequest>(text), expected) << text;

    const std::string members = R"("orderId":"spo_1","status":"open","expiresAt":"t")";
    const std::vector<std::pair<std::string, std::string>> checkouts{
        {"{" + kPackMembers + "," + members + "}", "ok"},
        {"{" + kPackMembers + "," + members + R"(,"fulfillment":null})", "ok"},
        {"{" + kPackMembers + "," + members + R"(,"complete":null})", "invalid type: null, expected a boolean"},
        {R"({"pack":{)" + kPackMembers + "}," + members + "}", "missing field `packId`"},
        {"[]", "invalid type: sequence, expected struct Checkout"},
        {"{" + kPackMembers + R"(,"orderId":"spo_1","status":"pending","expiresAt":"t"})",
         "unknown variant `pending`, expected one of `open`, `paid`, `expired`, `recovery_required`"},
    };
    for (const auto& [text, expected] : checkouts) EXPECT_EQ(outcome<Checkout>(text), expected) << text;
    EXPECT_FALSE(json::read_value<Checkout>(tree("{" + kPackMembers + "," + members + "}"))->complete);
}

}  // namespace
}  // namespace vantor::sparks
