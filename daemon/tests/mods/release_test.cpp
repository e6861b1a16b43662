/*
 * Checks how a release manifest is parsed, how a version's file list is looked up and how the
 * manifest built into the program is loaded. The parsing tests start from one valid text made by
 * release_text and alter a single part of it, so a refusal can be traced to that part. The
 * built-in tests cover shared access from several threads and the result for absent, valid and
 * unreadable text.
 */
#include "mods/release.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vantor::mods {
namespace {

const std::string kDigest(64, 'a');

// The first argument replaces the whole "previous" member, so passing another member leaves it
// out. The second is inserted before the entry's closing brace and must therefore begin with a
// comma.
std::string release_text(std::string_view previous = R"("previous":[])", std::string_view entry_extra = "") {
    const std::string entry =
        R"({"path":"p","destination":"d","sha256":")" + kDigest + R"(","size":1)" + std::string(entry_extra) + "}";
    const std::string runtime = R"({"version":"1","url":"https://x/y.zip","sha256":")" + kDigest +
                                R"(","size":2,"files":[{"path":"a","sha256":")" + kDigest + R"("}]})";
    return R"({"id":"quillrock","version":"2","source_commit":"0","package":{"sha256":")" + kDigest +
           R"(","size":3},"files":[)" + entry + "]," + std::string(previous) + R"(,"prism":)" + runtime +
           R"(,"java":)" + runtime + R"(,"java_executable":"bin/javaw.exe"})";
}

std::string outcome(std::string_view text) {
    auto read = read_release(text);
    return read ? "ok" : read.error().message;
}

TEST(ModRelease, ReadingRules) {
    EXPECT_EQ(outcome(release_text()), "ok");
    EXPECT_EQ(outcome(" \n" + release_text() + "\n "), "ok");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {release_text(R"("other":[])"), "missing field `previous`"},
        {release_text(R"("previous":null)"), "invalid type: null"},
        {"5", "invalid type: integer `5`, expected struct Release"},
        {R"({"id":"a","id":"a"})", "duplicate field `id`"},
        {release_text() + " x", "trailing"},
    };
    for (const auto& [text, message] : cases) {
        const std::string got = outcome(text);
        // "trailing" is a marker, not a message: for that case it is enough that the read fails.
        // The other messages must stand at position 0 of the error, and more text may follow them.
        if (message == "trailing") {
            EXPECT_NE(got, "ok");
        } else {
            EXPECT_EQ(got.find(message), 0u) << text << " gave " << got;
        }
    }
    // Unknown members are skipped, at every level; a repeated one is refused.
    EXPECT_EQ(outcome(release_text(R"("previous":[],"notes":{"a":[1]})", R"(,"mode":1)")), "ok");
    EXPECT_EQ(json::read_text<RuntimeFile>(R"({"path":"a","sha256":"b","mode":1})"), (RuntimeFile{"a", "b"}));
    EXPECT_EQ(json::read_text<Entry>(R"({"path":"p","x":null,"destination":"d","sha256":"s","size":1})"),
              (Entry{"p", "d", "s", 1}));
    // The entry already has a size, so the added one is a duplicate and is refused even though
    // both values are 1.
    EXPECT_EQ(outcome(release_text(R"("previous":[])", R"(,"size":1)")).find("duplicate field `size`"), 0u);
    EXPECT_EQ(json::read_text<RuntimeFile>(R"(["a"])")
                  .error()
                  .message.find("invalid length 1, expected struct RuntimeFile with 2 elements"),
              0u);
    EXPECT_EQ(json::read_text<RuntimeFile>(R"(["a","b"])"), (RuntimeFile{"a", "b"}));
    // Sizes are unsigned 64-bit integers. 18446744073709551616 is one above the largest value and
    // is refused; the next line reads the largest value without loss.
    for (auto size : {"-1", "1.5", "18446744073709551616"})
        EXPECT_FALSE(json::read_text<Blob>(std::string(R"({"sha256":"a","size":)") + size + "}")) << size;
    EXPECT_EQ(json::read_text<Blob>(R"({"sha256":"a","size":18446744073709551615})")->size, 18446744073709551615u);
}

TEST(ModRelease, FilesForAVersion) {
    Release release;
    release.version = "2";
    release.files = {Entry{"now", "d", "s", 1}};
    // Version "2" appears here as well as in the release itself, and "1" appears twice. The
    // release's own files win over a previous entry, and the earlier of two equal entries wins.
    release.previous = {{"1", {Entry{"first", "d", "s", 1}}},
                        {"2", {Entry{"shadowed", "d", "s", 1}}},
                        {"1", {Entry{"second", "d", "s", 1}}}};
    EXPECT_EQ(release_files_for_version(release, "2")->front().path, "now");
    EXPECT_EQ(release_files_for_version(release, "1")->front().path, "first");
    EXPECT_EQ(release_files_for_version(release, "3"), nullptr);
}

TEST(ModRelease, BuiltInManifestReadsOnce) {
    // Test builds embed the test manifest.
    ASSERT_TRUE(embedded_release_text());
    auto read = read_release(*embedded_release_text());
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->id, "quillrock");
    EXPECT_EQ(read->version, "1.0.10-vantor.2");
    std::vector<const Release*> seen(4);
    std::vector<std::thread> threads;
    // Each thread writes to its own element of a vector that is not resized, so the writes need no
    // lock. Joining comes before the comparison, which expects one shared object rather than equal
    // copies.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = reviewed_release_manifest(); });
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (const Release* r : seen) EXPECT_EQ(r, seen[0]);
    EXPECT_EQ(*seen[0], *read);
    EXPECT_NE(release_files_for_version(*seen[0], "1.0.10-vantor.1"), nullptr);
    EXPECT_FALSE(reviewed_release_unreadable());
}

TEST(ModRelease, ABuiltInManifestThatDoesNotReadIsRefusedWithItsReason) {
    // Having no built-in text is not an error: both members stay empty. Text that fails to parse
    // sets the error instead, so callers can tell the two apart.
    const auto none = read_built_in_release(std::nullopt);
    EXPECT_FALSE(none.release || none.error);
    const auto good = read_built_in_release(release_text());
    ASSERT_TRUE(good.release);
    EXPECT_FALSE(good.error);
    EXPECT_EQ(good.release->version, "2");
    std::string text = release_text();
    const auto files = text.find(R"("files":[)");
    // The first "]," after the key ends the top-level file list. The replaced range includes the
    // bracket but not the comma, so the text stays valid JSON and fails on the type of "files".
    text.replace(files, text.find("],", files) + 1 - files, R"("files":"not a list")");
    const auto bad = read_built_in_release(text);
    EXPECT_FALSE(bad.release);
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->find("invalid type: string \"not a list\", expected a sequence"), 0u) << *bad.error;
}

}  // namespace
}  // namespace vantor::mods
