#include "protocol/desktop_records.h"

#include "catalog/records.h"
#include "front_page/records.h"
#include "game_checkout/records.h"
#include "game_page/records.h"
#include "game_purchase/records.h"
#include "idea/records.h"
#include "ideas/records.h"
#include "item_purchase/records.h"
#include "passport/records.h"
#include "private_version/records.h"
#include "purchases/records.h"
#include "referrals/records.h"
#include "sparks/records.h"

namespace vantor::testing::desktop_records {

namespace {

template <typename T>
json::Result<std::string> reread(std::string_view text, const json::ReadOptions& options) {
    auto record = json::read_text<T>(text, options);
    if (!record) return std::unexpected(record.error());
    return json::to_json(*record);
}

template <typename T>
Kind kind(std::string_view name) {
    return Kind{name, &reread<T>};
}

catalog::Game full_game(std::string id) {
    catalog::Game game;
    game.id = std::move(id);
    game.title = "Ōkami \"Drift\"";
    game.subtitle = "Tab\tbed / back\\slash";
    game.description = "Line\nbreak, bell\x07, 🚀";
    game.tags = {"action", "co-op"};
    game.platforms = {"windows"};
    game.access_model = "paid";
    game.artwork = "https://media.example/s-small.webp";
    game.price = store::Price{"EUR", 1999, 999, 50, "2025-01-01T00:00:00Z", true};
    game.slug = "okami-drift";
    game.published_at = "2024-03-01T12:00:00Z";
    game.languages = {"en", "ja"};
    game.minimum_age = 12;
    game.screenshots = {"https://media.example/1-small.webp"};
    game.full_screenshots = {"https://media.example/1-large.webp"};
    game.art =
        catalog::DesktopArt{catalog::Art{"https://a/key.png", 50, 40}, catalog::Art{"https://a/tall.png", 0, 0},
                            catalog::Art{"https://a/wide.png", 100, 100}, catalog::Art{"https://a/icon.png", 50, 50}};
    game.upcoming = true;
    game.spinnable = true;
    game.in_development = true;
    game.home_eligible = false;
    game.early_access = true;
    game.release_date = "2025-Q2";
    return game;
}

ideas::Idea full_idea() {
    return ideas::Idea{"i1", "Title", "Body",           {"t"}, 3, "Ann", "2024-01-01", ideas::IdeaStatus::made, 1,
                       2,    4,       {"https://img/1"}};
}

sparks::Pack pack() { return sparks::Pack{"p1", "Handful", 100, "EUR", 199}; }

item_purchase::CheckoutQuote full_quote() {
    return item_purchase::CheckoutQuote{
        "r1",
        "g1",
        "Game",
        2,
        item_purchase::CheckoutState::purchased,
        "2024-01-01T00:00:00Z",
        {item_purchase::QuotedCheckoutLine{"o1", "i1", "Hat", 2, 5, 10}},
        10,
        item_purchase::CheckoutHttpReceipt{
            "rc", "2024-01-01T00:00:01Z", 10, {item_purchase::CheckoutReceiptItem{"o1", {"owned-1", "owned-2"}}}},
        "none"};
}

template <typename T>
void add(std::vector<Sample>& out, std::string_view name, const T& value) {
    out.push_back(Sample{name, json::to_json(value)});
}

}  // namespace

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        kind<catalog::Game>("Game"),
        kind<catalog::Page>("catalog::Page"),
        kind<catalog::Detail>("Detail"),
        kind<catalog::Comments>("Comments"),
        kind<catalog::UpdateHistory>("UpdateHistory"),
        kind<catalog::ItemPage>("ItemPage"),
        kind<catalog::StoreItem>("StoreItem"),
        kind<ideas::IdeasReply>("IdeasReply"),
        kind<idea::Snapshot>("idea::Snapshot"),
        kind<idea::Problem>("idea::Problem"),
        kind<board::BoardReply>("BoardReply"),
        kind<front_page::FrontPage>("FrontPage"),
        kind<referrals::Snapshot>("referrals::Snapshot"),
        kind<referrals::Problem>("referrals::Problem"),
        kind<game_page::Snapshot>("game_page::Snapshot"),
        kind<game_page::SavedGames>("SavedGames"),
        kind<discovery::Discovery>("Discovery"),
        kind<game_page::Problem>("game_page::Problem"),
        kind<sparks::Snapshot>("sparks::Snapshot"),
        kind<sparks::Checkout>("sparks::Checkout"),
        kind<sparks::Problem>("sparks::Problem"),
        kind<game_purchase::Snapshot>("game_purchase::Snapshot"),
        kind<game_purchase::Problem>("game_purchase::Problem"),
        kind<item_purchase::Snapshot>("item_purchase::Snapshot"),
        kind<item_purchase::CheckoutQuote>("CheckoutQuote"),
        kind<item_purchase::Saved>("Saved"),
        kind<item_purchase::BundlePrice>("BundlePrice"),
        kind<item_purchase::OwnedItems>("OwnedItems"),
        kind<item_purchase::Problem>("item_purchase::Problem"),
        kind<game_checkout::Snapshot>("game_checkout::Snapshot"),
        kind<game_checkout::Problem>("game_checkout::Problem"),
        kind<passport::Page>("passport::Page"),
        kind<passport::Problem>("passport::Problem"),
        kind<purchases::Reply>("purchases::Reply"),
        kind<purchases::Problem>("purchases::Problem"),
        kind<private_version::Snapshot>("private_version::Snapshot"),
    };
    return all;
}

