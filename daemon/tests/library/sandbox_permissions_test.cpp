/*
 * Looks permissions up in JSON lists and checks how a sandbox record turns into the two lists
 * shown to a player: what a build declares, and the part of it that is not granted. The finders
 * are called directly on parsed arrays and compared by element address. The remaining tests
 * assemble record text from fragments and pass it through one helper with a fixed game id and
 * build id, so a result depends on the record and the requested names. A record with a bad head
 * yields no value, while a bad entry inside a good record merely drops that permission.
 */
#include "library/sandbox_permissions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantor::library {
namespace {

// Returns the array by value, so the caller's local owns the elements and the pointers from the
// finders can be compared with addresses inside it. The text must be a valid JSON array, since
// neither a parse failure nor another kind of value is handled here.
json::Array entries(std::string_view text) { return json::parse_tree(text).value().as_array(); }

TEST(SandboxPermissions, FirstObjectWhoseMemberIsTheText) {
    // Indexes matter below. Elements 0 to 4 have no usable text member, 5 and 6 are the microphone
    // twice, 7 and 8 are near misses of the camera by case and by a trailing space, and 9 is the
    // exact camera name.
    auto list = entries(R"([1,null,{"permission":1},{"permission":null},{"declared":true},
        {"permission":"device.microphone","declared":true,"state":"granted"},
        {"permission":"device.microphone","declared":false,"state":"denied"},
        {"permission":"Device.Camera"},{"permission":"device.camera "},{"permission":"device.camera","n":2}])");
    const json::Value* microphone = find_microphone_entry(list);
    ASSERT_NE(microphone, nullptr);
    // Comparing addresses proves more than comparing contents: the earlier of the two microphone
    // entries is chosen, and the pointer refers into the list rather than to a copy.
    EXPECT_EQ(microphone, &list[5]);
    EXPECT_EQ(find_permission_entry(list, "device.microphone"), &list[5]);
    EXPECT_EQ(find_permission_entry(list, "device.camera"), &list[9]);
    EXPECT_EQ(find_permission_entry(list, "Device.Microphone"), nullptr);
    // Empty text must not match an entry whose member is null or absent, such as elements 3 and 4.
    EXPECT_EQ(find_permission_entry(list, ""), nullptr);

    // Element 0 has an id that is a number and element 1 has the right text under another member,
    // so the match is element 2, ahead of its duplicate at 3.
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
    // The match is on the first field, the permission's id, compared exactly. The title "Camera"
    // does not count, nor does the id with a space after it.
    std::vector<social::PermissionCopy> collected;
    EXPECT_FALSE(permission_listed(collected, "device.camera"));
    collected.push_back({"device.camera", "Camera", "See you."});
    EXPECT_TRUE(permission_listed(collected, "device.camera"));
    EXPECT_FALSE(permission_listed(collected, "device.camera "));
    EXPECT_FALSE(permission_listed(collected, "Camera"));
}

// Bad JSON in a case is reported together with its text, and an empty value is returned so that
// the caller carries on to its own assertions instead of dereferencing a failed parse.
json::Value parse(const std::string& text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value{};
}

using Names = std::vector<std::string>;
using social::PermissionCopy;

// Members without the surrounding braces, so that a test can put more members after them. The two
// ids have to equal those passed in read(), or the records built from this would not read.
const std::string kMine = R"("gameId":"game-1","buildId":"build-1","revision":3)";

// Holds the expected game and build fixed, which leaves the record's text and the requested names
// as the inputs that vary.
std::optional<SandboxPermissions> read(const std::string& text, const Names& requested) {
    return read_sandbox_permissions(parse(text), "game-1", "build-1", requested);
}

