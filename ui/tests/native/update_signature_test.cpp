// Package signatures against the real minisign: keys made here with
// `minisign -G`, files signed with `minisign -S`; on every case our verdict
// is `minisign -V`'s.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "environment/environment.h"
#include "native/update/minisign.h"
#include "tests/support/base64.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::ui::update {
namespace {

using testing::read_file;
using testing::shell_quote;
using testing::write_file;
namespace fs = std::filesystem;

// Makes two key pairs and a package in a fresh temporary directory for each test, signs with the
// minisign program, and sets its exit code beside the verdict of the update code. That verdict is
// reached two ways: `ours` parses the Base64 of the files and verifies the whole package at once,
// while `streamed` parses the raw text and feeds a Verification piece by piece. The steps share
// nothing but the files on disk, so a test changes `package` or `signature` between signing and
// checking, and both sides then read the same bytes.
class UpdateSignature : public ::testing::Test {
protected:
    void SetUp() override {
        make_key("a");
        make_key("b");
        // 100,003 bytes, so `streamed` needs 25 pieces: 24 of 4093 and a last one of 1771.
        write_file(package(), std::string(100'000, 'p') + "end");
    }

    void make_key(const std::string& name) {
        // -W leaves the secret key without a password; otherwise minisign would stop and ask for
        // one here and at each signing.
        ASSERT_EQ(run("minisign -G -W -p " + path(name + ".pub") + " -s " + path(name + ".key") + " >/dev/null"), 0);
    }
    // Quoted for the shell, so it belongs in command lines only; direct file access goes through
    // dir.path().
    std::string path(const std::string& name) const { return shell_quote((dir.path() / name).string()); }
    fs::path package() const { return dir.path() / "package.tar.gz"; }

    // Signs the package into `signature` with key `key`.
    void sign(const std::string& key, const std::string& comment, bool legacy = false) {
        // -l signs the file's bytes themselves; without it minisign signs their BLAKE2b hash. The
        // -t text becomes the trusted comment, which a signature of its own covers.
        ASSERT_EQ(
            run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + path(key + ".key") + " -t " +
                shell_quote(comment) + " -m " + path("package.tar.gz") + " -x " + path("signature") + " >/dev/null"),
            0);
    }

    static int run(const std::string& command) {
        int status = std::system(command.c_str());
        // system() returns a wait status, not an exit code. A command ended by a signal gives -1,
        // which no comparison with 0 takes for success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool minisign_accepts(const std::string& key) {
        // Any exit code but 0 counts as a refusal, so an unreadable signature file and a wrong
        // signature look alike here.
        return run("minisign -V -q -p " + path(key + ".pub") + " -x " + path("signature") + " -m " +
                   path("package.tar.gz") + " >/dev/null 2>&1") == 0;
    }

    // A parse error is returned like a failed verification, since minisign gives one verdict for
    // both. With nullopt as `version` the signatures alone decide.
    std::expected<void, std::string> ours(const std::string& key, std::optional<std::string_view> version) {
        auto public_key = parse_public_key(testing::base64(read_file(dir.path() / (key + ".pub"))));
        if (!public_key) return std::unexpected(public_key.error());
        auto signature = parse_signature(testing::base64(read_file(dir.path() / "signature")));
        if (!signature) return std::unexpected(signature.error());
        auto bytes = read_file(package());
        return verify(*public_key, *signature, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                      version);
    }

    // Fed in uneven pieces, as a download hands them over.
    std::expected<void, std::string> streamed(const std::string& key) {
        auto public_key = parse_public_key_file(read_file(dir.path() / (key + ".pub")));
        auto signature = parse_signature_file(read_file(dir.path() / "signature"));
        if (!public_key || !signature) return std::unexpected("unreadable");
        auto bytes = read_file(package());
        Verification verification(*public_key, *signature);
        // 4093 is no multiple of the hash's 128-byte block, so pieces end in the middle of blocks
        // and the state carried between updates is tested too.
        for (std::size_t at = 0; at < bytes.size(); at += 4093)
            verification.update({reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                                 std::min<std::size_t>(4093, bytes.size() - at)});
        // The version is fixed, so this helper can accept only signatures whose trusted comment
        // names 1.1.0.
        return verification.finish("1.1.0");
    }

    testing::TempDir dir;
};

TEST_F(UpdateSignature, AgreesWithMinisign) {
    const struct {
        std::string name;
        std::string signer;
        bool legacy;
        std::string verifier;
        bool flip_package;
        bool accepted;
    } cases[] = {
        {"good", "a", false, "a", false, true},         {"legacy", "a", true, "a", false, true},
        {"flipped byte", "a", false, "a", true, false}, {"legacy, flipped byte", "a", true, "a", true, false},
        {"another key", "b", false, "a", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, because a flipped case leaves its changed package behind for
        // the next one.
        write_file(package(), std::string(100'000, 'p') + "end");
        sign(c.signer, "timestamp:1\tversion:1.1.0", c.legacy);
        // Changed after signing, in the last byte and at the same length: only the content can
        // give it away, and when streamed only the last piece differs.
        if (c.flip_package) write_file(package(), std::string(100'000, 'p') + "enD");
        EXPECT_EQ(minisign_accepts(c.verifier), c.accepted);
        auto verdict = ours(c.verifier, std::nullopt);
        EXPECT_EQ(verdict.has_value(), c.accepted) << (verdict ? "" : verdict.error());
        EXPECT_EQ(streamed(c.verifier).has_value(), c.accepted);
    }
}

TEST_F(UpdateSignature, TamperedOrCutSignatureFiles) {
    sign("a", "version:1.1.0");
    const std::string whole = read_file(dir.path() / "signature");
    auto comment = whole.find("version:1.1.0");
    std::vector<std::string> variants;
    // The cuts leave nothing, part of the first line, that line alone, 40 characters of the
    // signature line, a trusted comment without its version, part of the closing signature, and a
    // file short of its last two characters.
    for (std::size_t cut : {std::size_t{0}, std::size_t{10}, whole.find('\n') + 1, whole.find('\n') + 40, comment,
                            whole.size() - 30, whole.size() - 2})
        variants.push_back(whole.substr(0, cut));
    auto other_comment = whole;
    // 13 is the length of "version:1.1.0", so nothing else in the file moves and only the
    // signature over the comment can notice.
    other_comment.replace(comment, 13, "version:9.9.9");
    variants.push_back(other_comment);
    for (const auto& text : variants) {
        write_file(dir.path() / "signature", text);
        bool accepted = minisign_accepts("a");
        auto verdict = ours("a", std::nullopt);
        EXPECT_EQ(verdict.has_value(), accepted) << text;
        // Agreement alone would also hold if both sides accepted a damaged file.
        EXPECT_FALSE(accepted) << text;
    }
}

TEST_F(UpdateSignature, SignedVersionMustMatch) {
    // The version has to be a whole word after `version:`, with tabs or spaces around it:
    // 1.1.0-rc.1 and 1.1.0x do not pass for 1.1.0, and a comment without a version fails any
    // offered one.
    const struct {
        std::string comment;
        std::string_view offered;
        bool accepted;
    } cases[] = {
        {"timestamp:1\tversion:1.1.0", "1.1.0", true},
        {"version:1.1.0 file:package.tar.gz", "1.1.0", true},
        {"version:1.1.0", "1.1.1", false},
        {"version:1.1.0-rc.1", "1.1.0", false},
        {"timestamp:1\tfile:package.tar.gz\thashed", "1.1.0", false},
        {"release version:1.1.0x", "1.1.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        sign("a", c.comment);
        // minisign checks the signatures only; the version rule is ours on top.
        EXPECT_TRUE(minisign_accepts("a"));
        // Shows that a refusal on the next line comes from the version rule and not from the
        // signature.
        EXPECT_TRUE(ours("a", std::nullopt));
        EXPECT_EQ(ours("a", c.offered).has_value(), c.accepted);
    }
}

TEST(UpdateSignatureKeys, TheBuildsKeysRead) {
    // The key line alone, as minisign -P takes it, and the Base64 of a key file.
    for (auto environment : {environment::Environment::production, environment::Environment::staging})
        EXPECT_TRUE(parse_public_key(environment::updater_public_key(environment)));
    EXPECT_TRUE(parse_public_key_file("RWT6bxoi6ZSkIrCvXo7kxVZRsboRh2aPwzmU/uEf29QUhXzteJfwGNZj"));
    EXPECT_FALSE(parse_public_key("not base64!"));
    // The layout is right but the key is short: 8 Base64 characters hold 6 bytes, where a minisign
    // public key takes 42.
    EXPECT_FALSE(parse_public_key(testing::base64("untrusted comment: x\nRWT6bxoi\n")));
    EXPECT_FALSE(parse_signature(""));
}

}  // namespace
}  // namespace vantor::ui::update
