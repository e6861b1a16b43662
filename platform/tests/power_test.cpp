/*
 * Builds small sysfs-like trees of batteries and chargers and checks the percent, or its absence,
 * that power_status_at gives for them. A percent is expected only while a battery of the machine
 * itself is draining and no charger for the machine is online; a doubtful reading, such as an
 * unreadable state or a capacity out of range, gives nothing. Each row of the table becomes files
 * through write_supplies in a folder of its own, and a failing row is named by its text.
 */
#include "platform/power.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vantor::platform {
namespace {

using Attributes = std::map<std::string, std::string>;

// A key left out means that the file does not exist. An empty value is another case: the file is
// there and holds only a line feed.
struct Supply {
    std::string name;
    Attributes attributes;
};

// Lays the supplies out as sysfs does: each entry of the class folder is a
// link to the device's folder elsewhere, each attribute a file ending in '\n'.
void write_supplies(const std::filesystem::path& root, const std::vector<Supply>& supplies) {
    auto devices = root / "devices";
    auto class_dir = root / "power_supply";
    // Made even when there are no supplies, so that the first row meets an empty folder and not a
    // missing one.
    std::filesystem::create_directories(class_dir);
    for (const auto& supply : supplies) {
        auto device = devices / supply.name;
        std::filesystem::create_directories(device);
        // The stream is a temporary that closes at the end of the statement, so the value is on
        // file before anything reads it.
        for (const auto& [name, value] : supply.attributes) std::ofstream(device / name) << value << '\n';
        // A relative target is resolved from the folder that holds the link: from power_supply,
        // "../devices/BAT0" leads to devices/BAT0 under the root.
        std::filesystem::create_directory_symlink(std::filesystem::path("../devices") / supply.name,
                                                  class_dir / supply.name);
    }
}

// Gives a present battery without scope or energy files.
Supply battery(std::string name, std::string status, std::string capacity, Attributes more = {}) {
    Attributes attributes{{"type", "Battery"}, {"present", "1"}, {"status", status}, {"capacity", capacity}};
    // Values in more win over the defaults: {"present", "0"} replaces the "1" above, which a plain
    // insert would keep.
    for (auto& [key, value] : more) attributes.insert_or_assign(key, std::move(value));
    return {std::move(name), std::move(attributes)};
}

// Serves for any charger, as the type is passed in. The online state is text so that rows can give
// values such as "2" or "yes".
Supply mains(std::string name, std::string type, std::string online) {
    return {std::move(name), {{"type", std::move(type)}, {"online", std::move(online)}}};
}

struct Case {
    const char* what;
    std::vector<Supply> supplies;
    // Both 101 and 255 fit this type, so the rows with those capacities show that the range is
    // checked and not left to the type.
    std::optional<std::uint8_t> expected;
};

// Directory entries come in no fixed order, so an online charger must count whether it is met
// before or after the battery. Supplies with scope Device are left out on both sides: a mouse
// battery gives no percent and a charger for such a device does not hide one. With several
// batteries one must be draining; Unknown or Full ones then join the mean, but a Charging one
// cancels the answer.
TEST(PowerStatus, OnlyABatteryFeedingTheMachineGivesAPercent) {
    // The weighted row works out as (50 * 20 + 100 * 60) / 80 = 87.5, rounded to 88. When one
    // battery lacks its full energy the weights are dropped for both: (50 + 100) / 2 = 75.
    const std::vector<Case> cases{
        {"no supplies at all", {}, std::nullopt},
        {"battery alone, discharging", {battery("BAT0", "Discharging", "15")}, 15},
        {"empty end of the range", {battery("BAT0", "Discharging", "0")}, 0},
        {"full end of the range", {battery("BAT0", "Discharging", "100")}, 100},
        {"mains online", {mains("AC", "Mains", "1"), battery("BAT0", "Discharging", "40")}, std::nullopt},
        {"mains offline", {mains("AC", "Mains", "0"), battery("BAT0", "Discharging", "40")}, 40},
        {"mains listed after the battery",
         {battery("BAT0", "Discharging", "40"), mains("ZZ", "Mains", "1")},
         std::nullopt},
        {"USB-C charger online (2 = programmable)",
         {mains("ucsi", "USB", "2"), battery("BAT0", "Discharging", "40")},
         std::nullopt},
        {"mains online state unreadable",
         {mains("AC", "Mains", "yes"), battery("BAT0", "Discharging", "40")},
         std::nullopt},
        {"mains without its online file",
         {{"AC", {{"type", "Mains"}}}, battery("BAT0", "Discharging", "40")},
         std::nullopt},
        {"only mains", {mains("AC", "Mains", "0")}, std::nullopt},
        {"capacity 255", {battery("BAT0", "Discharging", "255")}, std::nullopt},
        {"capacity 101", {battery("BAT0", "Discharging", "101")}, std::nullopt},
        {"capacity negative", {battery("BAT0", "Discharging", "-1")}, std::nullopt},
        {"capacity garbage", {battery("BAT0", "Discharging", "4x")}, std::nullopt},
        {"capacity empty", {battery("BAT0", "Discharging", "")}, std::nullopt},
        {"capacity missing", {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}}, std::nullopt},
        {"status missing", {{"BAT0", {{"type", "Battery"}, {"capacity", "50"}}}}, std::nullopt},
        // Unknown alone: nothing says the battery is what powers us.
        {"status Unknown, no mains", {battery("BAT0", "Unknown", "50")}, std::nullopt},
        {"charging without a mains entry", {battery("BAT0", "Charging", "50")}, std::nullopt},
        {"full without a mains entry", {battery("BAT0", "Full", "100")}, std::nullopt},
        {"not charging (threshold reached)", {battery("BAT0", "Not charging", "80")}, std::nullopt},
        {"status we do not know", {battery("BAT0", "Exploding", "50")}, std::nullopt},
        {"battery not present", {battery("BAT0", "Discharging", "50", {{"present", "0"}})}, std::nullopt},
        {"no present file counts as present",
         {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "33"}}}},
         33},
        {"mouse battery alone", {battery("hidpp_battery_0", "Discharging", "5", {{"scope", "Device"}})}, std::nullopt},
        {"mouse battery beside the system battery",
         {battery("BAT0", "Discharging", "80"), battery("hidpp_battery_0", "Discharging", "5", {{"scope", "Device"}})},
         80},
        {"device-scope charger does not feed the machine",
         {battery("BAT0", "Discharging", "80"),
          {"hid-charger", {{"type", "USB"}, {"online", "1"}, {"scope", "Device"}}}},
         80},
        {"not present battery does not spoil a good one",
         {battery("BAT0", "Discharging", "60"), battery("BAT1", "Unknown", "255", {{"present", "0"}})},
         60},
        // Two batteries: one being drained, one waiting; weighted by full energy.
        {"two batteries, weighted",
         {battery("BAT0", "Discharging", "50", {{"energy_full", "20000000"}}),
          battery("BAT1", "Unknown", "100", {{"energy_full", "60000000"}})},
         88},
        {"two batteries, one without energy: plain mean",
         {battery("BAT0", "Discharging", "50", {{"energy_full", "20000000"}}), battery("BAT1", "Full", "100")},
         75},
        {"two batteries, neither draining",
         {battery("BAT0", "Unknown", "50"), battery("BAT1", "Not charging", "90")},
         std::nullopt},
        {"two batteries, one charging",
         {battery("BAT0", "Discharging", "50"), battery("BAT1", "Charging", "90")},
         std::nullopt},
        {"second battery with a bad capacity",
         {battery("BAT0", "Discharging", "50"), battery("BAT1", "Unknown", "999")},
         std::nullopt},
    };
    for (const auto& c : cases) {
        // A new folder for each row, since many rows reuse the name BAT0 and leftover attributes
        // would mix.
        testing::TempDir dir;
        write_supplies(dir.path(), c.supplies);
        EXPECT_EQ(power_status_at(dir.path() / "power_supply"), c.expected) << c.what;
    }
}

// A missing class folder counts the same as one without supplies, and a plain file in its place
// gives nothing as well, with no exception thrown.
TEST(PowerStatus, MissingFolderIsNothing) {
    testing::TempDir dir;
    EXPECT_EQ(power_status_at(dir.path() / "absent"), std::nullopt);
    std::ofstream(dir.path() / "file") << "x";
    EXPECT_EQ(power_status_at(dir.path() / "file"), std::nullopt);
}

}  // namespace
}  // namespace vantor::platform