TEST(SandboxPermissions, DeclaredInRequestOrderAndNotGranted) {
    // Entries, catalog and request are in three different orders, so the order of the result shows
    // which one it follows. The messages permission is declared and has a catalog item, but is not
    // requested and must not appear.
    const std::string record = "{" + kMine + R"(,"other":{},
        "permissions":[
          {"permission":"social.friends.read","declared":true,"state":"granted"},
          {"permission":"game.chat.send","declared":true,"state":"denied"},
          {"permission":"device.microphone","declared":true,"state":"revoked"},
          {"permission":"social.messages.send","declared":true,"state":"missing"}],
        "catalog":[
          {"id":"device.microphone","title":" Microphone ","description":"Talk to your party.\n"},
          {"id":"game.chat.send","title":"Game chat","description":"Send chat messages."},
          {"id":"social.friends.read","title":"Friends","description":"See your friends."},
          {"id":"social.messages.send","title":"Messages","description":"Send messages."}]})";
    // The copy is expected trimmed: the catalog has spaces around this title, and the description
    // ends in a JSON newline escape.
    const PermissionCopy microphone{"device.microphone", "Microphone", "Talk to your party."};
    const PermissionCopy chat{"game.chat.send", "Game chat", "Send chat messages."};
    const PermissionCopy friends{"social.friends.read", "Friends", "See your friends."};
    auto read_all = read(record, {"device.microphone", "social.friends.read", "game.chat.send"});
    ASSERT_TRUE(read_all);
    // Friends is granted, so it stays in the declared list and drops out of the next one, where
    // microphone and chat keep their relative order.
    EXPECT_EQ(read_all->declared, (std::vector{microphone, friends, chat}));
    EXPECT_EQ(read_all->not_granted, (std::vector{microphone, chat}));
    EXPECT_EQ(read_all->revision, 3u);

    // A name asked for twice, or unknown to the record, adds nothing.
    auto repeated =
        read(record, {"game.chat.send", "device.camera", "game.chat.send", "social.friends.read", "game.chat.send"});
    ASSERT_TRUE(repeated);
    // A repeated name keeps its first position: chat was asked for first, so it comes before
    // friends although it is also the last name in the request.
    EXPECT_EQ(repeated->declared, (std::vector{chat, friends}));
    EXPECT_EQ(repeated->not_granted, (std::vector{chat}));

    // An empty request is still a successful read. It gives two empty lists and the revision,
    // which differs from the missing value that a rejected record gives.
    auto nothing_asked = read(record, {});
    ASSERT_TRUE(nothing_asked);
    EXPECT_EQ(*nothing_asked, (SandboxPermissions{{}, {}, 3}));
}

TEST(SandboxPermissions, OnePermission) {
    // There is no value for a permission that is in the not-granted list alone, because that list
    // holds a subset of the declared one.
    enum class Lands { nowhere, declared_only, both };
    struct Case {
        const char* what;
        std::string permissions;  // the "permissions" array
        std::string catalog;      // the "catalog" array
        Lands lands;
    };
    // The comma after the name is already written, so the caller has to pass at least one member
    // or the text is not valid JSON. The same holds for the catalog helper below.
    const auto entry = [](std::string_view members) {
        return R"([{"permission":"game.chat.send",)" + std::string(members) + "}]";
    };
    const std::string chat = R"([{"id":"game.chat.send","title":"Chat","description":"Send messages."}])";
    const auto item = [](std::string_view members) {
        return R"([{"id":"game.chat.send",)" + std::string(members) + "}]";
    };
    // Three rules are at work. The exact text "granted" keeps a declared permission out of the
    // second list; another spelling, type, null or absence counts as not granted. Declared has to
    // be the JSON value true, so 1 and "true" fail. The first element with the name decides alone:
    // an undeclared first entry or a blank first catalog item is not made good by a correct second
    // one. Without a title and description that have text after trimming, the permission lands
    // nowhere, even if declared.
    const Case cases[] = {
        {"granted", entry(R"("declared":true,"state":"granted")"), chat, Lands::declared_only},
        {"revoked", entry(R"("declared":true,"state":"revoked")"), chat, Lands::both},
        {"denied", entry(R"("declared":true,"state":"denied")"), chat, Lands::both},
        {"missing", entry(R"("declared":true,"state":"missing")"), chat, Lands::both},
        {"unknown state", entry(R"("declared":true,"state":"GRANTED")"), chat, Lands::both},
        {"no state", entry(R"("declared":true)"), chat, Lands::both},
        {"state not text", entry(R"("declared":true,"state":true)"), chat, Lands::both},
        {"state null", entry(R"("declared":true,"state":null)"), chat, Lands::both},

        {"declared false", entry(R"("declared":false,"state":"denied")"), chat, Lands::nowhere},
        {"declared as text", entry(R"("declared":"true","state":"denied")"), chat, Lands::nowhere},
        {"declared 1", entry(R"("declared":1,"state":"denied")"), chat, Lands::nowhere},
        {"declared missing", entry(R"("state":"denied")"), chat, Lands::nowhere},
        {"no permission element", R"([{"permission":"game.chat","declared":true}])", chat, Lands::nowhere},
        {"permission not text", R"([{"permission":["game.chat.send"],"declared":true}])", chat, Lands::nowhere},
        // Only the first element of that name counts.
        {"first undeclared",
         R"([{"permission":"game.chat.send","declared":false},{"permission":"game.chat.send","declared":true}])", chat,
         Lands::nowhere},
        {"first granted",
         R"([{"permission":"game.chat.send","declared":true,"state":"granted"},)"
         R"({"permission":"game.chat.send","declared":true,"state":"denied"}])",
         chat, Lands::declared_only},

        {"no catalog item", entry(R"("declared":true,"state":"denied")"), "[]", Lands::nowhere},
        {"catalog id differs", entry(R"("declared":true)"),
         R"([{"id":"Game.Chat.Send","title":"C","description":"D"}])", Lands::nowhere},
        {"title only spaces", entry(R"("declared":true)"), item(R"("title":"   ","description":"Send.")"),
         Lands::nowhere},
        {"description empty", entry(R"("declared":true)"), item(R"("title":"Chat","description":"")"), Lands::nowhere},
        {"title not text", entry(R"("declared":true)"), item(R"("title":7,"description":"Send.")"), Lands::nowhere},
        {"no description", entry(R"("declared":true)"), item(R"("title":"Chat")"), Lands::nowhere},
        {"first item blank", entry(R"("declared":true)"),
         R"([{"id":"game.chat.send","title":" ","description":"D"},{"id":"game.chat.send","title":"C","description":"D"}])",
         Lands::nowhere},
        {"items that are not objects", entry(R"("declared":true)"),
         R"([null,"game.chat.send",{"id":"game.chat.send","title":"Chat","description":"Send messages."}])",
         Lands::both},
    };
    const PermissionCopy copy{"game.chat.send", "Chat", "Send messages."};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto read_one = read("{" + kMine + R"(,"permissions":)" + c.permissions + R"(,"catalog":)" + c.catalog + "}",
                             {"game.chat.send"});
        // Faults in one entry must not reject the record. An ASSERT in a loop leaves the whole
        // test, so a failure here also skips the cases after it.
        ASSERT_TRUE(read_one);
        EXPECT_EQ(read_one->revision, 3u);
        switch (c.lands) {
        case Lands::nowhere:
            EXPECT_TRUE(read_one->declared.empty());
            EXPECT_TRUE(read_one->not_granted.empty());
            break;
        case Lands::declared_only:
            EXPECT_EQ(read_one->declared, std::vector{copy});
            EXPECT_TRUE(read_one->not_granted.empty());
            break;
        case Lands::both:
            EXPECT_EQ(read_one->declared, std::vector{copy});
            EXPECT_EQ(read_one->not_granted, std::vector{copy});
            break;
        }
    }
}

