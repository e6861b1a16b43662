// The protected session file on a real file system, with the platform's
// data protection under a key file of the test's own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/data_protection.h"
#include "session_store/session_store.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using session_store::SecureSessionStore;
using session_store::StoreProblem;

// Reads in binary, so sealed bytes come back unchanged. A path that cannot be opened gives an
// empty string rather than an error.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates and rewrites in place, so an existing file keeps its mode and a link would be
// followed. Tests that damage a saved file therefore change its bytes and nothing else.
void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The token is the one part that varies between most tests. The default is a readable string so
// that a search of the saved file can prove it is not there in plain text.
auth::Stored credentials(std::string token = "rt_secret_refresh_token") {
    return auth::Stored{json::SecretText(token), "6d3c1b7e-subject", "usr_player"};
}

class SessionStoreTest : public ::testing::Test {
protected:
    // The variables are set before a test body runs, so the store's files land in the temporary
    // folder and not in the user's home. The share folder is made here, but the credentials folder
    // inside it is left for the store to make.
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (home_.path() / "share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        fs::create_directories(home_.path() / "share");
        fs::create_directories(home_.path() / "config");
    }
    // The environment belongs to the whole process, so the variables must not go on pointing at a
    // folder that is removed with the fixture.
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    fs::path folder() const { return home_.path() / "share" / "VantorDesktopCredentials"; }
    // Looks the path up anew at each call, and value() throws if no path can be worked out.
    fs::path file() const { return session_store::session_file_path(store_.key()).value(); }
    // The file as an earlier client or an attacker would leave it: sealed
    // plaintext of our choosing.
    void write_sealed(std::string_view plaintext) {
        // The store's own key goes in as the second input to protect, because load has to be able
        // to open the result. It is held in a local since the span passed below points into it
        // during the call.
        auto key = store_.key();
        auto sealed =
            platform::dpapi::protect({reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()},
                                     {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
        // A failed assertion here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(sealed);
        fs::create_directories(folder());
        // The mode is set outright because create_directories follows the umask, and load refuses
        // a folder that others may write to. Without this a case could fail for its folder and not
        // for its plaintext.
        fs::permissions(folder(), fs::perms::owner_all, fs::perm_options::replace);
        write_bytes(file(), std::string(sealed->begin(), sealed->end()));
    }

    testing::TempDir home_;
    // Members are built before SetUp runs, so the key comes from the two strings alone and cannot
    // depend on the variables set there.
    SecureSessionStore store_{session_store::storage_key("production", "/data/one")};
};

TEST_F(SessionStoreTest, KeyAndPlace) {
    // The key is the environment name, a hyphen and 64 more characters, 75 in all for production.
    EXPECT_EQ(store_.key().size(), std::string("production-").size() + 64);
    EXPECT_TRUE(store_.key().starts_with("production-"));
    EXPECT_EQ(file().filename().string(), store_.key() + ".dpapi");
    EXPECT_EQ(file().parent_path(), folder());
    EXPECT_EQ(store_.service(), "games.vantor.desktop.player.v2");
}

TEST_F(SessionStoreTest, FreshUserRoundTripAndNull) {
    // Having no file is a success with nothing in it, which is different from an error. The load
    // still has a side effect: it makes the credentials folder, private to its owner, but no file.
    auto fresh = session_store::load(store_);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->has_value());
    struct stat info {};
    ASSERT_EQ(::stat(folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(file()));

    auto saved = credentials();
    ASSERT_TRUE(session_store::save(store_, &saved));
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(read_bytes(file()).find("rt_secret_refresh_token"), std::string::npos);
    auto loaded = session_store::load(store_);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ(**loaded, saved);

    // Saving null does not delete the file. It writes one that says there are no credentials, and
    // load then answers as it did for a fresh user.
    ASSERT_TRUE(session_store::save(store_, nullptr));
    EXPECT_TRUE(fs::exists(file()));
    auto cleared = session_store::load(store_);
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->has_value());
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(SessionStoreTest, MissingDataFoldersAreMadeButNeverThroughALink) {
    // A fresh account: no ~/.local/share yet.
    const fs::path share = home_.path() / "fresh" / "local" / "share";
    ::setenv("XDG_DATA_HOME", share.c_str(), 1);
    // The store was built before the variable changed, yet the load works in the new place, so the
    // folder is looked up when it is needed.
    auto fresh = session_store::load(store_);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->has_value());
    // Each missing level must be made as a real directory with mode 0700, not just the last one.
    // lstat is used because stat would follow a link and report on its target.
    for (const fs::path& made :
         {home_.path() / "fresh", share.parent_path(), share, share / "VantorDesktopCredentials"}) {
        struct stat info {};
        ASSERT_EQ(::lstat(made.c_str(), &info), 0) << made;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << made;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    auto saved = credentials();
    ASSERT_TRUE(session_store::save(store_, &saved));
    auto loaded = session_store::load(store_);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ(**loaded, saved);

    // A data folder that is a dangling link is refused, its target not made.
    const fs::path linked = home_.path() / "linked";
    // Neither the link's target nor the target's parent exists. The last check of the test looks
    // for the parent, so it catches even a partly made path.
    fs::create_symlink(home_.path() / "elsewhere" / "share", linked);
    ::setenv("XDG_DATA_HOME", linked.c_str(), 1);
    auto refused = session_store::load(store_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), StoreProblem::secure_storage);
    EXPECT_EQ(session_store::save(store_, &saved), std::unexpected(StoreProblem::secure_storage));
    EXPECT_FALSE(fs::exists(home_.path() / "elsewhere"));
}

TEST_F(SessionStoreTest, PlaintextForms) {
    struct Case {
        std::string plaintext;
        bool readable;
        bool credentials;
    };
    // A readable text without credentials is either null or an object of the older form. Once a
    // refresh token is present the three fields must be there exactly, with nothing extra and
    // nothing after the object. The last row is 49,153 spaces and null, 49,157 bytes: leading
    // white space is legal JSON, so it is the size that refuses it.
    const Case cases[] = {
        {"null", true, false},
        {R"({"nonce":"old-client-nonce","realm":"x"})", true, false},
        {R"({"refresh_token":"a","subject":"b","user_id":"c"})", true, true},
        {R"({"refresh_token":"a","subject":"b","user_id":"c","extra":1})", false, false},
        {R"({"refresh_token":"a","subject":"b"})", false, false},
        {R"({"refresh_token":"a","subject":"b","user_id":"c"} trailing)", false, false},
        {"", false, false},
        {std::string(49153, ' ') + "null", false, false},
    };
    for (const auto& c : cases) {
        write_sealed(c.plaintext);
        auto loaded = session_store::load(store_);
        SCOPED_TRACE(c.plaintext.substr(0, 80));
        ASSERT_EQ(loaded.has_value(), c.readable);
        if (loaded) {
            EXPECT_EQ(loaded->has_value(), c.credentials);
        }
        if (!loaded) {
            EXPECT_EQ(loaded.error(), StoreProblem::secure_storage);
        }
    }
}

TEST_F(SessionStoreTest, DamagedFilesAreRefused) {
    auto saved = credentials();
    ASSERT_TRUE(session_store::save(store_, &saved));
    const std::string good = read_bytes(file());
    // The damage ranges from an empty file, through 65,537 bytes (one more than 64 KiB) and plain
    // rubbish, to a good file short of its last byte. Each must give an error and never pass for a
    // signed-out user.
    const std::string cases[] = {"", std::string(65537, 'x'), std::string(100, 'x'), good.substr(0, good.size() - 1)};
    for (const auto& bytes : cases) {
        write_bytes(file(), bytes);
        auto loaded = session_store::load(store_);
        ASSERT_FALSE(loaded) << bytes.size();
        EXPECT_EQ(loaded.error(), StoreProblem::secure_storage);
    }
    // Another data directory's key cannot open this one's file.
    write_bytes(file(), good);
    // The good bytes are put back first and then copied to the name the other key looks for. The
    // file is therefore found and whole, and the load fails because of the key.
    SecureSessionStore other{session_store::storage_key("production", "/data/two")};
    fs::copy_file(file(), session_store::session_file_path(other.key()).value());
    EXPECT_FALSE(session_store::load(other));
}

TEST_F(SessionStoreTest, OversizedCredentialsAreRefusedAndTheOldFileKept) {
    auto saved = credentials();
    ASSERT_TRUE(session_store::save(store_, &saved));
    const std::string before = read_bytes(file());
    // 48 bytes of JSON around the token: 49,105 make 49,153.
    auto huge = credentials(std::string(49105, 't'));
    // One-letter values are needed for the count of 48 to hold. The default subject and user id
    // have 26 characters, which would add 24 bytes.
    huge.subject = "s";
    huge.user_id = "u";
    EXPECT_FALSE(session_store::save(store_, &huge));
    EXPECT_EQ(read_bytes(file()), before);
    // 49,104 and 48 make 49,152, exactly the largest plaintext accepted, so the two saves meet the
    // limit from both sides.
    auto largest = credentials(std::string(49104, 't'));
    largest.subject = "s";
    largest.user_id = "u";
    EXPECT_TRUE(session_store::save(store_, &largest));
    auto loaded = session_store::load(store_);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->refresh_token.size(), 49104u);
}

