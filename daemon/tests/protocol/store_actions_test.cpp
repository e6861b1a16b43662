/*
 * Pins the JSON text that the actions of several store features are written as. One test builds
 * action values feature by feature and hands each to expect_written with its expected literal. The
 * literals spell out member names, order and spacing, so a renamed or reordered member shows up
 * here as a changed string. Each expectation builds its own value and depends on no other.
 */
#include "protocol/command.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::protocol {
namespace {

using namespace testing;
// The enumerations and records of several features, by their own names.
using auth::SignInProvider;
using board::BoardAction;
using board::BoardList;
using catalog::CommentSort;
using catalog::Shelf;
using discovery::DiscoveryAction;
using discovery::FeedbackAction;
using ideas::IdeaSort;
using ideas::IdeasQuery;
using ideas::IdeaStatus;
using library::DownloadAction;
using library::UpdateMode;
using mods::Prerequisite;
using store_events::Event;
using store_events::EventAction;
using store_events::Surface;

// ---- The common reading rules, on item purchases ----

// The action counts against the request's nesting budget, ignored members included.
TEST(StoreActions, ClientsWriteKindFirstAndEveryField) {
    // An action without fields is still an object with its kind. The word is unique only within
    // one feature: "read" comes back below for sparks, game_page and referrals, so the text alone
    // does not tell the Action type.
    expect_written(item_purchase::Action{item_purchase::Read{}}, R"({"kind":"read"})");
    // An unset expectedSparks is written as null, not left out. The next expectation differs only
    // in null becoming 40.
    expect_written(item_purchase::Action{item_purchase::Review{"g", "o", std::nullopt}},
                   R"({"kind":"review","gameId":"g","offerId":"o","expectedSparks":null})");
    expect_written(item_purchase::Action{item_purchase::Review{"g", "o", 40}},
                   R"({"kind":"review","gameId":"g","offerId":"o","expectedSparks":40})");
    expect_written(item_purchase::Action{item_purchase::ReviewBundle{"g", "k", "v", 40}},
                   R"({"kind":"review_bundle","gameId":"g","key":"k","version":"v","expectedSparks":40})");
    // This version is 2^64 - 1, the largest unsigned 64-bit value. It must come out digit for
    // digit: a signed 64-bit integer cannot hold it, and a double would round it up to
    // 18446744073709551616.
    expect_written(item_purchase::Action{item_purchase::Accept{"r", 18446744073709551615u}},
                   R"({"kind":"accept","requestId":"r","version":18446744073709551615})");
    expect_written(item_purchase::Action{item_purchase::Decline{"r"}}, R"({"kind":"decline","requestId":"r"})");
    // The id is four characters: a quote, r, a quote and a newline. In the raw literal the
    // backslashes are real characters, so the quotes and the newline are expected as two-character
    // escapes.
    expect_written(item_purchase::Action{item_purchase::Finish{"\"r\"\n"}},
                   R"({"kind":"finish","requestId":"\"r\"\n"})");

    expect_written(sparks::Action{sparks::Read{}}, R"({"kind":"read"})");
    expect_written(sparks::Action{sparks::Buy{"p"}}, R"({"kind":"buy","packId":"p"})");
    expect_written(sparks::Action{sparks::Resume{}}, R"({"kind":"resume"})");
    expect_written(sparks::Action{sparks::Cancel{}}, R"({"kind":"cancel"})");
    expect_written(sparks::Action{sparks::Finish{}}, R"({"kind":"finish"})");

    expect_written(settings::Action{settings::Preferences{}}, R"({"kind":"preferences"})");
    expect_written(settings::Action{settings::SavePreferences{"en", "eu", 3}},
                   R"({"kind":"save_preferences","language":"en","contentRegion":"eu","expectedVersion":3})");
    expect_written(settings::Action{settings::IdeaEmail{}}, R"({"kind":"idea_email"})");
    expect_written(settings::Action{settings::SetIdeaEmail{true, "k"}},
                   R"({"kind":"set_idea_email","enabled":true,"key":"k"})");

    expect_written(assistant::Action{assistant::Status{}}, R"({"kind":"status"})");
    expect_written(assistant::Action{assistant::Thread{"t"}}, R"({"kind":"thread","threadId":"t"})");
    expect_written(assistant::Action{assistant::ClearHistory{"k"}}, R"({"kind":"clear_history","key":"k"})");

    expect_written(game_page::Action{game_page::Read{}}, R"({"kind":"read"})");
    // A false flag is written out too; if it were dropped, the text would no longer say which way
    // to set it.
    expect_written(game_page::Action{game_page::Save{false}}, R"({"kind":"save","saved":false})");
    expect_written(game_page::Action{game_page::Like{true}}, R"({"kind":"like","liked":true})");
    expect_written(game_page::Action{game_page::Comment{"b", "k"}}, R"({"kind":"comment","body":"b","key":"k"})");

    expect_written(DiscoveryAction{discovery::Start{}}, R"({"kind":"start"})");
    // The enumerator is written as its name in a string, not as a number.
    expect_written(DiscoveryAction{discovery::Feedback{"q", "g", FeedbackAction::not_interested}},
                   R"({"kind":"feedback","queueId":"q","gameId":"g","action":"not_interested"})");

    // As with expectedSparks, an absent cursor is an explicit null.
    expect_written(purchases::Action{purchases::Page{std::nullopt}}, R"({"kind":"page","cursor":null})");
    expect_written(purchases::Action{purchases::Page{"c"}}, R"({"kind":"page","cursor":"c"})");
    expect_written(purchases::Action{purchases::Refund{"c"}}, R"({"kind":"refund","commandId":"c"})");

    expect_written(referrals::Action{referrals::Read{}}, R"({"kind":"read"})");
    expect_written(referrals::Action{referrals::Invite{"a@b"}}, R"({"kind":"invite","email":"a@b"})");
}

// ---- Store events ----
}  // namespace
}  // namespace vantor::protocol