TEST(SandboxPermissions, RecordChecks) {
    struct Case {
        const char* what;
        std::string record;
        std::optional<std::uint64_t> revision;  // none: the record does not read
    };
    // One denied permission with a complete catalog item, so a rejected record in the cases built
    // from this can be put down to its head.
    const std::string lists = R"("permissions":[{"permission":"p","declared":true,"state":"denied"}],)"
                              R"("catalog":[{"id":"p","title":"P","description":"D"}])";
    const auto record = [&](std::string_view head) { return "{" + std::string(head) + "," + lists + "}"; };
    // Revision 0 is valid, so a caller has to test for the missing value and not for zero.
    // Negative, fractional and text revisions are rejected rather than converted, and both lists
    // have to be present as arrays, even when the permissions are empty.
    const Case cases[] = {
        {"mine", record(R"("gameId":"game-1","buildId":"build-1","revision":3)"), 3},
        {"revision 0", record(R"("gameId":"game-1","buildId":"build-1","revision":0)"), 0},
        {"other build", record(R"("gameId":"game-1","buildId":"build-2","revision":3)"), std::nullopt},
        {"other game", record(R"("gameId":"game-2","buildId":"build-1","revision":3)"), std::nullopt},
        {"no game id", record(R"("buildId":"build-1","revision":3)"), std::nullopt},
        {"build id not text", record(R"("gameId":"game-1","buildId":["build-1"],"revision":3)"), std::nullopt},
        {"revision -1", record(R"("gameId":"game-1","buildId":"build-1","revision":-1)"), std::nullopt},
        {"revision 1.5", record(R"("gameId":"game-1","buildId":"build-1","revision":1.5)"), std::nullopt},
        {"revision text", record(R"("gameId":"game-1","buildId":"build-1","revision":"1")"), std::nullopt},
        {"no revision", record(R"("gameId":"game-1","buildId":"build-1")"), std::nullopt},
        {"permissions not an array",
         "{" + kMine + R"(,"permissions":{},"catalog":[{"id":"p","title":"P","description":"D"}]})", std::nullopt},
        {"catalog not an array", "{" + kMine + R"(,"permissions":[],"catalog":{}})", std::nullopt},
        {"catalog null", "{" + kMine + R"(,"permissions":[],"catalog":null})", std::nullopt},
        {"no catalog", "{" + kMine + R"(,"permissions":[]})", std::nullopt},
        {"not an object", "[]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto read_p = read(c.record, {"p"});
        ASSERT_EQ(read_p.has_value(), c.revision.has_value());
        // Rejected cases end here, since the lines below dereference both optionals.
        if (!read_p) continue;
        EXPECT_EQ(read_p->revision, *c.revision);
        // The outer parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ(read_p->declared, (std::vector<PermissionCopy>{{"p", "P", "D"}}));
    }
}

}  // namespace
}  // namespace vantor::library