TEST_F(SessionStoreTest, LinksAndOpenFoldersAreRefusedUntouched) {
    auto saved = credentials();
    // The credentials folder as a link to another folder.
    fs::create_directories(home_.path() / "elsewhere");
    // The target exists and is empty, so the refusal comes from the link itself, and anything
    // written through it would show up there.
    fs::create_directory_symlink(home_.path() / "elsewhere", folder());
    EXPECT_FALSE(session_store::load(store_));
    EXPECT_FALSE(session_store::save(store_, &saved));
    EXPECT_TRUE(fs::is_empty(home_.path() / "elsewhere"));
    // Removes the link and not the folder it points to. The save that follows then makes a real
    // credentials folder.
    fs::remove(folder());

    // The file as a link.
    ASSERT_TRUE(session_store::save(store_, nullptr));
    fs::remove(file());
    write_bytes(home_.path() / "target", "keep");
    fs::create_symlink(home_.path() / "target", file());
    EXPECT_FALSE(session_store::load(store_));
    EXPECT_FALSE(session_store::save(store_, &saved));
    EXPECT_EQ(read_bytes(home_.path() / "target"), "keep");
    // The link must still be there: a save that renamed a new file over it would leave the target
    // alone but replace the link.
    EXPECT_TRUE(fs::is_symlink(file()));
    fs::remove(file());

    // The file's place taken by a folder.
    fs::create_directory(file());
    EXPECT_FALSE(session_store::load(store_));
    EXPECT_FALSE(session_store::save(store_, &saved));
    // remove deletes a directory only when it is empty, so the refused save must have put nothing
    // inside.
    fs::remove(file());

    // A folder others may write to.
    ::chmod(folder().c_str(), 0770);
    EXPECT_FALSE(session_store::load(store_));
    EXPECT_FALSE(session_store::save(store_, &saved));
    ::chmod(folder().c_str(), 0700);
    // The same save succeeds once the mode is back to 0700, which shows that the group's write
    // permission alone caused the two refusals.
    EXPECT_TRUE(session_store::save(store_, &saved));
}

TEST_F(SessionStoreTest, TwoDataDirectoriesTwoFiles) {
    SecureSessionStore other{session_store::storage_key("production", "/data/two")};
    auto first = credentials("rt_first");
    auto second = credentials("rt_second");
    ASSERT_TRUE(session_store::save(store_, &first));
    ASSERT_TRUE(session_store::save(other, &second));
    EXPECT_NE(session_store::session_file_path(other.key()).value(), file());
    EXPECT_EQ((*session_store::load(store_))->refresh_token.view(), "rt_first");
    EXPECT_EQ((*session_store::load(other))->refresh_token.view(), "rt_second");
    // Clearing one store must leave the other's credentials in place, as the last line checks.
    ASSERT_TRUE(session_store::save(other, nullptr));
    EXPECT_EQ((*session_store::load(store_))->refresh_token.view(), "rt_first");
}

}  // namespace
}  // namespace vantor
