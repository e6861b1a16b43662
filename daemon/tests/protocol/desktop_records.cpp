/*
 * Provides sample JSON for the records of many modules, together with a table that can read such
 * JSON back. A table entry pairs a name with a function that parses text into one record type and
 * writes it out again, so callers can handle unrelated types through one signature. The samples
 * are built from filled-in values, serialized at once and labelled with names from that table,
 * which makes the name the link between the two. Builders near the top supply the larger values,
 * and several samples share them.
 */
#include "protocol/desktop_records.h"

#include "assistant/records.h"
#include "auth/records.h"
#include "catalog/records.h"
#include "environment/link.h"
#include "front_page/records.h"
#include "game_checkout/records.h"
#include "game_page/records.h"
#include "game_purchase/records.h"
#include "idea/records.h"
#include "ideas/records.h"
#include "item_purchase/records.h"
#include "json/kept_values.h"
#include "json/value.h"
#include "library/records.h"
#include "mods/records.h"
#include "onboarding/records.h"
#include "passport/records.h"
#include "private_version/records.h"
#include "purchases/records.h"
#include "referrals/records.h"
#include "settings/records.h"
#include "social/records.h"
#include "sparks/records.h"
#include "web_game/records.h"

namespace vantor::testing::desktop_records {

namespace {

// Parses the text as T and writes the result again, so a caller can compare the two texts and see
// whether anything was lost or altered. The options go to the reader unchanged, which leaves
// strictness to the caller.
template <typename T>
json::Result<std::string> reread(std::string_view text, const json::ReadOptions& options) {
    auto record = json::read_text<T>(text, options);
    // The error is wrapped again because the two results hold different value types, T here and a
    // string for the caller. The reader's error itself is passed on as it is.
    if (!record) return std::unexpected(record.error());
    return json::to_json(*record);
}

// Taking the address of reread<T> fixes the type at compile time and leaves a plain function
// pointer. That is how entries for unrelated records fit in one vector.
template <typename T>
Kind kind(std::string_view name) {
    return Kind{name, &reread<T>};
}

// Fills a game with values in nearly every shape the writer meets: text, lists, nested records,
// numbers and flags. Only the id varies, so a page can hold two games that differ in nothing else.
catalog::Game full_game(std::string id) {
    catalog::Game game;
    game.id = std::move(id);
    // This and the next two texts exercise string escaping: quotes, a tab, a slash, a backslash, a
    // newline, a control character and characters outside ASCII, one of them an emoji beyond the
    // 16-bit range. The comma after \x07 ends the hex escape; a hex digit in that place would be
    // read as part of it.
    game.title = "Ōkami \"Drift\"";
    game.subtitle = "Tab\tbed / back\\slash";
    game.description = "Line\nbreak, bell\x07, 🚀";
    game.tags = {"action", "co-op"};
    game.platforms = {"windows"};
    game.access_model = "paid";
    game.artwork = "https://media.example/s-small.webp";
    // Records like this are filled by position, so the values follow the member order of the type.
    // Swapping two members of the same type would still compile and would quietly change the
    // sample.
    game.price = store::Price{"EUR", 1999, 999, 50, "2025-01-01T00:00:00Z", true};
    game.slug = "okami-drift";
    game.published_at = "2024-03-01T12:00:00Z";
    game.languages = {"en", "ja"};
    game.minimum_age = 12;
    game.screenshots = {"https://media.example/1-small.webp"};
    game.full_screenshots = {"https://media.example/1-large.webp"};
    // The four pictures have different addresses, so a mix-up between them shows in the text.
    // Their number pairs include zeros and one pair whose halves differ, 50 and 40.
    game.art =
        catalog::DesktopArt{catalog::Art{"https://a/key.png", 50, 40}, catalog::Art{"https://a/tall.png", 0, 0},
                            catalog::Art{"https://a/wide.png", 100, 100}, catalog::Art{"https://a/icon.png", 50, 50}};
    game.upcoming = true;
    game.spinnable = true;
    game.in_development = true;
    // The one flag set to false among those assigned here, so both boolean values appear at this
    // level of the record.
    game.home_eligible = false;
    game.early_access = true;
    game.release_date = "2025-Q2";
    return game;
}

// The four counts are 3, 1, 2 and 4, all different, so a reader or writer that exchanges two of
// them produces a different text.
ideas::Idea full_idea() {
    return ideas::Idea{"i1", "Title", "Body",           {"t"}, 3, "Ann", "2024-01-01", ideas::IdeaStatus::made, 1,
                       2,    4,       {"https://img/1"}};
}

// Shared by the checkout and by the snapshot, where it appears both in the catalog and on its own.
sparks::Pack pack() { return sparks::Pack{"p1", "Handful", 100, "EUR", 199}; }

// The figures agree with one another: 2 of the line at 5 make 10, the same 10 returns as the total
// and in the receipt, and two owned ids match the quantity of 2. Keep them in step when changing
// one. The value is used alone and again inside the item purchase snapshot.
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

// The quotes in the name put escaping inside every record that nests a player, not just in
// top-level text.
social::Player player(std::string id) { return social::Player{std::move(id), "Ann \"A\"", "ann_1"}; }

// Carries the id "pa", the same one party() uses, and the numbers 7, 2 and 8, which differ so that
// they cannot trade places unseen.
social::Invitation invitation() {
    return social::Invitation{"inv-1",
                              7,
                              social::Direction::incoming,
                              player("u2"),
                              "pa",
                              "u2",
                              2,
                              8,
                              "2024-01-02T00:00:00Z",
                              "2024-01-01T00:00:00Z",
                              social::InvitedGame{"g1", "Game"}};
}

// The id u1 is used for the party, its single member and the activity, so the parts describe one
// consistent group.
social::Party party() {
    return social::Party{
        "pa", "u1", 8, 3, true, {social::PartyMember{player("u1"), 0, true}}, social::Activity{"g1", "Game", "u1"}};
}

// Holds a negative number, -5, and a line break inside the message, which JSON must write as an
// escape.
social::ChannelMessage channel_message() {
    return social::ChannelMessage{"m1", "c1", -5, "u1", "gg\nwp", "2024-01-01T00:00:00Z", "2024-01-02T00:00:00Z"};
}

// The accented letter is given as its two UTF-8 bytes. It stands at the end of the literal on
// purpose of syntax: a following letter from a to f or a digit would be taken into the hex escape.
social::DirectMessage direct_message() {
    return social::DirectMessage{"d1", 4, "u2", "h\xC3\xA9", "2024-01-01T00:00:00Z"};
}

social::Rival rival() { return social::Rival{player("u3"), social::RivalGame{"g1", "Game"}, "2024-01-01T00:00:00Z"}; }

// The rating comes in as text so that callers can choose its exact spelling, such as 1500 or
// 1500.50. The same rival() value is nested here as in the list of rivals.
social::Comparison comparison(std::string_view rating) {
    // The parse result is used without a test, so the argument has to be a valid number. One place
    // then serves for both sides of the ranking, which gives them equal text.
    social::RankingPlace place{*json::NumberText::parse(rating), 12, 3, 200};
    return social::Comparison{rival(),
                              "2023-01-01T00:00:00Z",
                              {social::ComparedGame{"g1",
                                                    "Game",
                                                    "game-1",
                                                    social::Played{60, "2024-01-01T00:00:00Z"},
                                                    social::Played{0, "2024-01-01T00:00:00Z"},
                                                    {social::Ranking{"r1", place, place}}}},
                              social::Stamps{1, 2}};
}

// Sets lists, nested records and counters so that the written form shows their contents. samples()
// pairs it with a snapshot that has little more than a revision, which shows the empty forms.
social::Snapshot social_snapshot() {
    social::Snapshot s;
    s.revision = 9;
    s.availability = social::Availability::available;
    s.player_id = "u1";
    s.problem = social::Problem::outbox_full;
    s.live = true;
    s.friends = {social::Friend{player("u2"), social::Presence{social::PresenceState::playing, "g1", "Game"},
                                "2023-01-01T00:00:00Z"}};
    s.incoming_requests = {social::FriendRequest{player("u4"), social::Direction::incoming, "2024-01-01T00:00:00Z"}};
    s.outgoing_requests = {social::FriendRequest{player("u5"), social::Direction::outgoing, "2024-01-01T00:00:00Z"}};
    s.blocked = {social::BlockedPlayer{player("u6"), "2024-01-01T00:00:00Z"}};
    // The second value is negative, so the sign has to survive the trip as well.
    s.presence_settings = social::PresenceSettings{true, -2};
    s.party = party();
    s.incoming_invitations = {invitation()};
    s.outgoing_invitations = {invitation()};
    s.conversations = {social::Conversation{player("u2"), direct_message(), 3, 1}};
    // A message still waiting to be sent, with a reason for its failure; the separate Outgoing
    // sample uses a different reason.
    s.outbox = {social::Outgoing{"0f8fad5b-d9cb-469f-a165-70867728950e", "u2", "hi", "2024-01-01T00:00:00.000Z",
                                 social::SendFailure::recipient_unavailable}};
    // These counters run from 1 to 5 and the revision above is 9. No two are equal, so a value
    // written under the wrong name changes the text.
    s.messages_unread = 1;
    s.inbox_unread = 2;
    s.messages_revision = 3;
    s.party_chat_revision = 4;
    s.inbox_revision = 5;
    // The three requests from here down are numbered req-1, req-2 and req-3, so one cannot be
    // taken for another in the output.
    s.presentation = social::PartyPresentation{"req-1", "g1", social::Sheet::chat, player("u2")};
    s.consent = social::ConsentPresentation{
        "req-2", "g1", "Game", {social::PermissionCopy{"device.microphone", "Mic", "Talk"}}, social::Problem::gone,
        true};
    // This Conversation is the link type from environment and holds just an id. It is a different
    // type from the social::Conversation used above for the list of talks.
    s.navigation = environment::Navigation{"req-3", environment::link::Conversation{"u2"}};
    return s;
}

// One complete exchange with a games block, an items block and a create block, plus an action. It
// is reused for the thread reply and for the Blocks and Done events, so a change here alters
// several samples. The action is parsed from a literal and its value taken directly, so that
// literal must stay valid JSON.
assistant::Turn turn() {
    return assistant::Turn{
        "sth_0123456789ABCDEFGHJKMNPQRS", "sat_0123456789ABCDEFGHJKMNPQRS", "Something to play?",
        "2024-01-01T00:00:00Z",
        assistant::TurnReply{
            "Try these.",
            assistant::TurnOutcome::answered,
            {assistant::Block{assistant::block::Games{{assistant::GamePick{full_game("g1"), "Co-op"}}}},
             assistant::Block{assistant::block::Items{
                 {assistant::ItemPick{catalog::StoreItem{"i1", "g1", "Game", "Hat", "A hat", 120, "https://img/hat",
                                                         "o1", 150, "2024-02-01T00:00:00Z"},
                                      "Warm"}}}},
             assistant::Block{assistant::block::Create{"A maze game"}}},
            {json::TreeValue(json::parse_content(R"({"kind":"open","href":"/games/g1"})").value())}}};
}

// Filled by member name, so reordering the members of the type does not affect it. It combines a
// failed status with a crash, a lack of space and a waiting reason, to have those optional parts
// written together rather than to show one likely moment.
library::Item library_item() {
    library::Item item;
    item.game_id = "g1";
    item.private_release_id = "rel-1";
    item.private_version_label = "Beta 2";
    item.title = "Game";
    item.artwork = "https://img/g1";
    item.status = library::Status::failed;
    // Received, total and installed size are 5, 10 and 20, different from each other so that an
    // exchange would show.
    item.received = 5;
    item.total = 10;
    item.installed_size = 20;
    item.launch = library::LaunchPhase::idle;
    item.bytes_per_second = 0;
    item.waiting = library::WaitReason::playing;
    item.problem = library::Problem::launch_failed;
    // The empty optional sits between filled members, so the text shows how an absent value is
    // treated in the middle of a record. The last text ends in a newline that must be kept.
    item.crash = library::Crash{"exit code 1", 1, std::nullopt, true, "/logs/crash-g1-1.log", "Segfault\n"};
    item.space = library::Space{100, 50, "/dev/sda1"};
    item.programs = {"game.x86_64", "launcher.sh"};
    item.installed = true;
    item.update_available = true;
    item.update_mode = library::UpdateMode::on_play;
    // Too large for 32 bits, whose unsigned limit is 4294967295, so a narrower integer anywhere on
    // the way would damage it.
    item.last_played = 1700000000000;
    item.play_seconds = 3600;
    item.favorite = true;
    item.collections = {"Co-op"};
    // Negative, so an unsigned reading of the priority would fail or change it.
    item.priority = -3;
    return item;
}

// Writes the value at once and keeps the text, not the record. The name must match the entry in
// kinds() for the same type; the compiler cannot check this, and a wrong name would send the text
// to another type's reader. The third member of Sample keeps its default.
template <typename T>
void add(std::vector<Sample>& out, std::string_view name, const T& value) {
    out.push_back(Sample{name, json::to_json(value)});
}

}  // namespace

// The table is built on the first call and kept for the rest of the program, and later calls
// return the same vector. That is what lets find_kind hand out pointers into it.
const std::vector<Kind>& kinds() {
    // Type names that occur in several modules, such as Snapshot, Problem, Page and Reply, carry a
    // prefix to stay distinct. Names must be unique: the search stops at the first match, so a
    // second entry with the same name could not be reached.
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
        kind<idea::BoardReply>("BoardReply"),
        kind<front_page::FrontPage>("FrontPage"),
        kind<referrals::Snapshot>("referrals::Snapshot"),
        kind<referrals::Problem>("referrals::Problem"),
        kind<game_page::Snapshot>("game_page::Snapshot"),
        kind<game_page::SavedGames>("SavedGames"),
        kind<game_page::Discovery>("Discovery"),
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
        kind<social::Snapshot>("social::Snapshot"),
        kind<social::Reply>("social::Reply"),
        kind<social::Problem>("social::Problem"),
        kind<social::Outgoing>("Outgoing"),
        kind<auth::Account>("Account"),
        kind<auth::account::Problem>("account::Problem"),
        kind<auth::SignUpOutcome>("SignUpOutcome"),
        kind<onboarding::Snapshot>("onboarding::Snapshot"),
        kind<onboarding::Problem>("onboarding::Problem"),
        kind<settings::Reply>("settings::Reply"),
        kind<settings::Problem>("settings::Problem"),
        kind<assistant::Reply>("assistant::Reply"),
        kind<assistant::TurnEvent>("TurnEvent"),
        kind<assistant::TurnRequest>("TurnRequest"),
        kind<assistant::Problem>("assistant::Problem"),
        kind<library::Snapshot>("library::Snapshot"),
        kind<library::Problem>("library::Problem"),
        kind<library::UpdateRecord>("UpdateRecord"),
        kind<mods::Snapshot>("mods::Snapshot"),
        kind<web_game::Launch>("Launch"),
    };
    return all;
}

