/*
 * Pins the JSON text of client actions for several command families. Each line builds a typed
 * action, hands it to expect_written with the exact text it must become, and stands alone, so one
 * failure says nothing about its neighbours. The texts fix key order and spelling as well as
 * values. Optional values appear both empty and filled where the two forms matter.
 */
#include "protocol/command.h"

#include <gtest/gtest.h>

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

// The expected texts are literal, so a reordered, renamed or dropped key fails here even if a
// reader would still accept the result.
TEST(FeatureActions, ClientsWriteKindFirstAndEveryField) {
    expect_written(mods::Action{mods::Status{}}, R"({"kind":"status"})");
    expect_written(mods::Action{mods::Check{}}, R"({"kind":"check"})");
    expect_written(mods::Action{mods::Install{}}, R"({"kind":"install"})");
    expect_written(mods::Action{mods::Play{}}, R"({"kind":"play"})");
    expect_written(mods::Action{mods::Remove{}}, R"({"kind":"remove"})");
    // The enumerator travels as its text under the key game, not as a number.
    expect_written(mods::Action{mods::InstallPrerequisite{Prerequisite::source_sdk}},
                   R"({"kind":"install_prerequisite","game":"source_sdk"})");

    expect_written(onboarding::Action{onboarding::Read{}}, R"({"kind":"read"})");
    expect_written(onboarding::Action{onboarding::SaveBirthday{"2000-01-01"}},
                   R"({"kind":"save_birthday","birthday":"2000-01-01"})");
    // Kinds are in snake_case while member keys such as displayName are in camelCase. A profile
    // update, below, carries no handle, only the new name and the expected version.
    expect_written(onboarding::Action{onboarding::SetupProfile{"h", "D", 1}},
                   R"({"kind":"setup_profile","handle":"h","displayName":"D","expectedVersion":1})");
    expect_written(onboarding::Action{onboarding::UpdateProfile{"D", 2}},
                   R"({"kind":"update_profile","displayName":"D","expectedVersion":2})");

    // Several families share the kind read and write the same text for it, so the text alone does
    // not tell which family an action belongs to.
    expect_written(game_purchase::Action{game_purchase::Read{}}, R"({"kind":"read"})");
    expect_written(game_purchase::Action{game_purchase::Buy{}}, R"({"kind":"buy"})");
    expect_written(game_purchase::Action{game_purchase::Resume{}}, R"({"kind":"resume"})");

    // An empty optional is written as null and keeps its place; it is not left out.
    expect_written(IdeasQuery{ideas::List{IdeaSort::top, std::nullopt, std::nullopt}},
                   R"({"kind":"list","sort":"top","status":null,"cursor":null})");
    // The enumerator is new_ because new is a C++ keyword, but its text is plain new.
    expect_written(IdeasQuery{ideas::List{IdeaSort::new_, IdeaStatus::made, "c"}},
                   R"({"kind":"list","sort":"new","status":"made","cursor":"c"})");
    expect_written(IdeasQuery{ideas::One{"i"}}, R"({"kind":"one","id":"i"})");

    expect_written(idea::Action{idea::Read{}}, R"({"kind":"read"})");
    // False is written out like any other value, so taking a like back stays distinct from sending
    // no value.
    expect_written(idea::Action{idea::Like{false}}, R"({"kind":"like","liked":false})");
    expect_written(idea::Action{idea::Comment{"b", "k"}}, R"({"kind":"comment","body":"b","key":"k"})");
    expect_written(idea::Action{idea::DeleteComment{"c"}}, R"({"kind":"delete_comment","commentId":"c"})");
    // Claiming without a game writes a null gameId; the next line fills the same key.
    expect_written(idea::Action{idea::Claim{std::nullopt}}, R"({"kind":"claim","gameId":null})");
    expect_written(idea::Action{idea::Claim{"g"}}, R"({"kind":"claim","gameId":"g"})");
    expect_written(idea::Action{idea::Release{"c"}}, R"({"kind":"release","claimId":"c"})");
    expect_written(idea::Action{idea::Link{"c", "g"}}, R"({"kind":"link","claimId":"c","gameId":"g"})");
    // The empty body sits between two filled members, which shows that null holds its place in the
    // middle of a record too.
    expect_written(idea::Action{idea::Edit{"t", std::nullopt, 9, "k"}},
                   R"({"kind":"edit","title":"t","body":null,"expectedRevision":9,"key":"k"})");
    expect_written(idea::Action{idea::Delete{"k"}}, R"({"kind":"delete","key":"k"})");

    // Lists become JSON arrays in their given order, and a single tag is still an array.
    expect_written(BoardAction{board::Post{"t", "b", {"x"}, {"i1", "i2"}, "k"}},
                   R"({"kind":"post","title":"t","body":"b","tags":["x"],"imageIds":["i1","i2"],"key":"k"})");
    expect_written(BoardAction{board::Image{"image/webp", "AA=="}},
                   R"({"kind":"image","contentType":"image/webp","data":"AA=="})");
    expect_written(BoardAction{board::Mine{BoardList::likes, std::nullopt}},
                   R"({"kind":"mine","list":"likes","cursor":null})");
    expect_written(BoardAction{board::Candidates{"i"}}, R"({"kind":"candidates","ideaId":"i"})");

    // Confirm is the one checkout action here that carries a version; cancel, check and dismiss
    // name only the prompt.
    expect_written(game_checkout::Action{game_checkout::Confirm{"p", 1}},
                   R"({"kind":"confirm","promptId":"p","version":1})");
    expect_written(game_checkout::Action{game_checkout::Cancel{"p"}}, R"({"kind":"cancel","promptId":"p"})");
    expect_written(game_checkout::Action{game_checkout::Check{"p"}}, R"({"kind":"check","promptId":"p"})");
    expect_written(game_checkout::Action{game_checkout::Dismiss{"p"}}, R"({"kind":"dismiss","promptId":"p"})");
}

}  // namespace
}  // namespace vantor::protocol