const Kind* find_kind(std::string_view name) {
    for (const auto& k : kinds()) {
        if (k.name == name) return &k;
    }
    return nullptr;
}

std::vector<Sample> samples() {
    std::vector<Sample> out;
    add(out, "Game", full_game("g1"));
    add(out, "catalog::Page", catalog::Page{{full_game("g1"), full_game("g2")}, "c2"});

    catalog::Comments comments{
        12, {catalog::GameComment{"c1", "Ann", "**hi**", -4, 2, "2024-01-01T00:00:00Z", true}}, "c-next"};
    add(out, "Comments", comments);
    catalog::Update update{"u1", "patch", "2024-01-02T00:00:00Z", "Notes", "# Fixed"};
    add(out, "UpdateHistory", catalog::UpdateHistory{{update}, "u-next"});
    add(out, "Detail",
        catalog::Detail{full_game("g1"),
                        true,
                        catalog::Credits{"Dev", "Pub", "Saga"},
                        {catalog::Trailer{"https://v/1.mp4", "https://v/1.jpg"}},
                        42,
                        {update},
                        comments,
                        catalog::Rating{87, 1200, "2024-01-03T00:00:00Z"},
                        catalog::Plays{99, "2023-01-01"},
                        catalog::MoreFrom{"Dev", {"g2", "g3"}}});
    catalog::StoreItem item{
        "i1", "g1", "Game", "Hat", "A hat", 120, "https://img/hat", "o1", 150, "2024-02-01T00:00:00Z"};
    add(out, "StoreItem", item);
    add(out, "ItemPage",
        catalog::ItemPage{{item},
                          "next",
                          {catalog::StoreBundle{"kit",
                                                "3",
                                                "Kit",
                                                "All of it",
                                                {catalog::BundleContent{"i1", "Hat", 2, "https://img/hat"}},
                                                200,
                                                240,
                                                "2024-02-01T00:00:00Z",
                                                "2024-03-01T00:00:00Z"}}});

    add(out, "IdeasReply", ideas::IdeasReply{ideas::reply::Page{{full_idea()}, "n"}});
    add(out, "IdeasReply",
        ideas::IdeasReply{ideas::reply::One{full_idea(),
                                            {ideas::IdeaComment{"c", "Ann", "u1", "Nice", "2024-01-01"}},
                                            {full_game("g1")},
                                            {ideas::IdeaClaim{"cl", "active", "t1", "t2", "Bo"}}}});
    add(out, "idea::Snapshot", idea::Snapshot{"p", "i1", true, 5, idea::Viewer{"cl", false, true, true, 9}});
    add(out, "idea::Problem", idea::Problem::game_not_eligible);
    add(out, "BoardReply",
        board::BoardReply{
            board::reply::Mine{"p", {board::MineItem{full_idea(), board::OwnClaim{"active", "t"}}}, "n"}});
    add(out, "BoardReply", board::BoardReply{board::reply::Candidates{"p", {full_game("g1")}}});
    add(out, "BoardReply", board::BoardReply{board::reply::Posted{"p", "i9"}});

    add(out, "FrontPage",
        front_page::FrontPage{"lineup",
                              "served",
                              "windows",
                              {front_page::Row{"new", "featured", "New & notable", "indie", {full_game("g1")}}}});
    add(out, "referrals::Snapshot",
        referrals::Snapshot{"p", "ann", "https://r/ann", 2, 5, 3, "bo",
                            referrals::Stamp{referrals::StampState::pending, "stamp-1"},
                            referrals::Invitation{"a@b.example", false}});
    add(out, "referrals::Problem", referrals::Problem::profile_setup_required);
    add(out, "game_page::Snapshot", game_page::Snapshot{"p", "g1", true, true, 77});
    add(out, "SavedGames", game_page::SavedGames{"p", {"g1"}, {"g1", "g2"}, true});
    add(out, "Discovery", discovery::Discovery{"p", "q1", {"g1", "g2"}});
    add(out, "game_page::Problem", game_page::Problem::not_addable);

    sparks::Checkout checkout{pack(),
                              "spo_1",
                              sparks::OrderState::paid,
                              "cs_test_1",
                              "2024-01-01T00:00:00Z",
                              "https://pay/1",
                              sparks::Credited{sparks::Receipt{"r1", "c1", 100, "2024-01-01T00:00:01Z"}},
                              true};
    add(out, "sparks::Checkout", checkout);
    add(out, "sparks::Snapshot",
        sparks::Snapshot{"p", sparks::Balance{500, 3}, sparks::Catalog{true, {pack()}, false, "age_required"}, pack(),
                         checkout, sparks::Problem::refused});
    add(out, "sparks::Problem", sparks::Problem::purchase_removed);

    add(out, "game_purchase::Snapshot",
        game_purchase::Snapshot{"p", "g1",
                                game_purchase::Purchase{"gpu_01", "g1", game_purchase::PurchaseState::pending, "EUR",
                                                        999, "https://pay/2", "2024-01-01T00:00:00Z"},
                                true, false, game_purchase::Problem::payment_pending});
    add(out, "game_purchase::Problem", game_purchase::Problem::already_owned);

    item_purchase::Saved saved{"g1", "o1", 120, item_purchase::BundleSelection{"kit", "3"}, "r1"};
    add(out, "Saved", saved);
    add(out, "CheckoutQuote", full_quote());
    add(out, "item_purchase::Snapshot",
        item_purchase::Snapshot{"p", sparks::Balance{500, 3}, saved, full_quote(),
                                item_purchase::QuotedBundle{"kit", "3", "Kit", 240, 10, {"owned-1"}},
                                item_purchase::Problem::price_changed});
    add(out, "BundlePrice", item_purchase::BundlePrice{"p", "g1", "kit", "3", 200, 240, 16, {"owned-1"}, true});
    add(out, "OwnedItems", item_purchase::OwnedItems{"p", "g1", {"owned-1"}});
    add(out, "item_purchase::Problem", item_purchase::Problem::item_changed);

    add(out, "game_checkout::Snapshot",
        game_checkout::Snapshot{4, game_checkout::Prompt{"prompt-id",
                                                         "p",
                                                         "g1",
                                                         "Game",
                                                         4242,
                                                         "r1",
                                                         2,
                                                         item_purchase::CheckoutState::manual_review,
                                                         "2024-01-01T00:00:00Z",
                                                         {game_checkout::Line{"Hat", 2, 5, 10}},
                                                         10,
                                                         500,
                                                         "e",
                                                         true,
                                                         game_checkout::Problem::changed}});
    add(out, "game_checkout::Problem", game_checkout::Problem::busy);

    add(out, "passport::Page",
        passport::Page{"p",
                       {passport::Item{"own-1", "def-1", "Hat", "2024-01-01T00:00:00Z",
                                       passport::Artwork{"https://img/hat", std::string(64, 'a')}, true}},
                       "next"});
    add(out, "passport::Problem", passport::Problem::forbidden);

    purchases::Purchase bought{
        "Game", 10, {purchases::PurchaseItem{"Hat", 2, 10}}, purchases::PurchaseBundle{"Kit", 12}};
    add(out, "purchases::Reply",
        purchases::Reply{purchases::Page{
            "p",
            {purchases::Receipt{"receipt_1", "c1", "CATALOG_PURCHASE", "completed", "2024-01-01T00:00:00Z", bought}},
            "v1.next"}});
    add(out, "purchases::Reply",
        purchases::Reply{purchases::RefundStatus{"p", "c1", {purchases::Refund{"refund", "processing", "t"}}}});
    add(out, "purchases::Problem", purchases::Problem::not_found);

    add(out, "private_version::Snapshot",
        private_version::Snapshot{"p", private_version::Version{"env",
                                                                "g1",
                                                                "rel",
                                                                "Game",
                                                                "creator",
                                                                16,
                                                                {private_version::Target{"windows-amd64", "1.2"}},
                                                                json::DateTime(1714550400, 500'000'000)}});
    return out;
}

}  // namespace vantor::testing::desktop_records