// Compares the full name exactly, prefix and case included, so "Snapshot" alone finds nothing. The
// pointer refers to an entry of the lasting table, so callers need not free it.
const Kind* find_kind(std::string_view name) {
    for (const auto& k : kinds()) {
        if (k.name == name) return &k;
    }
    // An unknown name is an ordinary result, and callers have to test for null before using the
    // entry.
    return nullptr;
}

// Builds a new list on every call, in the order written here. A name can occur more than once,
// because a reply type with several forms gets a sample for more than one of them, so the name
// alone does not identify a sample.
std::vector<Sample> samples() {
    std::vector<Sample> out;
    add(out, "Game", full_game("g1"));
    // Two games with different ids show that the order in a list is kept.
    add(out, "catalog::Page", catalog::Page{{full_game("g1"), full_game("g2")}, "c2"});

    // Kept in a variable because the same comments are written alone and again inside the detail,
    // and the two must agree. The score of -4 covers a negative number.
    catalog::Comments comments{
        12, {catalog::GameComment{"c1", "Ann", "**hi**", -4, 2, "2024-01-01T00:00:00Z", true}}, "c-next"};
    add(out, "Comments", comments);
    // Also used twice, in the history and in the detail.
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
    // Written alone and then as an entry of the item page.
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

    // The reply is wrapped in IdeasReply before it is written, so the text has the form of the
    // whole reply type and not of the Page inside it. The next sample does the same with One.
    add(out, "IdeasReply", ideas::IdeasReply{ideas::reply::Page{{full_idea()}, "n"}});
    add(out, "IdeasReply",
        ideas::IdeasReply{ideas::reply::One{full_idea(),
                                            {ideas::IdeaComment{"c", "Ann", "u1", "Nice", "2024-01-01"}},
                                            {full_game("g1")},
                                            {ideas::IdeaClaim{"cl", "active", "t1", "t2", "Bo"}}}});
    add(out, "idea::Snapshot", idea::Snapshot{"p", "i1", true, 5, idea::Viewer{"cl", false, true, true, 9}});
    add(out, "idea::Problem", idea::Problem::game_not_eligible);
    // Three forms of one reply follow: Mine, Candidates and Posted. They share the leading "p" but
    // differ in the rest, so the reader has to tell them apart.
    add(out, "BoardReply",
        idea::BoardReply{idea::reply::Mine{"p", {idea::MineItem{full_idea(), idea::OwnClaim{"active", "t"}}}, "n"}});
    add(out, "BoardReply", idea::BoardReply{idea::reply::Candidates{"p", {full_game("g1")}}});
    add(out, "BoardReply", idea::BoardReply{idea::reply::Posted{"p", "i9"}});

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
    // The two lists differ in length, one id against two, so exchanging them would be visible.
    add(out, "SavedGames", game_page::SavedGames{"p", {"g1"}, {"g1", "g2"}, true});
    add(out, "Discovery", game_page::Discovery{"p", "q1", {"g1", "g2"}});
    add(out, "game_page::Problem", game_page::Problem::not_addable);

    // Named because it is written twice, once on its own and once inside the snapshot that
    // follows.
    sparks::Checkout checkout{pack(),
                              "spo_1",
                              sparks::OrderState::paid,
                              "cs_test_1",
                              "2024-01-01T00:00:00Z",
                              "https://pay/1",
                              sparks::Credited{sparks::Receipt{"r1", "c1", 100, "2024-01-01T00:00:01Z"}},
                              true};
    add(out, "sparks::Checkout", checkout);
    // The pack stands in the catalog list and again beside it, so one record type is written in
    // both an array and a direct member.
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

    // Shared by its own sample and the snapshot below, in which it sits next to the quote.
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

    // The line repeats the figures of full_quote(), 2 at 5 making 10, while the state is a
    // different one.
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

    // The repeated letter makes a text of exactly 64 characters without having to type and count
    // it.
    add(out, "passport::Page",
        passport::Page{"p",
                       {passport::Item{"own-1", "def-1", "Hat", "2024-01-01T00:00:00Z",
                                       passport::Artwork{"https://img/hat", std::string(64, 'a')}, true}},
                       "next"});
    add(out, "passport::Problem", passport::Problem::forbidden);

    // A purchase with an item and a bundle, built first to keep the receipt that holds it
    // readable.
    purchases::Purchase bought{
        "Game", 10, {purchases::PurchaseItem{"Hat", 2, 10}}, purchases::PurchaseBundle{"Kit", 12}};
    add(out, "purchases::Reply",
        purchases::Reply{purchases::Page{
            "p",
            {purchases::Receipt{"receipt_1", "c1", "CATALOG_PURCHASE", "completed", "2024-01-01T00:00:00Z", bought}},
            "v1.next"}});
    // The second form of the same reply: a refund status in place of a page.
    add(out, "purchases::Reply",
        purchases::Reply{purchases::RefundStatus{"p", "c1", {purchases::Refund{"refund", "processing", "t"}}}});
    add(out, "purchases::Problem", purchases::Problem::not_found);

    // The last member is a DateTime made from two numbers, while the times in the samples above
    // are ready-made strings. Here the writer has to produce the text itself, including whatever
    // the second number adds.
    add(out, "private_version::Snapshot",
        private_version::Snapshot{"p", private_version::Version{"env",
                                                                "g1",
                                                                "rel",
                                                                "Game",
                                                                "creator",
                                                                16,
                                                                {private_version::Target{"windows-amd64", "1.2"}},
                                                                json::DateTime(1714550400, 500'000'000)}});

    add(out, "social::Snapshot", social_snapshot());
    // Only the revision is set, so the remaining members are written from their defaults. This
    // covers the empty lists and absent parts that the full snapshot never shows.
    social::Snapshot quiet;
    quiet.revision = 1;
    add(out, "social::Snapshot", quiet);
    // The element type is the reply variant, so each entry converts to social::Reply and is
    // written in that form. Read stands with -1 and Rivals with an empty third list, to cover a
    // negative number and an empty array.
    const std::vector<social::Reply> replies = {
        social::reply::Done{},
        social::reply::Player{player("u2"), "friends"},
        social::reply::FriendCode{social::FriendCode{"AB-12", 3}},
        social::reply::Invited{{social::InviteFailure{"u7", social::Problem::party_full}}},
        social::reply::Invitation{invitation()},
        social::reply::Party{party()},
        social::reply::PartyChat{"c1", {channel_message()}},
        social::reply::PartyMessage{channel_message()},
        social::reply::Thread{{direct_message()}, "cur-2", false},
        social::reply::Sent{direct_message()},
        social::reply::Queued{"0f8fad5b-d9cb-469f-a165-70867728950e"},
        social::reply::Read{-1},
        social::reply::Notifications{
            {social::Notice{"n1", social::subject::IdeaMade{"u2", "i1", "g1"}, "2024-01-01T00:00:00Z", false,
                            player("u2"), social::InvitedGame{"g1", "Game"}}},
            "n-2"},
        social::reply::Reported{true},
        social::reply::Rivals{{rival()}, {rival()}, {}},
        social::reply::Comparison{comparison("1500")},
        social::reply::GameMicrophone{social::GameMicrophone{"granted", 4}},
    };
    for (const auto& reply : replies) add(out, "social::Reply", reply);
    // Pushed directly because add cannot set the third member. This rating is spelled 1500.50, and
    // a reader that turned it into a binary number would write 1500.5 back: the same value but
    // another text. The 1500 in the list above has no such second spelling.
    out.push_back(
        Sample{"social::Reply", json::to_json(social::Reply{social::reply::Comparison{comparison("1500.50")}}), true});
    add(out, "social::Problem", social::Problem::outbox_full);
    // Same id and text as the entry in the social snapshot, but with refused as its failure.
    add(out, "Outgoing",
        social::Outgoing{"0f8fad5b-d9cb-469f-a165-70867728950e", "u2", "hi", "2024-01-01T00:00:00.000Z",
                         social::SendFailure::refused});

    // Combines an error status with a player and a problem, so the nested records are written
    // along with the state.
    add(out, "Account",
        auth::Account{4, auth::AccountStatus::error, auth::account::Player{"u1", "Ann", "ann"},
                      auth::account::Problem::account_closed, "2030-01-01T00:00:00Z"});
    add(out, "account::Problem", auth::account::Problem::app_update_required);
    add(out, "SignUpOutcome", auth::SignUpOutcome::confirm_email);

    add(out, "onboarding::Snapshot",
        onboarding::Snapshot{"u1", onboarding::Profile{"ann", "Ann", 3, false}, onboarding::AgeBand::adult});
    add(out, "onboarding::Problem", onboarding::Problem::age_declaration_locked);
    // Two forms of the settings reply, preferences and then the mail choice, under one name.
    add(out, "settings::Reply", settings::Reply{settings::reply::Preferences{"u1", "pt-br", "americas", 5}});
    add(out, "settings::Reply", settings::Reply{settings::reply::IdeaEmail{"u1", true}});
    add(out, "settings::Problem", settings::Problem::rate_limited);

    // Three forms of the assistant reply follow. The thread form carries the whole of turn(), so
    // it reaches the deepest nesting of this group.
    add(out, "assistant::Reply",
        assistant::Reply{assistant::reply::Status{"u1", false, "daily_cap", "2024-05.1", true}});
    add(out, "assistant::Reply",
        assistant::Reply{
            assistant::reply::Thread{"u1", assistant::Thread{"sth_0123456789ABCDEFGHJKMNPQRS", {turn()}}}});
    add(out, "assistant::Reply", assistant::Reply{assistant::reply::Cleared{"u1"}});
    // The keys of the action's JSON are out of alphabetical order, z before a and, one level down,
    // b before a. A writer that sorted them would produce a different text.
    const std::vector<assistant::TurnEvent> events = {
        assistant::event::Start{"sth_0123456789ABCDEFGHJKMNPQRS", "sat_0123456789ABCDEFGHJKMNPQRS", true},
        assistant::event::Text{"Here \"you\" go"},
        assistant::event::Tool{"call_1", "search_games", assistant::ToolStatus::done, "Searching"},
        assistant::event::Blocks{turn().reply.blocks},
        assistant::event::Action{2, json::TreeValue(json::parse_content(R"({"z":[1,{"b":2,"a":1}],"a":"x"})").value())},
        assistant::event::Done{turn()},
        assistant::event::Error{"assistant_unavailable", "provider"},
    };
    for (const auto& event : events) add(out, "TurnEvent", event);
    // The second sample with the third member set. Its 2.50 ends in a zero that a conversion to a
    // binary number would drop, and its keys again stand as b before a.
    out.push_back(Sample{"TurnEvent",
                         json::to_json(assistant::TurnEvent{assistant::event::Action{
                             0, json::TreeValue(json::parse_content(R"({"b":1,"a":2.50})").value())}}),
                         true});
    add(out, "TurnRequest",
        assistant::TurnRequest{"Something co-op?", "sth_0123456789ABCDEFGHJKMNPQRS", "2024-05.1",
                               assistant::TurnContext{"/games/g1", "game_1", "idea_1"}, "key-0123456789abcdef"});
    add(out, "assistant::Problem", assistant::Problem::environment_budget);

    // The variable has the same name as the namespace. This works because a name in front of :: is
    // looked up among namespaces and types only, so library::Platform below still means the
    // module.
    library::Snapshot library;
    library.revision = 12;
    library.player_id = "u1";
    library.target = library::Platform::windows_amd64;
    library.items = {library_item()};
    // The time again needs more than 32 bits. The list must keep at least one entry, because its
    // first one is written as a sample of its own further down.
    library.updates = {
        library::UpdateRecord{"g1", "Game", "https://img/g1", 1700000000000, library::UpdateTrigger::play, 1024}};
    library.preferences = library::Preferences{true, 1000000, true, 1320, 360, true};
    library.storage = library::Storage{1, 2, 3, "/home/ann/Games"};
    library.checking_updates = true;
    library.management_problem = library::Problem::library_full;
    // Written after the last assignment above, since add serializes at once and would miss
    // anything set later.
    add(out, "library::Snapshot", library);
    add(out, "library::Problem", library::Problem::launch_failed);
    // Takes the record from the snapshot instead of repeating it, so the two samples cannot drift
    // apart.
    add(out, "UpdateRecord", library.updates.front());
    // The message is a full sentence and the path contains a dot folder, both plain text that must
    // come back unchanged.
    add(out, "mods::Snapshot",
        mods::Snapshot{mods::Phase::running,
                       "1.4.2",
                       "/home/ann/.local/share/Vantor/mods/quillrock",
                       "Quillrock or its Minecraft launcher is already open.",
                       {mods::Prerequisite::source_sdk},
                       true});
    // The address has a query part, so its question mark and equals sign pass through the writer
    // too.
    add(out, "Launch", web_game::Launch{"u1", "g1", "Game", "https://play.example/g1?x=1"});
    return out;
}

}  // namespace vantor::testing::desktop_records
