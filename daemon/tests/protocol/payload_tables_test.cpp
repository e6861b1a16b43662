// The tables of the payloads that responses carry: the texts of each enum in
// their declared order, the key of each tagged one, the keys of the records.
// A text out of place would read as another value without any reader
// noticing.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "environment/link.h"
#include "protocol/response.h"

namespace vantor::protocol {
namespace {

// One row of a comparison: what the codec's own table holds beside what the test expects. Enums,
// tagged variants and records all reduce to this shape, so each test can build a list of rows and
// compare them in one loop. The views own no text, so whatever they point to must outlive the row;
// the expected ones point to string literals.
struct Table {
    // Only a label for failure messages. It need not match the C++ type: library::LaunchPhase is
    // listed as library::LaunchState, and mods::Prerequisite as SteamGame.
    std::string_view name;
    // Records leave it empty as well. The loops never compare it; tagged() checks it while
    // building the row.
    std::string_view tag;  // empty for a unit enum
    // Taken from the codec. The order counts, since comparing vectors compares them element by
    // element.
    std::vector<std::string_view> names;
    // Written out by hand in the test and never derived from the codec, because a derived list
    // would agree with any mistake.
    std::vector<std::string_view> expected;
};

// Builds the row of a plain enum. The empty Tag<E> value carries no data; it only selects the
// json_enum overload that belongs to E, so a type without such an overload does not compile here.
template <typename E>
Table unit(std::string_view name, std::vector<std::string_view> expected) {
    return Table{name, {}, json_enum(json::Tag<E>{}).names, std::move(expected)};
}

// Builds the row of a tagged variant, whose alternatives are told apart by the value of one key.
// That key differs between types: most use kind, but Fulfillment uses state and TurnEvent uses
// type.
template <typename V>
Table tagged(std::string_view name, std::string_view tag, std::vector<std::string_view> expected) {
    const json::TaggedSpec& spec = json_tagged(json::Tag<V>{});
    // The tag is checked here because the row comparison covers only names. EXPECT rather than
    // ASSERT is needed, as a fatal assertion cannot return from a function that has a result.
    EXPECT_EQ(spec.tag, tag) << name;
    // The names are copied out of the codec's table, which stays untouched, while the expected
    // list is this function's own copy and can be moved.
    return Table{name, tag, spec.names, std::move(expected)};
}

// Every row is a complete list, so adding, removing or swapping a single text fails the row. When
// an enum grows, its row must grow at the same position.
TEST(PayloadEnums, UnitEnumsHoldTheirTextsInOrder) {
    // Several enums share texts such as unavailable or busy at different positions. In
    // account::Problem busy is the ninth text, while in onboarding::Problem it is the last, so a
    // list cannot be copied from one family to another.
    const std::vector<Table> tables{
        unit<protocol::RejectedCode>("RejectedCode",
                                     {"incompatible_version", "invalid_request", "catalog_unavailable"}),
        unit<auth::AccountStatus>("AccountStatus", {"signed_out", "restoring", "signing_in", "signed_in", "signing_out",
                                                    "sign_out_failed", "error", "rate_limited"}),
        unit<auth::account::Problem>("account::Problem", {"unavailable",
                                                          "invalid_response",
                                                          "session_expired",
                                                          "secure_storage",
                                                          "keychain_locked",
                                                          "cancelled",
                                                          "timed_out",
                                                          "identity_changed",
                                                          "busy",
                                                          "remote_sign_out",
                                                          "remote_sign_out_everywhere",
                                                          "account_closed",
                                                          "account_deleted",
                                                          "invalid_credentials",
                                                          "email_not_confirmed",
                                                          "weak_password",
                                                          "invalid_email",
                                                          "rate_limited",
                                                          "email_taken",
                                                          "captcha_failed",
                                                          "email_sign_up_unavailable",
                                                          "service_error",
                                                          "app_update_required"}),
        unit<auth::SignUpOutcome>("SignUpOutcome", {"confirm_email", "signed_in"}),
        unit<onboarding::Problem>(
            "onboarding::Problem",
            {"sign_in_required", "unavailable", "invalid_response", "invalid_request", "handle_taken", "handle_locked",
             "version_conflict", "age_declaration_locked", "forbidden", "busy"}),
        unit<onboarding::AgeBand>("AgeBand", {"child", "teen", "adult"}),
        unit<settings::Problem>("settings::Problem",
                                {"sign_in_required", "unavailable", "invalid_response", "invalid_request",
                                 "version_conflict", "forbidden", "rate_limited"}),
        unit<passport::Problem>("passport::Problem", {"sign_in_required", "unavailable", "invalid_response",
                                                      "invalid_request", "forbidden"}),
        unit<environment::AppPage>(
            "AppPage", {"home", "games", "upcoming", "shop", "mods", "ideas", "library", "downloads", "account",
                        "sparks", "passport", "friends", "party", "messages", "inbox"}),
        unit<environment::SettingsSection>("SettingsSection",
                                           {"appearance", "downloads", "storage", "computer", "about"}),
        unit<library::Platform>("Platform", {"macos-arm64", "macos-amd64", "windows-amd64"}),
        unit<library::Status>("library::Status",
                              {"not_installed", "queued", "downloading", "verifying", "paused", "failed", "complete"}),
        unit<library::LaunchPhase>("library::LaunchState", {"idle", "updating", "starting", "running"}),
        unit<library::WaitReason>("WaitReason", {"schedule", "playing"}),
        unit<library::UpdateMode>("UpdateMode", {"automatic", "on_play"}),
        unit<library::UpdateTrigger>("UpdateTrigger", {"automatic", "play", "manual"}),
        unit<library::Problem>("library::Problem", {"sign_in_required",
                                                    "unsupported_computer",
                                                    "intel_mac_unavailable",
                                                    "release_unavailable",
                                                    "desktop_access_review_pending",
                                                    "platform_unavailable",
                                                    "account_restricted",
                                                    "app_update_required",
                                                    "not_owned",
                                                    "architecture_unavailable",
                                                    "release_changed",
                                                    "delivery_unavailable",
                                                    "download_deferred",
                                                    "invalid_release",
                                                    "integrity_failed",
                                                    "archive_rejected",
                                                    "program_missing",
                                                    "choose_program",
                                                    "storage_unavailable",
                                                    "not_enough_space",
                                                    "library_full",
                                                    "cancelled",
                                                    "busy",
                                                    "launch_failed"}),
        unit<private_version::Problem>(
            "private_version::Problem",
            {"sign_in_required", "restricted", "unavailable", "invalid_request", "invalid_response", "rate_limited"}),
        unit<mods::Phase>("mods::InstallPhase",
                          {"unavailable", "checking", "needs_prerequisites", "ready", "downloading", "installing",
                           "installed", "launching", "running", "removing", "failed"}),
        unit<mods::Prerequisite>("SteamGame", {"tf2", "source_sdk"}),
        unit<game_page::Problem>("game_page::Problem",
                                 {"sign_in_required", "unavailable", "invalid_response", "invalid_request", "not_found",
                                  "not_addable", "conflict", "forbidden", "rate_limited"}),
        unit<ideas::IdeaStatus>("IdeaStatus", {"open", "being_made", "made"}),
        unit<idea::Problem>(
            "idea::Problem",
            {"sign_in_required",   "unavailable",         "invalid_response",  "invalid_request", "not_found",
             "forbidden",          "age_restricted",      "social_restricted", "handle_required", "text_not_allowed",
             "conflict",           "rate_limited",        "daily_limit",       "idea_duplicate",  "image_not_ready",
             "images_unavailable", "idea_claimed",        "already_claimed",   "claim_limit",     "reclaim_limit",
             "claim_not_active",   "game_already_linked", "game_not_eligible"}),
        unit<game_purchase::Problem>(
            "game_purchase::Problem",
            {"sign_in_required", "unavailable", "invalid_response", "invalid_request", "busy", "storage_unavailable",
             "age_required", "adult_required", "content_restricted", "not_for_sale", "not_purchasable", "not_found",
             "already_owned", "coming_soon", "payment_pending", "payment_provider_rejected"}),
        unit<game_purchase::PurchaseState>("PurchaseState", {"pending", "paid", "expired"}),
        unit<item_purchase::Problem>(
            "item_purchase::Problem",
            {"sign_in_required", "unavailable", "invalid_response", "invalid_request", "busy", "storage_unavailable",
             "rate_limited", "forbidden", "item_changed", "price_changed", "already_owned", "purchase_pending"}),
        unit<item_purchase::CheckoutState>("CheckoutState", {"awaiting_approval", "pending", "purchased", "rejected",
                                                             "declined", "expired", "manual_review"}),
        unit<game_checkout::Problem>("game_checkout::Problem",
                                     {"sign_in_required", "unavailable", "invalid_request", "storage_unavailable",
                                      "forbidden", "expired", "changed", "rate_limited", "busy"}),
        unit<sparks::Problem>("sparks::Problem", {"sign_in_required", "unavailable", "invalid_response",
                                                  "invalid_request", "forbidden", "busy", "storage_unavailable",
                                                  "purchase_pending", "purchase_removed", "refused", "not_found"}),
        unit<sparks::OrderState>("OrderState", {"open", "paid", "expired", "recovery_required"}),
        unit<purchases::Problem>("purchases::Problem", {"sign_in_required", "unavailable", "invalid_response",
                                                        "invalid_request", "forbidden", "not_found"}),
        unit<referrals::Problem>(
            "referrals::Problem",
            {"sign_in_required", "unavailable", "invalid_response", "invalid_request", "invalid_email",
             "social_age_restricted", "profile_setup_required", "invitation_limit", "rate_limited", "forbidden"}),
        unit<referrals::StampState>("StampState", {"locked", "pending", "earned"}),
        unit<social::Availability>("social::Availability", {"signed_out", "loading", "available", "age_restricted",
                                                            "social_restricted", "failed"}),
        unit<social::Problem>("social::Problem", {"sign_in_required",
                                                  "age_restricted",
                                                  "social_restricted",
                                                  "not_found",
                                                  "forbidden",
                                                  "gone",
                                                  "conflict",
                                                  "idempotency_conflict",
                                                  "already_in_party",
                                                  "party_full",
                                                  "party_locked",
                                                  "not_party_leader",
                                                  "game_not_found",
                                                  "text_not_allowed",
                                                  "rejected",
                                                  "rate_limited",
                                                  "invalid_request",
                                                  "not_supported",
                                                  "unavailable",
                                                  "invalid_response",
                                                  "storage_unavailable",
                                                  "outbox_full"}),
        unit<social::PresenceState>("PresenceState", {"playing", "online", "offline"}),
        unit<social::Direction>("Direction", {"incoming", "outgoing"}),
        unit<social::Sheet>("Sheet", {"invite_friends", "room", "friends", "profile", "chat"}),
        unit<social::SendFailure>("SendFailure", {"retryable", "recipient_unavailable", "refused"}),
        unit<assistant::Problem>("assistant::Problem",
                                 {"sign_in_required", "unavailable", "invalid_request", "invalid_response",
                                  "consent_required", "age_restricted", "social_restricted", "not_found",
                                  "rate_limited", "assistant_unavailable", "daily_cap", "environment_budget"}),
        unit<assistant::ToolStatus>("ToolStatus", {"running", "done", "error"}),
        unit<assistant::TurnOutcome>("TurnOutcome", {"answered", "refused"}),
    };
    // Guards the list itself: a row lost in an edit would otherwise pass unnoticed. The number
    // changes together with the rows. It cannot tell that a new enum elsewhere still lacks a row.
    EXPECT_EQ(tables.size(), 42u);
    // A mismatch does not stop the loop, so one run reports every enum that differs, each by its
    // label.
    for (const auto& t : tables) EXPECT_EQ(t.names, t.expected) << t.name;
}

// Order matters doubly for these types, since a response may give the position of a tag in place
// of its text. Swapping two variants would then turn one valid message into another.
TEST(PayloadEnums, TaggedEnumsHoldTheirTagsAndVariantsInOrder) {
    // Positions count from zero in the order listed. In settings::Reply preferences is 0 and
    // idea_email is 1; in Fulfillment pending is 0 and credited is 1. The reading tests further
    // down depend on these numbers.
    const std::vector<Table> tables{
        tagged<environment::Link>(
            "Link", "kind",
            {"private_test", "game", "mod", "invite", "party", "profile", "page", "settings", "conversation"}),
        tagged<ideas::IdeasReply>("IdeasReply", "kind", {"page", "one"}),
        tagged<idea::BoardReply>("BoardReply", "kind", {"posted", "image", "mine", "candidates"}),
        tagged<sparks::Fulfillment>("Fulfillment", "state", {"pending", "credited"}),
        tagged<purchases::Reply>("purchases::Reply", "kind", {"page", "refund"}),
        tagged<settings::Reply>("settings::Reply", "kind", {"preferences", "idea_email"}),
        tagged<social::Reply>(
            "social::Reply", "kind",
            {"done", "player", "friend_code", "invited", "invitation", "party", "party_chat", "party_message", "thread",
             "sent", "queued", "read", "notifications", "reported", "rivals", "comparison", "game_microphone"}),
        tagged<social::Subject>(
            "Subject", "kind",
            {"friend_request", "friend_accepted", "direct_message", "comment_reply", "party_invite",
             "party_invite_accepted", "rival_request", "rival_accepted", "idea_claimed", "idea_made"}),
        tagged<assistant::Reply>("assistant::Reply", "kind", {"status", "thread", "cleared"}),
        tagged<assistant::TurnEvent>("TurnEvent", "type",
                                     {"start", "text", "tool", "blocks", "action", "done", "error"}),
        tagged<assistant::Block>("Block", "kind", {"games", "items", "create"}),
    };
    // Counts the rows as in the test above, so a dropped variant type shows up as a failure and
    // not as silence.
    EXPECT_EQ(tables.size(), 11u);
    // This compares the variant names only; a wrong tag key has already been reported while the
    // rows were built.
    for (const auto& t : tables) EXPECT_EQ(t.names, t.expected) << t.name;
}

// The keys of the payload records, in the order their writers write them
// (and in which the array form holds them).
template <typename T>
Table fields(std::string_view name, std::vector<std::string_view> expected) {
    // The record's table describes whole fields, but only their keys can be set beside a list of
    // texts, so they are gathered first. What type a field has, or whether it is optional, is not
    // checked here.
    std::vector<std::string_view> keys;
    // Walks the fields in table order and must not sort them: the array form has no keys, so a
    // value is known by its place alone.
    for (const auto& f : json_record(json::Tag<T>{}).fields) keys.push_back(f.key);
    // The tag stays empty because a plain record has none.
    return Table{name, {}, std::move(keys), std::move(expected)};
}

// A swap of two neighbouring fields of the same type is the hardest mistake to see: baseMinor and
// finalMinor in Price, for example, would trade values in the array form without any type error.
TEST(PayloadRecords, RecordsHoldTheirKeysInOrder) {
    // Not const, unlike the lists above, because one more row is appended after the list is built.
    std::vector<Table> tables{
        fields<library::Crash>("Crash", {"status", "code", "signal", "starting", "log", "output"}),
        fields<auth::Account>("Account", {"revision", "status", "player", "problem", "deleteAfter"}),
        fields<mods::Snapshot>("mods::Snapshot", {"phase", "version", "folder", "message", "missing", "removable"}),
        fields<ideas::IdeaClaim>("IdeaClaim", {"id", "state", "claimedAt", "deadlineAt", "claimant"}),
        fields<ideas::IdeaComment>("IdeaComment", {"id", "author", "authorId", "body", "createdAt"}),
        fields<catalog::Update>("Update", {"id", "reason", "activatedAt", "title", "markdown"}),
        fields<sparks::Catalog>("sparks::Catalog", {"sandbox", "packs", "canPurchaseSparks", "purchaseBlockReason"}),
        fields<sparks::Pack>("sparks::Pack", {"packId", "displayName", "sparksAmount", "currency", "fiatMinorAmount"}),
        fields<store::Price>("Price",
                             {"currency", "baseMinor", "finalMinor", "discountPercent", "dealEndsAt", "purchasable"}),
        fields<front_page::Row>("Row", {"key", "kind", "title", "tag", "items"}),
        fields<game_purchase::Snapshot>("game_purchase::Snapshot",
                                        {"playerId", "gameId", "purchase", "pending", "owned", "problem"}),
        fields<onboarding::Profile>("Profile", {"handle", "displayName", "version", "needsProfileSetup"}),
        fields<idea::Snapshot>("idea::Snapshot", {"playerId", "ideaId", "liked", "likes", "viewer"}),
        fields<idea::Viewer>("Viewer", {"ownClaimId", "canClaim", "canEdit", "canDelete", "revision"}),
        fields<item_purchase::QuotedBundle>("QuotedBundle",
                                            {"key", "version", "name", "itemsSparks", "savePercent", "ownedItemIds"}),
        fields<item_purchase::Snapshot>("item_purchase::Snapshot",
                                        {"playerId", "balance", "saved", "purchase", "bundle", "problem"}),
        fields<sparks::Snapshot>("sparks::Snapshot",
                                 {"playerId", "balance", "catalog", "pending", "checkout", "problem"}),
        fields<passport::Item>("passport::Item",
                               {"ownedItemId", "definitionId", "name", "obtainedAt", "artwork", "removed"}),
        fields<assistant::Turn>("Turn", {"threadId", "turnId", "message", "createdAt", "reply"}),
        fields<game_page::Snapshot>("game_page::Snapshot", {"playerId", "gameId", "saved", "liked", "likes"}),
        fields<purchases::Receipt>("purchases::Receipt",
                                   {"receiptId", "commandId", "operation", "status", "createdAt", "purchase"}),
        fields<social::Notice>("Notice", {"id", "subject", "createdAt", "read", "player", "game"}),
        fields<social::ComparedGame>("ComparedGame", {"gameId", "title", "slug", "you", "rival", "rankings"}),
        fields<social::ConsentPresentation>(
            "ConsentPresentation", {"requestId", "gameId", "gameName", "permissions", "problem", "microphone"}),
        fields<social::DirectMessage>("DirectMessage", {"id", "sequence", "senderId", "text", "createdAt"}),
    };
    // The keys of the status reply are reached through the variant that holds them and not through
    // fields(), so they are collected by hand in the same way.
    std::vector<std::string_view> status;
    // Index 0 is the status variant, as the tagged test above fixes by listing status first in
    // assistant::Reply. If that order changed, this would read the keys of another reply. at()
    // throws on an empty table instead of reading past its end.
    for (const auto& f : json_tagged(json::Tag<assistant::Reply>{}).variants.at(0).record.fields)
        status.push_back(f.key);
    // The tag kind is not among the expected keys: a variant's record lists only its own members,
    // and the tag belongs to the reply around it.
    tables.push_back(Table{"assistant::Reply::Status",
                           {},
                           status,
                           {"playerId", "available", "unavailableReason", "consentVersion", "consented"}});
    // Twenty-five rows come from the list and one from the status variant appended above.
    EXPECT_EQ(tables.size(), 26u);
    // Vectors of different lengths are unequal, so a missing or extra key fails just as a moved
    // one does.
    for (const auto& t : tables) EXPECT_EQ(t.names, t.expected) << t.name;
}

// Reads a text as a response and writes it again, which reduces the different accepted spellings
// of one value to a single form that can be compared. A failed read gives the word refused, which
// cannot be mistaken for a written response because those are JSON objects. The error itself is
// dropped, so these cases show that an input is refused but not why.
std::string reread(std::string_view text) {
    auto read = response_deserialize(text);
    return read ? response_serialize(*read) : "refused";
}

// Inside a response a tag may also be a position; a unit enum is its text
// alone, or that text as the one key of an object.
TEST(PayloadEnums, TagsAndTextsAsAResponseReadsThem) {
    // The one form in which this reply is written: tag first and as text, then the members in
    // order. Four different inputs below must all come back as exactly this.
    const std::string email =
        R"({"state":"settings","version":16,"reply":{"kind":"idea_email","playerId":"p","enabled":true}})";
    // Pairs an input with the text expected after reading and writing it, or with refused.
    struct Case {
        std::string input;
        // Compared as plain text, so key order and the spelling of the tag count as well.
        std::string written;
    };
    // For the reply, the tag may stand anywhere in an object but must come first in an array.
    // Position 1 is idea_email; 2 is past the end and -1 before the start. 1.0 is no integer
    // position, and the text "1" is looked up as a name, not a number. A repeated or missing tag
    // is refused. For the outcome, the object form needs exactly one key with a null value, and a
    // position is not accepted. An escaped letter counts as the letter itself, while a leading
    // space makes another text.
    const std::vector<Case> cases{
        {R"({"state":"settings","version":16,"reply":{"playerId":"p","enabled":true,"kind":"idea_email"}})", email},
        {R"({"state":"settings","version":16,"reply":{"kind":1,"playerId":"p","enabled":true}})", email},
        {R"({"state":"settings","version":16,"reply":["idea_email","p",true]})", email},
        {R"({"state":"settings","version":16,"reply":[1,"p",true]})", email},
        {R"({"state":"settings","version":16,"reply":{"kind":2,"playerId":"p","enabled":true}})", "refused"},
        {R"({"state":"settings","version":16,"reply":{"kind":-1,"playerId":"p","enabled":true}})", "refused"},
        {R"({"state":"settings","version":16,"reply":{"kind":1.0,"playerId":"p","enabled":true}})", "refused"},
        {R"({"state":"settings","version":16,"reply":{"kind":"1","playerId":"p","enabled":true}})", "refused"},
        {R"({"state":"settings","version":16,"reply":{"kind":"Idea_email","playerId":"p","enabled":true}})", "refused"},
        {R"({"state":"settings","version":16,"reply":{"kind":1,"kind":1,"playerId":"p","enabled":true}})", "refused"},
        {R"({"state":"settings","version":16,"reply":{"playerId":"p","enabled":true}})", "refused"},
        {R"({"state":"settings","version":16,"reply":[]})", "refused"},
        {R"({"state":"settings","version":16,"reply":"idea_email"})", "refused"},
        {R"({"state":"auth_sign_up","version":16,"outcome":{"signed_in":null}})",
         R"({"state":"auth_sign_up","version":16,"outcome":"signed_in"})"},
        {R"({"state":"auth_sign_up","version":16,"outcome":"sign\u0065d_in"})",
         R"({"state":"auth_sign_up","version":16,"outcome":"signed_in"})"},
        {R"({"state":"auth_sign_up","version":16,"outcome":{"signed_in":1}})", "refused"},
        {R"({"state":"auth_sign_up","version":16,"outcome":{"signed_in":null,"confirm_email":null}})", "refused"},
        {R"({"state":"auth_sign_up","version":16,"outcome":{}})", "refused"},
        {R"({"state":"auth_sign_up","version":16,"outcome":1})", "refused"},
        {R"({"state":"auth_sign_up","version":16,"outcome":" signed_in"})", "refused"},
        {R"({"state":"auth_sign_up","version":16,"outcome":null})", "refused"},
    };
    // The input is printed on failure, since many cases expect the same result and could not be
    // told apart by it.
    for (const auto& c : cases) EXPECT_EQ(reread(c.input), c.written) << c.input;
}

// A pending Sparks order carries nothing but its tag.
TEST(PayloadEnums, APendingFulfillmentTakesNoMember) {
    // The variant is read on its own here, without a response around it, so the dialect is named
    // explicitly. The reader options left out keep their defaults.
    const json::ReadOptions response{.dialect = &json::kContentDialect};
    // The same value as an object, as an array holding only the tag, and by position, where 0 is
    // pending.
    for (std::string_view text : {R"({"state":"pending"})", R"(["pending"])", R"({"state":0})"}) {
        auto read = json::read_text<sparks::Fulfillment>(text, response);
        // Must be fatal: the next line dereferences the result, which holds no value after a
        // failed read.
        ASSERT_TRUE(read.has_value()) << text << ": " << read.error().message;
        // A successful read alone would not show which alternative was chosen, so the type is
        // checked too.
        EXPECT_TRUE(std::holds_alternative<sparks::Pending>(*read)) << text;
    }
    // An extra member is refused whether it follows the tag or precedes it, and even when its
    // value is null. The same holds for a second array element. The key kind does not stand in for
    // state, and beside a proper state it counts as one more unknown member.
    for (std::string_view text : {R"({"state":"pending","x":1})", R"({"x":null,"state":"pending"})", R"(["pending",1])",
                                  R"({"kind":"pending"})", R"({"state":"pending","kind":"pending"})"}) {
        // Only the refusal is checked, not its message, so rewording an error does not break this
        // test.
        EXPECT_FALSE(json::read_text<sparks::Fulfillment>(text, response).has_value()) << text;
    }
}

}  // namespace
}  // namespace vantor::protocol
