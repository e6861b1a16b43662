#include "idea/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::board {
namespace {

using namespace testing;

TEST(BoardAction, VariantsAndRefusals) {
    using namespace board;
    expect_reads(BoardAction{Post{"t", "b", {}, {}, "k"}},
                 {R"({"kind":"post","title":"t","body":"b","tags":[],"imageIds":[],"key":"k"})",
                  R"(["post","t","b",[],[],"k"])"});
    expect_reads(BoardAction{Mine{BoardList::claims, std::nullopt}},
                 {R"({"kind":"mine","list":"claims"})", R"(["mine",{"claims":{}},null])"});
    expect_reads(BoardAction{Image{"image/png", "AA=="}},
                 {R"({"kind":"image","contentType":"image/png","data":"AA=="})"});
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

}  // namespace
}  // namespace vantor::board
