/*
 * Checks the parsers for answers about Steam's game folders, running processes and the components
 * of the Minecraft instance. The first two turn a malformed answer into one fixed message for the
 * user, so the tests also call json::read_text directly to see the detailed reason. The instance
 * check yields just true or false.
 */
#include "mods/system_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::mods {
namespace {

TEST(ModSystemAnswers, Games) {
    EXPECT_EQ(read_games(R"({"tf2":"/games/tf2","sdk":null})"), (Games{"/games/tf2", std::nullopt}));
    EXPECT_EQ(read_games("{}"), Games{});
    EXPECT_EQ(read_games(R"({"tf2":null,"sdk":"/g/sdk","other":[1]})"), (Games{std::nullopt, "/g/sdk"}));
    EXPECT_EQ(read_games(R"([null,"/g"])"), (Games{std::nullopt, "/g"}));
    for (auto bad : {"[null]", R"({"tf2":5})", R"({"tf2":"/a","tf2":"/a"})", "null", R"({} x)"})
        EXPECT_EQ(read_games(bad), std::unexpected("Could not read Steam's game folders.")) << bad;
    EXPECT_EQ(json::read_text<Games>("[null]").error().message.find(
                  "invalid length 1, expected struct Games with 2 elements"),
              0u);
    EXPECT_EQ(
        json::read_text<Games>(R"({"tf2":5})").error().message.find("invalid type: integer `5`, expected path string"),
        0u);
    // This answer parses correctly but is refused afterwards by the path check, so its message
    // differs from the one for malformed answers.
    EXPECT_EQ(read_games(R"({"tf2":"relative"})"), std::unexpected("The installation path must be absolute."));
}

// The three flags are all required, and a number does not pass for a boolean. Unknown members are
// skipped.
TEST(ModSystemAnswers, Processes) {
    EXPECT_EQ(read_processes(R"({"launcher":true,"minecraft":false,"companion":false,"x":1})"),
              (Processes{true, false, false}));
    EXPECT_EQ(read_processes("[false,false,true]"), (Processes{false, false, true}));
    EXPECT_EQ(read_processes(R"({"launcher":true,"minecraft":false})"),
              std::unexpected("Could not verify the running Quillrock instance."));
    EXPECT_EQ(json::read_text<Processes>(R"({"launcher":true,"minecraft":false})")
                  .error()
                  .message.find("missing field `companion`"),
              0u);
    EXPECT_FALSE(read_processes(R"({"launcher":1,"minecraft":false,"companion":false})"));
}

TEST(ModSystemAnswers, InstanceCheck) {
    const std::string required = R"({"uid":"net.minecraft","version":"26.3"},)"
                                 R"({"uid":"net.fabricmc.intermediary","version":"26.3"},)"
                                 R"({"uid":"net.fabricmc.fabric-loader","version":"0.19.5"})";
    // The three required components must be present once, at these versions. org.lwjgl3 may be
    // added, but only at 3.4.3, and extra members such as cachedName are ignored. A duplicate, an
    // unknown component or a malformed element makes the whole record count as changed.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"[" + required + "]", true},
        {"[" + required + R"(,{"uid":"org.lwjgl3","version":"3.4.3","cachedName":"LWJGL"}])", true},
        {"[" + required + R"(,{"uid":"org.lwjgl3","version":"3.4.4"}])", false},
        {"[" + required + R"(,{"uid":"net.minecraft","version":"26.3"}])", false},
        {"[" + required + R"(,{"uid":"x","version":1}])", false},
        {"[" + required + R"(,5])", false},
        {"[" + required + R"(,{"uid":"other","version":"1"}])", false},
        {R"([{"uid":"net.minecraft","version":"26.3"},{"uid":"net.fabricmc.fabric-loader","version":"0.19.5"}])",
         false},
        {R"([{"uid":"net.minecraft","version":"26.3"},{"uid":"net.fabricmc.intermediary","version":"26.3"},)"
         R"({"uid":"net.fabricmc.fabric-loader","version":"0.19.6"}])",
         false},
        {"[]", false},
        {"{}", false},
    };
    for (const auto& [text, unchanged] : cases) {
        // The text must parse before the check runs, so a false result comes from the record's
        // content and not from broken JSON.
        auto value = json::parse_tree(text);
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(instance_record_unchanged(*value), unchanged) << text;
    }
}

}  // namespace
}  // namespace vantor::mods
