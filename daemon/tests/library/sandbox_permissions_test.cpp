#include "library/sandbox_permissions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::library {
namespace {

json::Array entries(std::string_view text) { return json::parse_tree(text).value().as_array(); }

TEST(SandboxPermissions, FirstObjectWhoseMemberIsTheText) {
    auto list = entries(R"([1,null,{"permission":1},{"permission":null},{"declared":true},
        {"permission":"device.microphone","declared":true,"state":"granted"},
        {"permission":"device.microphone","declared":false,"state":"denied"},
        {"permission":"Device.Camera"},{"permission":"device.camera "},{"permission":"device.camera","n":2}])");
    const json::Value* microphone = find_microphone_entry(list);
    ASSERT_NE(microphone, nullptr);
    EXPECT_EQ(microphone, &list[5]);
    EXPECT_EQ(find_permission_entry(list, "device.microphone"), &list[5]);
    EXPECT_EQ(find_permission_entry(list, "device.camera"), &list[9]);
    EXPECT_EQ(find_permission_entry(list, "Device.Microphone"), nullptr);
    EXPECT_EQ(find_permission_entry(list, ""), nullptr);

    auto catalog =
        entries(R"([{"id":2},{"name":"device.camera"},{"id":"device.camera"},{"id":"device.camera","t":1}])");
    EXPECT_EQ(find_catalog_entry(catalog, "device.camera"), &catalog[2]);
    EXPECT_EQ(find_catalog_entry(catalog, "device.microphone"), nullptr);
    // The two lists are looked into by their own members.
    EXPECT_EQ(find_catalog_entry(list, "device.microphone"), nullptr);

    const json::Array empty;
    EXPECT_EQ(find_microphone_entry(empty), nullptr);
    EXPECT_EQ(find_permission_entry(empty, "x"), nullptr);
    EXPECT_EQ(find_catalog_entry(empty, "x"), nullptr);
}

TEST(SandboxPermissions, Listed) {
    struct Collected {
        std::string name;
    };
    std::vector<Collected> collected;
    EXPECT_FALSE(permission_listed(collected, "device.camera"));
    collected.push_back({"device.camera"});
    EXPECT_TRUE(permission_listed(collected, "device.camera"));
    EXPECT_FALSE(permission_listed(collected, "device.camera "));
}

}  // namespace
}  // namespace vantor::library
