#include "protocol/feature_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "action_cases.h"

namespace vantor::protocol {
namespace {

using namespace testing;

TEST(ModsAction, VariantsWithoutFieldsRefuseOtherMembers) {
    using namespace mods;
    expect_reads(Action{Status{}}, {R"({"kind":"status"})", R"(["status"])"});
    expect_reads(Action{Remove{}}, {R"(["remove"])"});
    expect_reads(Action{InstallPrerequisite{Prerequisite::tf2}},
                 {R"({"kind":"install_prerequisite","game":"tf2"})", R"(["install_prerequisite",{"tf2":{}}])",
                  R"({"game":{"tf2":null},"kind":"install_prerequisite"})"});
    expect_outcomes<Action>({
        {R"({"kind":"status","x":1})", "unknown field `x`, there are no fields"},
        {R"({"kind":"play","game":"tf2"})", "unknown field `game`, there are no fields"},
        {R"(["check",null])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"kind":"install_prerequisite"})", "missing field `game`"},
        {R"({"kind":"install_prerequisite","game":"TF2"})", "unknown variant `TF2`, expected `tf2` or `source_sdk`"},
        {R"({"kind":"install_prerequisite","game":{}})", "invalid value: map, expected map with a single key"},
        {R"({"kind":"install_prerequisite","game":{"tf2":null,"source_sdk":null}})",
         "invalid value: map, expected map with a single key"},
        {R"({"kind":"install_prerequisite","game":0})", "invalid type: integer `0`, expected string or map"},
        {R"({"kind":"read"})", "unknown variant `read`, expected one of `status`, `check`, `install`, `play`, "
                               "`remove`, `install_prerequisite`"},
    });
}

TEST(OnboardingAction, VariantsAndRefusals) {
    using namespace onboarding;
    expect_reads(Action{Read{}}, {R"({"kind":"read","extra":[1]})", R"(["read"])"});
    expect_reads(Action{SaveBirthday{"not a date"}}, {R"({"kind":"save_birthday","birthday":"not a date"})"});
    expect_reads(Action{SetupProfile{"h", "D", 3}},
                 {R"(["setup_profile","h","D",3])",
                  R"({"expectedVersion":3,"displayName":"D","handle":"h","kind":"setup_profile"})"});
    expect_reads(Action{UpdateProfile{"D", 0}}, {R"({"kind":"update_profile","displayName":"D","expectedVersion":0})"});
    expect_outcomes<Action>({
        {R"({"kind":"save_birthday"})", "missing field `birthday`"},
        {R"({"kind":"save_birthday","birthday":null})", "invalid type: null, expected a string"},
        {R"({"kind":"save_birthday","birthday":20000101})", "invalid type: integer `20000101`, expected a string"},
        {R"({"kind":"save_birthday","birthday":"b","x":1})", "unknown field `x`, expected `birthday`"},
        {R"({"kind":"update_profile","displayName":"D","expectedVersion":-1})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"kind":"update_profile","displayName":"D","expectedVersion":1.5})",
         "invalid type: floating point `1.5`, expected u64"},
        {R"({"kind":"update_profile","displayName":"D","expectedVersion":"3"})",
         "invalid type: string \"3\", expected u64"},
        {R"(["setup_profile","h","D"])",
         "invalid length 2, expected struct variant Action::SetupProfile with 3 elements"},
        {R"(["setup_profile","h","D",3,4])", "invalid length 4, expected 3 elements in sequence"},
    });
}

TEST(GamePurchaseAction, ThreeUnitVariants) {
    using namespace game_purchase;
    expect_reads(Action{Read{}}, {R"({"kind":"read"})"});
    expect_reads(Action{Buy{}}, {R"({"kind":"buy","offerId":"o"})", R"(["buy"])"});
    expect_reads(Action{Resume{}}, {R"(["resume"])"});
    expect_outcomes<Action>({
        {R"(["buy","o"])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"kind":"finish"})", "unknown variant `finish`, expected one of `read`, `buy`, `resume`"},
    });
}

TEST(IdeasQuery, ListAndOne) {
    using ideas::List;
    using ideas::One;
    expect_reads(IdeasQuery{List{IdeaSort::top, std::nullopt, std::nullopt}},
                 {R"({"kind":"list","sort":"top"})", R"({"kind":"list","sort":"top","status":null,"cursor":null})",
                  R"(["list","top",null,null])"});
    expect_reads(IdeasQuery{List{IdeaSort::new_, IdeaStatus::being_made, "c"}},
                 {R"({"kind":"list","sort":{"new":null},"status":{"being_made":{}},"cursor":"c"})",
                  R"(["list","new","being_made","c"])"});
    expect_reads(IdeasQuery{One{"i"}}, {R"({"kind":"one","id":"i"})", R"(["one","i"])"});
    expect_outcomes<IdeasQuery>({
        {R"({"kind":"list"})", "missing field `sort`"},
        {R"({"kind":"list","status":"open"})", "missing field `sort`"},
        {R"(["list","top",null])", "invalid length 2, expected struct variant IdeasQuery::List with 3 elements"},
        {R"({"kind":"list","sort":"Top"})", "unknown variant `Top`, expected `top` or `new`"},
        {R"({"kind":"list","sort":"hot"})", "unknown variant `hot`, expected `top` or `new`"},
        {R"({"kind":"list","sort":"top","status":"closed"})",
         "unknown variant `closed`, expected one of `open`, `being_made`, `made`"},
        {R"({"kind":"list","sort":"top","cursor":1})", "invalid type: integer `1`, expected a string"},
        {R"({"kind":"one","id":"i","sort":"top"})", "unknown field `sort`, expected `id`"},
        {R"({"kind":"one"})", "missing field `id`"},
    });
}

TEST(IdeaAction, VariantsAndRefusals) {
    using namespace idea;
    expect_reads(Action{Read{}}, {R"({"kind":"read","liked":true})"});
    expect_reads(Action{Claim{std::nullopt}}, {R"({"kind":"claim"})", R"({"kind":"claim","gameId":null})",
                                               R"(["claim",null])"});
    expect_reads(Action{Claim{"g"}}, {R"(["claim","g"])"});
    expect_reads(Action{Edit{std::nullopt, std::nullopt, 4, "k"}},
                 {R"({"kind":"edit","expectedRevision":4,"key":"k"})", R"(["edit",null,null,4,"k"])"});
    expect_reads(Action{Link{"c", "g"}}, {R"({"kind":"link","claimId":"c","gameId":"g"})"});
    expect_outcomes<Action>({
        {R"({"kind":"claim","gameId":5})", "invalid type: integer `5`, expected a string"},
        {R"(["claim"])", "invalid length 0, expected struct variant Action::Claim with 1 element"},
        {R"({"kind":"edit","expectedRevision":4})", "missing field `key`"},
        {R"({"kind":"edit","expectedRevision":-4,"key":"k"})", "invalid value: integer `-4`, expected u64"},
        {R"(["edit",null,null,4])", "invalid length 3, expected struct variant Action::Edit with 4 elements"},
        {R"({"kind":"like","liked":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"kind":"release","claimId":"c","gameId":"g"})", "unknown field `gameId`, expected `claimId`"},
        {R"({"kind":"delete"})", "missing field `key`"},
        {R"({"kind":"delete_comment","commentId":null})", "invalid type: null, expected a string"},
    });
}

TEST(BoardAction, VariantsAndRefusals) {
    using namespace board;
    expect_reads(BoardAction{Post{"t", "b", {}, {}, "k"}},
                 {R"({"kind":"post","title":"t","body":"b","tags":[],"imageIds":[],"key":"k"})",
                  R"(["post","t","b",[],[],"k"])"});
    expect_reads(BoardAction{Mine{BoardList::claims, std::nullopt}},
                 {R"({"kind":"mine","list":"claims"})", R"(["mine",{"claims":{}},null])"});
    expect_reads(BoardAction{Image{"image/png", "AA=="}}, {R"({"kind":"image","contentType":"image/png","data":"AA=="})"});
    expect_reads(BoardAction{Candidates{"i"}}, {R"(["candidates","i"])"});
    expect_outcomes<BoardAction>({
        {R"({"kind":"post","title":"t","body":"b","tags":[],"key":"k"})", "missing field `imageIds`"},
        {R"({"kind":"post","title":"t","body":"b","tags":null,"imageIds":[],"key":"k"})",
         "invalid type: null, expected a sequence"},
        {R"({"kind":"post","title":"t","body":"b","tags":["a",1],"imageIds":[],"key":"k"})",
         "invalid type: integer `1`, expected a string"},
        {R"({"kind":"mine","list":"Likes"})", "unknown variant `Likes`, expected `likes` or `claims`"},
        {R"(["mine","likes"])", "invalid length 1, expected struct variant BoardAction::Mine with 2 elements"},
        {R"({"kind":"image","contentType":"image/png"})", "missing field `data`"},
    });
}

TEST(GameCheckoutAction, VariantsAndRefusals) {
    using namespace game_checkout;
    expect_reads(Action{Confirm{"p", 2}}, {R"({"kind":"confirm","promptId":"p","version":2})", R"(["confirm","p",2])"});
    expect_reads(Action{Check{"p"}}, {R"({"kind":"check","promptId":"p"})"});
    expect_outcomes<Action>({
        {R"({"kind":"confirm","promptId":"p"})", "missing field `version`"},
        {R"({"kind":"check","promptId":"p","version":2})", "unknown field `version`, expected `promptId`"},
        {R"({"kind":"dismiss"})", "missing field `promptId`"},
        {R"({"kind":"cancel","promptId":1})", "invalid type: integer `1`, expected a string"},
    });
}

TEST(FeatureActions, ClientsWriteKindFirstAndEveryField) {
    expect_written(mods::Action{mods::Status{}}, R"({"kind":"status"})");
    expect_written(mods::Action{mods::Check{}}, R"({"kind":"check"})");
    expect_written(mods::Action{mods::Install{}}, R"({"kind":"install"})");
    expect_written(mods::Action{mods::Play{}}, R"({"kind":"play"})");
    expect_written(mods::Action{mods::Remove{}}, R"({"kind":"remove"})");
    expect_written(mods::Action{mods::InstallPrerequisite{Prerequisite::source_sdk}},
                   R"({"kind":"install_prerequisite","game":"source_sdk"})");

    expect_written(onboarding::Action{onboarding::Read{}}, R"({"kind":"read"})");
    expect_written(onboarding::Action{onboarding::SaveBirthday{"2000-01-01"}},
                   R"({"kind":"save_birthday","birthday":"2000-01-01"})");
    expect_written(onboarding::Action{onboarding::SetupProfile{"h", "D", 1}},
                   R"({"kind":"setup_profile","handle":"h","displayName":"D","expectedVersion":1})");
    expect_written(onboarding::Action{onboarding::UpdateProfile{"D", 2}},
                   R"({"kind":"update_profile","displayName":"D","expectedVersion":2})");

    expect_written(game_purchase::Action{game_purchase::Read{}}, R"({"kind":"read"})");
    expect_written(game_purchase::Action{game_purchase::Buy{}}, R"({"kind":"buy"})");
    expect_written(game_purchase::Action{game_purchase::Resume{}}, R"({"kind":"resume"})");

    expect_written(IdeasQuery{ideas::List{IdeaSort::top, std::nullopt, std::nullopt}},
                   R"({"kind":"list","sort":"top","status":null,"cursor":null})");
    expect_written(IdeasQuery{ideas::List{IdeaSort::new_, IdeaStatus::made, "c"}},
                   R"({"kind":"list","sort":"new","status":"made","cursor":"c"})");
    expect_written(IdeasQuery{ideas::One{"i"}}, R"({"kind":"one","id":"i"})");

    expect_written(idea::Action{idea::Read{}}, R"({"kind":"read"})");
    expect_written(idea::Action{idea::Like{false}}, R"({"kind":"like","liked":false})");
    expect_written(idea::Action{idea::Comment{"b", "k"}}, R"({"kind":"comment","body":"b","key":"k"})");
    expect_written(idea::Action{idea::DeleteComment{"c"}}, R"({"kind":"delete_comment","commentId":"c"})");
    expect_written(idea::Action{idea::Claim{std::nullopt}}, R"({"kind":"claim","gameId":null})");
    expect_written(idea::Action{idea::Claim{"g"}}, R"({"kind":"claim","gameId":"g"})");
    expect_written(idea::Action{idea::Release{"c"}}, R"({"kind":"release","claimId":"c"})");
    expect_written(idea::Action{idea::Link{"c", "g"}}, R"({"kind":"link","claimId":"c","gameId":"g"})");
    expect_written(idea::Action{idea::Edit{"t", std::nullopt, 9, "k"}},
                   R"({"kind":"edit","title":"t","body":null,"expectedRevision":9,"key":"k"})");
    expect_written(idea::Action{idea::Delete{"k"}}, R"({"kind":"delete","key":"k"})");

    expect_written(BoardAction{board::Post{"t", "b", {"x"}, {"i1", "i2"}, "k"}},
                   R"({"kind":"post","title":"t","body":"b","tags":["x"],"imageIds":["i1","i2"],"key":"k"})");
    expect_written(BoardAction{board::Image{"image/webp", "AA=="}},
                   R"({"kind":"image","contentType":"image/webp","data":"AA=="})");
    expect_written(BoardAction{board::Mine{BoardList::likes, std::nullopt}},
                   R"({"kind":"mine","list":"likes","cursor":null})");
    expect_written(BoardAction{board::Candidates{"i"}}, R"({"kind":"candidates","ideaId":"i"})");

    expect_written(game_checkout::Action{game_checkout::Confirm{"p", 1}},
                   R"({"kind":"confirm","promptId":"p","version":1})");
    expect_written(game_checkout::Action{game_checkout::Cancel{"p"}}, R"({"kind":"cancel","promptId":"p"})");
    expect_written(game_checkout::Action{game_checkout::Check{"p"}}, R"({"kind":"check","promptId":"p"})");
    expect_written(game_checkout::Action{game_checkout::Dismiss{"p"}}, R"({"kind":"dismiss","promptId":"p"})");
}

}  // namespace
}  // namespace vantor::protocol
