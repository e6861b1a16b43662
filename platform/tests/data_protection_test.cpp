/*
 * Drives protect, unprotect, transform and active_key_store against real storage: a key file below
 * XDG_CONFIG_HOME, or a Secret Service keyring reached over the session bus. Which of the two is
 * in play depends on environment variables, so the fixtures point these at throwaway places and
 * restore them afterwards. The key file cases come first and need nothing but a temporary folder.
 * The keyring cases follow, talk to libsecret directly to plant, read, clear or lock keys behind
 * the code's back, and skip when no private bus is announced. Because environment, umask and
 * keyring are shared by the whole process, cases must not run side by side in one process.
 */
#include "platform/data_protection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vantor::platform::dpapi {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using ::testing::IsEmpty;

// Sealed data is laid out as header, nonce, MAC, body. The offsets follow from these sizes: header
// at 0 to 3, nonce at 4 to 27, MAC at 28 to 43, body from 44, so 5000 bytes of input seal to 5044.
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kNonceSize = 24;
constexpr std::size_t kMacSize = 16;
constexpr std::size_t kOverhead = kHeaderSize + kNonceSize + kMacSize;
// Altered data, other entropy, another key and a missing key are expected to give this same text,
// so a caller cannot tell from the message which of them it was.
constexpr const char* kInvalidMessage = "protected data is invalid";

// A literal passed here ends at its first NUL, so inputs that contain zero bytes are spelled out
// as Bytes{...} instead.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Repeatable test data, taken modulo 256: with seed 7 it starts 7, 38, 69, and index 9 gives 286 -
// 256 = 30. As 31 is odd, 256 bytes pass before the sequence repeats. Another seed gives other
// bytes, which lets a test tell its buffers apart.
Bytes pattern(std::size_t size, std::uint8_t seed = 7) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return out;
}

// A key of the size the store uses, 32 bytes, so a test can swap it in and have it accepted as a
// key while existing data stops opening.
Bytes random_key() {
    Bytes key(32);
    std::ifstream("/dev/urandom", std::ios::binary).read(reinterpret_cast<char*>(key.data()), 32);
    return key;
}

// A file that cannot be opened reads as empty. Opening follows symbolic links and would block on a
// fifo without a writer, so callers that may meet either check the file type first.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const Bytes& content, mode_t mode) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // chmod runs. The chmod gives the exact mode wanted, whatever the umask took away at creation.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    ::chmod(path.c_str(), mode);
}

// Uses lstat, so a symbolic link is reported as itself and not as its target. The result holds the
// file type bits as well as the permissions; 0 means the path could not be examined, and no
// existing file yields it because its type bits are set.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode;
}

// A folder that is missing or unreadable gives an empty set instead of an exception, since the
// iterator then starts out equal to its end.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored)) names.insert(entry.path().filename().string());
    return names;
}

// The ASSERT leaves this helper, not the calling test, which is marked as failed but runs on. It
// is still needed here, as error() may be asked for only once the result is known to hold no
// value.
void expect_invalid(const IoResult<Bytes>& result) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(result.error().message(), kInvalidMessage);
}

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied at once, because the pointer from getenv may stop being valid when the variable
        // is changed below.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // A variable that was not set before is removed again, not set to an empty text. Nested
        // scopes on the same name work because they end in reverse order, each putting back what
        // it found.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the old value a second time, possibly after a later scope had changed
    // it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Kept as a bare pointer, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// A config folder of the case's own and no session bus: the key file is the
// store, and the user's real key is never touched.
class KeyFileTest : public ::testing::Test {
protected:
    // The fixture sets the path but does not create the folder. Its absence after a call therefore
    // shows that the call wrote nothing.
    fs::path config() const { return home_.path() / "config"; }
    fs::path folder() const { return config() / "vantor"; }
    fs::path key_file() const { return folder() / "data-protection.key"; }

    // Order matters: home_ must be built before config_env_ takes its path, and is destroyed last,
    // after the variables have been put back. The temporary string behind c_str() may go away,
    // since setenv makes its own copy.
    testing::TempDir home_;
    ScopedEnv config_env_{"XDG_CONFIG_HOME", (home_.path() / "config").c_str()};
    ScopedEnv bus_env_{"DBUS_SESSION_BUS_ADDRESS", nullptr};
};

TEST_F(KeyFileTest, RoundTrips) {
    struct Case {
        const char* name;
        Bytes input;
        Bytes entropy;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"empty with entropy", {}, bytes("salt")},
        {"one byte", {0x00}, {}},
        {"one byte with entropy", {0xff}, bytes("e")},
        {"a few KB", pattern(5000), {}},
        {"a few KB with entropy", pattern(5000, 3), bytes("account session")},
        {"entropy with NUL bytes", bytes("session"), Bytes{0, 1, 0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sealed = protect(c.input, c.entropy);
        // The streamed text is evaluated only when the assertion fails, so error() is not called
        // on a successful result. The same pattern is used throughout.
        ASSERT_TRUE(sealed.has_value()) << sealed.error().report();
        // Empty input seals to nothing at all, without header or nonce, so entropy leaves no trace
        // in it.
        if (c.input.empty()) {
            EXPECT_THAT(*sealed, IsEmpty());
        } else {
            EXPECT_EQ(sealed->size(), c.input.size() + kOverhead);
            // A match shorter than 16 bytes could turn up by chance: a single input byte may well
            // occur somewhere in 45 bytes of output. For 16 bytes in a row chance can be ruled
            // out.
            if (c.input.size() >= 16) {
                auto found = std::search(sealed->begin(), sealed->end(), c.input.begin(), c.input.begin() + 16);
                EXPECT_EQ(found, sealed->end()) << "clear text in the sealed form";
            }
        }
        auto opened = unprotect(*sealed, c.entropy);
        ASSERT_TRUE(opened.has_value()) << opened.error().report();
        EXPECT_EQ(*opened, c.input);
    }
}

TEST_F(KeyFileTest, EmptyInputIsEmptyEitherWayAndMakesNoKey) {
    // Goes through transform directly, with entropy given, to show that the shortcut for empty
    // input holds in both directions.
    for (auto direction : {Direction::protect, Direction::unprotect}) {
        auto out = transform({}, bytes("entropy"), direction);
        ASSERT_TRUE(out.has_value()) << out.error().report();
        EXPECT_THAT(*out, IsEmpty());
    }
    // Not even the folder was made, so the shortcut comes before any work on the key store.
    EXPECT_FALSE(fs::exists(config()));
}

TEST_F(KeyFileTest, OtherEntropyIsRefused) {
    struct Case {
        const char* name;
        Bytes sealed_with;
        Bytes opened_with;
    };
    // The pairs aim at particular ways of handling entropy wrongly. "prefix" and "longer" would
    // pass if the shorter length alone were compared; "NUL cut" would pass if entropy were taken
    // as a C string, since {'a', 0, 'b'} would then end after the 'a'.
    const Case cases[] = {
        {"none, then some", {}, bytes("x")},
        {"some, then none", bytes("x"), {}},
        {"last byte differs", bytes("abc"), bytes("abd")},
        {"prefix", bytes("abc"), bytes("ab")},
        {"longer", bytes("ab"), bytes("abc")},
        {"NUL cut", Bytes{'a', 0, 'b'}, bytes("a")},
    };
    const Bytes data = bytes("account session token");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sealed = protect(data, c.sealed_with);
        ASSERT_TRUE(sealed.has_value()) << sealed.error().report();
        expect_invalid(unprotect(*sealed, c.opened_with));
        // Opening with the right entropy after the refusal shows that the sealed data was good and
        // the entropy alone caused the failure.
        auto opened = unprotect(*sealed, c.sealed_with);
        ASSERT_TRUE(opened.has_value()) << opened.error().report();
        EXPECT_EQ(*opened, data);
    }
}

TEST_F(KeyFileTest, AlteredDataIsRefused) {
    const Bytes entropy = bytes("entropy");
    auto sealed = protect(pattern(64), entropy);
    ASSERT_TRUE(sealed.has_value()) << sealed.error().report();
    ASSERT_EQ(sealed->size(), 64 + kOverhead);

    struct Region {
        const char* name;
        std::size_t begin, end;
    };
    // Half-open ranges that together cover the sealed data without a gap: 0 to 4, 4 to 28, 28 to
    // 44 and 44 to 108 for the 64 byte input.
    const Region regions[] = {
        {"header", 0, kHeaderSize},
        {"nonce", kHeaderSize, kHeaderSize + kNonceSize},
        {"mac", kHeaderSize + kNonceSize, kOverhead},
        {"body", kOverhead, sealed->size()},
    };
    // Collects what was wrongly accepted, or refused with another error, so one run names the
    // positions concerned instead of stopping at the first.
    std::vector<std::string> accepted;
    for (const auto& region : regions) {
        for (std::size_t i = region.begin; i < region.end; ++i) {
            // Lowest and highest bit of the byte. With 108 bytes this makes 216 altered copies,
            // each differing from the original in a single bit.
            for (std::uint8_t flip : {0x01, 0x80}) {
                Bytes altered = *sealed;
                altered[i] ^= flip;
                auto opened = unprotect(altered, entropy);
                if (opened.has_value() || opened.error().kind() != ErrorKind::InvalidData ||
                    opened.error().message() != kInvalidMessage) {
                    accepted.push_back(std::string(region.name) + " byte " + std::to_string(i));
                }
            }
        }
    }
    // Starts at 1 because length 0 is not an error: empty data opens to empty data. The cuts run
    // up to 107 bytes and include ones shorter than the 44 bytes of overhead, where there is no
    // complete MAC to read.
    for (std::size_t length = 1; length < sealed->size(); ++length) {
        Bytes cut(sealed->begin(), sealed->begin() + static_cast<std::ptrdiff_t>(length));
        if (unprotect(cut, entropy).has_value()) accepted.push_back("cut to " + std::to_string(length));
    }
    // Extra data at the end must count as an alteration too, not be dropped silently.
    Bytes longer = *sealed;
    longer.push_back(0);
    if (unprotect(longer, entropy).has_value()) accepted.push_back("one byte added");
    EXPECT_THAT(accepted, IsEmpty());

    // The untouched data still opens, so the refusals above did not come from a lost or changed
    // key.
    auto opened = unprotect(*sealed, entropy);
    ASSERT_TRUE(opened.has_value()) << opened.error().report();
    EXPECT_EQ(*opened, pattern(64));
}

TEST_F(KeyFileTest, EachCallUsesAFreshNonce) {
    const Bytes data = pattern(100);
    // Sets drop duplicates, so a size of 8 after 8 rounds means that no two entries were equal.
    // Input, entropy and key stay the same, which leaves the nonce as the source of the
    // difference.
    std::set<Bytes> outputs;
    std::set<Bytes> nonces;
    for (int i = 0; i < 8; ++i) {
        auto sealed = protect(data, {});
        ASSERT_TRUE(sealed.has_value()) << sealed.error().report();
        outputs.insert(*sealed);
        // Cuts out bytes 4 to 27, the nonce field that follows the header.
        nonces.insert(Bytes(sealed->begin() + kHeaderSize, sealed->begin() + kHeaderSize + kNonceSize));
        auto opened = unprotect(*sealed, {});
        ASSERT_TRUE(opened.has_value()) << opened.error().report();
        EXPECT_EQ(*opened, data);
    }
    EXPECT_EQ(outputs.size(), 8u);
    EXPECT_EQ(nonces.size(), 8u);
}

// A span past the DWORD range, over address space that may not be touched: a
// read before the size check would crash.
class Reserved {
public:
    explicit Reserved(std::size_t size, int protection) : size_(size) {
        // MAP_NORESERVE keeps the mapping from claiming swap space for its 4 GiB. With PROT_NONE a
        // read of any page faults; with PROT_READ untouched pages read as zero.
        void* at = ::mmap(nullptr, size, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // mmap reports failure as MAP_FAILED, not as null. Turning it into null gives ok() and the
        // destructor one simple test.
        data_ = at == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(at);
    }
    ~Reserved() {
        if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    // A copy would unmap the same range twice.
    Reserved(const Reserved&) = delete;
    Reserved& operator=(const Reserved&) = delete;
    // The span owns nothing, so the Reserved object has to outlive its use.
    std::span<const std::uint8_t> span() const { return {data_, size_}; }
    bool ok() const { return data_ != nullptr; }

private:
    std::size_t size_;
    const std::uint8_t* data_ = nullptr;
};

TEST_F(KeyFileTest, OversizedInputOrEntropyIsRefusedFirst) {
    // The largest 32-bit value, 4294967295. One byte more is exactly 4 GiB, the smallest size that
    // has to be refused.
    constexpr std::size_t kDwordMax = 0xFFFF'FFFF;
    Reserved huge(kDwordMax + 1, PROT_NONE);
    ASSERT_TRUE(huge.ok());
    const Bytes small = pattern(10);
    struct Case {
        const char* name;
        std::span<const std::uint8_t> input, entropy;
    };
    // The middle case pins the order of the checks: entropy is measured before empty input returns
    // early, or this call would succeed with an empty result.
    const Case cases[] = {
        {"input", huge.span(), {}},
        {"entropy with empty input", {}, huge.span()},
        {"entropy", small, huge.span()},
    };
    for (const auto& c : cases) {
        for (auto direction : {Direction::protect, Direction::unprotect}) {
            SCOPED_TRACE(std::string(c.name) + (direction == Direction::protect ? ", protect" : ", unprotect"));
            auto out = transform(c.input, c.entropy, direction);
            ASSERT_FALSE(out.has_value());
            EXPECT_EQ(out.error().kind(), ErrorKind::InvalidInput);
            EXPECT_EQ(out.error().message(), "DPAPI input exceeds DWORD size");
        }
    }
    // Exactly the DWORD maximum is allowed through (and fails later, on its header).
    Reserved zeros(kDwordMax, PROT_READ);
    ASSERT_TRUE(zeros.ok());
    // The zero pages give a header of four zero bytes, so the call fails as invalid data and not
    // as oversized input. That difference in the error shows the limit itself is inclusive.
    expect_invalid(unprotect(zeros.span(), {}));
    EXPECT_FALSE(fs::exists(config()));
}

TEST_F(KeyFileTest, NoKeyMeansNothingCanBeUnprotected) {
    // Shaped like real sealed data, with a header of V, D, P, 1 and 44 + 8 = 52 bytes in total, so
    // it is not turned away merely for its form.
    Bytes foreign(kOverhead + 8, 0);
    foreign[0] = 'V';
    foreign[1] = 'D';
    foreign[2] = 'P';
    foreign[3] = 1;
    expect_invalid(unprotect(foreign, {}));
    // A key made at this point could not open anything sealed earlier, so unprotect must report
    // the failure without creating one.
    EXPECT_FALSE(fs::exists(key_file()));

    // Names the store a key would come from or go to, and must stay a pure query.
    auto store = active_key_store();
    ASSERT_TRUE(store.has_value()) << store.error().report();
    EXPECT_EQ(*store, KeyStore::key_file);
    EXPECT_FALSE(fs::exists(key_file())) << "asking for the store made a key";
}

TEST_F(KeyFileTest, UsedWhenNoSessionBusAnswers) {
    // Nothing in this test creates a socket at this path, so connecting to the address fails.
    const std::string dead = "unix:path=" + (home_.path() / "no-bus").string();
    for (const char* address : {"", dead.c_str()}) {
        SCOPED_TRACE(address);
        // Overrides the fixture's unset variable for one pass. The key file stays between passes,
        // so the second one works with the key made by the first.
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
        auto store = active_key_store();
        ASSERT_TRUE(store.has_value()) << store.error().report();
        EXPECT_EQ(*store, KeyStore::key_file);
        auto sealed = protect(bytes("session"), {});
        ASSERT_TRUE(sealed.has_value()) << sealed.error().report();
        EXPECT_TRUE(fs::exists(key_file()));
    }
}

// umask can be read only by setting it, hence the old value is taken from the call that installs
// the new one. The mask belongs to the whole process, threads included.
struct ScopedUmask {
    explicit ScopedUmask(mode_t mask) : old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old); }
    mode_t old;
};

TEST_F(KeyFileTest, KeyFileIsPrivateAndReadOnEveryCall) {
    ScopedUmask open_umask(0);  // the modes must not come from the umask
    const Bytes data = bytes("session");
    auto sealed = protect(data, {});
    ASSERT_TRUE(sealed.has_value()) << sealed.error().report();

    // Type and permission bits are compared together, so a link or another kind of file in this
    // place would fail as well.
    EXPECT_EQ(mode_of(config()), S_IFDIR | 0700);
    EXPECT_EQ(mode_of(folder()), S_IFDIR | 0700);
    EXPECT_EQ(mode_of(key_file()), S_IFREG | 0600);
    // Kept to compare with later reads and to put back after the swap below.
    const Bytes key = read_file(key_file());
    ASSERT_EQ(key.size(), 32u);
    // A leading dot is taken as the mark of a temporary file. The lock file does not have one and
    // may stay.
    for (const auto& name : listing(folder())) EXPECT_NE(name.front(), '.') << "temporary file left: " << name;

    auto store = active_key_store();
    ASSERT_TRUE(store.has_value()) << store.error().report();
    EXPECT_EQ(*store, KeyStore::key_file);

    // Later calls use the same key and do not rewrite it.
    ASSERT_TRUE(protect(data, {}).has_value());
    EXPECT_EQ(read_file(key_file()), key);

    // Another key in the file: the data no longer opens, so nothing is cached.
    write_file(key_file(), random_key(), 0600);
    expect_invalid(unprotect(*sealed, {}));
    // With the first key back the same data opens again, so the refusal was due to the key in the
    // file and not to damage from the failed attempt.
    write_file(key_file(), key, 0600);
    auto opened = unprotect(*sealed, {});
    ASSERT_TRUE(opened.has_value()) << opened.error().report();
    EXPECT_EQ(*opened, data);
}

TEST_F(KeyFileTest, UnusableKeyFileIsRefusedAndLeftAlone) {
    using Make = std::function<void(const fs::path& key, const fs::path& outside)>;
    // make builds whatever is to sit at the key path; its second argument is the case's home
    // folder, outside the key's folder, for link targets. kind is the error protect has to report.
    struct Case {
        const char* name;
        Make make;
        ErrorKind kind;
        bool needs_root;
    };
    // A usable key in itself, so the mode, owner and link cases differ from a working setup in
    // that one respect.
    const Bytes good = random_key();
    // The expected kinds form two groups: wrong mode, wrong owner or a symbolic link is
    // PermissionDenied, while wrong length or wrong file type is InvalidData.
    const Case cases[] = {
        {"group readable", [&](auto& key, auto&) { write_file(key, good, 0640); }, ErrorKind::PermissionDenied, false},
        {"world readable", [&](auto& key, auto&) { write_file(key, good, 0644); }, ErrorKind::PermissionDenied, false},
        {"short", [&](auto& key, auto&) { write_file(key, Bytes(good.begin(), good.end() - 1), 0600); },
         ErrorKind::InvalidData, false},
        {"long",
         [&](auto& key, auto&) {
             Bytes longer = good;
             longer.push_back(1);
             write_file(key, longer, 0600);
         },
         ErrorKind::InvalidData, false},
        {"empty", [&](auto& key, auto&) { write_file(key, {}, 0600); }, ErrorKind::InvalidData, false},
        {"symbolic link to a good key",
         [&](auto& key, auto& outside) {
             // The target has the right size and mode 0600, so it is the link that causes the
             // refusal, not what it leads to.
             write_file(outside / "real.key", good, 0600);
             fs::create_symlink(outside / "real.key", key);
         },
         ErrorKind::PermissionDenied, false},
        {"dangling symbolic link", [&](auto& key, auto& outside) { fs::create_symlink(outside / "none", key); },
         ErrorKind::PermissionDenied, false},
        {"folder", [&](auto& key, auto&) { fs::create_directory(key); }, ErrorKind::InvalidData, false},
        {"fifo", [&](auto& key, auto&) { ::mkfifo(key.c_str(), 0600); }, ErrorKind::InvalidData, false},
        {"owned by another user",
         [&](auto& key, auto&) {
             write_file(key, good, 0600);
             // Handing a file to another user takes root, which is why this case sets needs_root
             // and is passed over otherwise.
             ASSERT_EQ(::chown(key.c_str(), 65534, 65534), 0);
         },
         ErrorKind::PermissionDenied, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) continue;
        // Each case gets a home of its own, which also replaces the fixture's config path until
        // the end of the pass, so nothing left by one case reaches the next.
        testing::TempDir home;
        ScopedEnv config_env("XDG_CONFIG_HOME", (home.path() / "config").c_str());
        const fs::path dir = home.path() / "config" / "vantor";
        const fs::path key = dir / "data-protection.key";
        // The folder is created with the mode the code itself would give it, leaving the key file
        // as the only thing to object to.
        fs::create_directories(dir);
        ::chmod(dir.c_str(), 0700);
        c.make(key, home.path());

        // Snapshot of names, mode, content and link target, to compare with after the calls.
        const auto names_before = listing(dir);
        const mode_t mode_before = mode_of(key);
        // symlink_status does not follow links, so content is read only from a regular file at the
        // path itself. Reading the fifo would hang the test.
        const Bytes content_before = fs::is_regular_file(fs::symlink_status(key)) ? read_file(key) : Bytes{};
        const fs::path link_before = fs::is_symlink(key) ? fs::read_symlink(key) : fs::path{};

        auto sealed = protect(bytes("session"), {});
        ASSERT_FALSE(sealed.has_value());
        EXPECT_EQ(sealed.error().kind(), c.kind) << sealed.error().report();
        // Well-formed but foreign data, so that unprotect has a reason to go and look for the key.
        Bytes foreign(kOverhead + 8, 0);
        foreign[0] = 'V', foreign[1] = 'D', foreign[2] = 'P', foreign[3] = 1;
        EXPECT_FALSE(unprotect(foreign, {}).has_value());
        // An unusable key file still decides the store: the query succeeds and does not switch
        // elsewhere.
        auto store = active_key_store();
        ASSERT_TRUE(store.has_value()) << store.error().report();
        EXPECT_EQ(*store, KeyStore::key_file);

        // The sets must be equal, so a leftover temporary or lock file would fail here just as a
        // deleted key would.
        EXPECT_EQ(listing(dir), names_before);
        EXPECT_EQ(mode_of(key), mode_before);
        if (fs::is_regular_file(fs::symlink_status(key))) {
            EXPECT_EQ(read_file(key), content_before);
        }
        if (fs::is_symlink(key)) {
            EXPECT_EQ(fs::read_symlink(key), link_before);
        }
        // Exists in the link case alone; checks that nothing was written through the link.
        if (fs::exists(home.path() / "real.key")) {
            EXPECT_EQ(read_file(home.path() / "real.key"), good);
        }
    }
}

TEST_F(KeyFileTest, ConcurrentFirstCallsAgreeOnOneKey) {
    constexpr int kThreads = 8;
    // Prefilled with failures, so a slot that a thread did not fill is reported as an error. Each
    // thread writes its own element and the vector is not resized, so no lock is needed.
    std::vector<IoResult<Bytes>> sealed(kThreads, fail(ErrorKind::Other));
    // Holds the threads back until the eighth arrives, which makes them meet at the moment when no
    // key exists yet.
    std::latch start(kThreads);
    {
        // jthread joins in its destructor, so the end of this block guarantees that the results
        // are complete before they are read.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // i is captured by value because the loop changes it while the threads run.
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                sealed[i] = protect(pattern(50, static_cast<std::uint8_t>(i)), bytes("shared"));
            });
        }
    }
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(sealed[i].has_value()) << sealed[i].error().report();
        // Read back with the key that ended up on disk. Had two threads sealed with different
        // keys, the data of the one that lost would not open.
        auto opened = unprotect(*sealed[i], bytes("shared"));
        ASSERT_TRUE(opened.has_value()) << opened.error().report();
        EXPECT_EQ(*opened, pattern(50, static_cast<std::uint8_t>(i)));
    }
    // An exact comparison: one key, the lock file, and no temporary files from the threads that
    // came second.
    EXPECT_EQ(listing(folder()), (std::set<std::string>{"data-protection.key", "data-protection.lock"}));
}

// ---- Secret Service -------------------------------------------------------
//
// These run only under with-keyring.sh, which gives the process a private
// session bus and keyring (and sets VANTOR_TEST_PRIVATE_BUS); elsewhere they
// skip, so a developer's own keyring is never written. Locking a keyring
// cannot be undone here without a prompt, so each SecretServiceLocked* suite
// is run on a fresh keyring of its own.

// Where the key is expected: our schema, one attribute.
const SecretSchema* key_schema() {
    // Static, so the pointer handed out stays valid for the whole run. The zeroed attributes after
    // the first one mark the end of the list.
    static const SecretSchema schema = [] {
        SecretSchema value{};
        value.name = "org.vantor.DataProtection";
        value.flags = SECRET_SCHEMA_NONE;
        value.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return value;
    }();
    return &schema;
}

// Asks the bus daemon whether somebody holds the name, which does not start the service. Failure
// to connect or to get a reply counts as not owned.
bool secrets_name_owned() {
    // Without an address GLib may look for a session bus by other means and reach one that the
    // tests are not meant to use.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return false;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned != FALSE;
}

// The presence of the variable is what counts, not its value.
bool private_bus() { return std::getenv("VANTOR_TEST_PRIVATE_BUS") != nullptr; }

// One keyring item as the tests see it. key stays empty when the secret could not be loaded, as
// for a locked item.
struct StoredKey {
    std::string path;
    bool locked;
    Bytes key;
};

class SecretServiceTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs,
    // hence its check for null.
    void SetUp() override {
        if (!private_bus() || !secrets_name_owned()) {
            GTEST_SKIP() << "needs the private keyring of with-keyring.sh";
        }
        service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
        ASSERT_NE(service_, nullptr);
        // Tests of one run share the keyring, so keys left by an earlier test are removed, and the
        // search then confirms that it worked.
        clear_keys();
        ASSERT_THAT(stored_keys(), IsEmpty());
    }
    void TearDown() override {
        if (service_ != nullptr) g_object_unref(service_);
    }

    std::vector<StoredKey> stored_keys() {
        GHashTable* attributes = secret_attributes_build(key_schema(), "purpose", "master-key", nullptr);
        // SECRET_SEARCH_ALL returns more than the first match, so a second key would be noticed.
        // The unlock flag is left out on purpose: locked items are then listed as locked, without
        // a prompt.
        GList* items = secret_service_search_sync(
            service_, key_schema(), attributes,
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, nullptr);
        g_hash_table_unref(attributes);
        std::vector<StoredKey> found;
        for (GList* at = items; at != nullptr; at = at->next) {
            auto* item = SECRET_ITEM(at->data);
            StoredKey stored{
                g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)), secret_item_get_locked(item) != FALSE, {}};
            if (SecretValue* value = secret_item_get_secret(item)) {
                gsize size = 0;
                const gchar* data = secret_value_get(value, &size);
                // The key is stored as base64 text. The copy into a string adds the terminating
                // NUL that g_base64_decode relies on.
                std::string text(data, size);
                gsize decoded_size = 0;
                guchar* decoded = g_base64_decode(text.c_str(), &decoded_size);
                stored.key.assign(decoded, decoded + decoded_size);
                g_free(decoded);
                secret_value_unref(value);
            }
            found.push_back(std::move(stored));
        }
        // Frees the list and drops its references to the items; path and key were copied out
        // before.
        g_list_free_full(items, g_object_unref);
        return found;
    }

    void store_key(const Bytes& key) {
        gchar* text = g_base64_encode(key.data(), key.size());
        // Length -1 means the text ends at its NUL. The value keeps its own copy, so the text can
        // be freed right away.
        SecretValue* value = secret_value_new(text, -1, "text/plain");
        g_free(text);
        GHashTable* attributes = secret_attributes_build(key_schema(), "purpose", "master-key", nullptr);
        GError* error = nullptr;
        secret_service_store_sync(service_, key_schema(), attributes, SECRET_COLLECTION_DEFAULT, "test key", value,
                                  nullptr, &error);
        g_hash_table_unref(attributes);
        secret_value_unref(value);
        ASSERT_EQ(error, nullptr) << error->message;
    }

    void clear_keys() {
        GHashTable* attributes = secret_attributes_build(key_schema(), "purpose", "master-key", nullptr);
        secret_service_clear_sync(service_, key_schema(), attributes, nullptr, nullptr);
        g_hash_table_unref(attributes);
    }

    // Empty when there is no default collection, which the caller has to check before using it as
    // a prefix.
    std::string default_collection_path() {
        SecretCollection* collection = secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, nullptr, nullptr);
        if (collection == nullptr) return {};
        std::string path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
        g_object_unref(collection);
        return path;
    }

    void lock_default_collection() {
        SecretCollection* collection = secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, nullptr, nullptr);
        ASSERT_NE(collection, nullptr);
        // A list of one element on the stack, without neighbours, so there is no list to free
        // afterwards.
        GList objects{collection, nullptr, nullptr};
        GError* error = nullptr;
        secret_service_lock_sync(service_, &objects, nullptr, nullptr, &error);
        g_object_unref(collection);
        ASSERT_EQ(error, nullptr) << error->message;
    }

    KeyStore store() {
        auto active = active_key_store();
        EXPECT_TRUE(active.has_value()) << active.error().report();
        // The fallback merely lets the test go on; the failed expectation has already been
        // recorded.
        return active.value_or(KeyStore::key_file);
    }

    // A key file made with no bus in sight, as a run before the keyring existed would.
    IoResult<Bytes> protect_without_bus(const Bytes& data) {
        // The variable is back when the function returns, so later calls see the bus again. SetUp
        // has already connected this process to it, so the tests depend on the address being
        // looked at anew for the call.
        ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        return protect(data, {});
    }

    fs::path key_file() const { return home_.path() / "config" / "vantor" / "data-protection.key"; }

    ::SecretService* service_ = nullptr;
    // Declared before config_env_, which needs its path.
    testing::TempDir home_;
    ScopedEnv config_env_{"XDG_CONFIG_HOME", (home_.path() / "config").c_str()};
};

using SecretService = SecretServiceTest;

TEST_F(SecretService, NewKeyGoesToTheDefaultKeyring) {
    // No key exists yet; the answer names the place where a new one would go.
    EXPECT_EQ(store(), KeyStore::secret_service);

    const Bytes data = pattern(300);
    auto sealed = protect(data, bytes("entropy"));
    ASSERT_TRUE(sealed.has_value()) << sealed.error().report();
    auto opened = unprotect(*sealed, bytes("entropy"));
    ASSERT_TRUE(opened.has_value()) << opened.error().report();
    EXPECT_EQ(*opened, data);
    expect_invalid(unprotect(*sealed, bytes("other")));

    auto keys = stored_keys();
    ASSERT_EQ(keys.size(), 1u);
    const std::string collection = default_collection_path();
    ASSERT_FALSE(collection.empty());
    // rfind with position 0 is a test for a prefix. The added slash keeps a collection named "a"
    // from matching an item in "ab".
    EXPECT_EQ(keys[0].path.rfind(collection + "/", 0), 0u) << keys[0].path << " not in " << collection;
    EXPECT_FALSE(keys[0].locked);
    EXPECT_EQ(keys[0].key.size(), 32u);
    // symlink_status makes even a dangling link count as present, so this shows that nothing of
    // any kind was put there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(key_file())));

    // Later calls reuse it.
    ASSERT_TRUE(protect(data, {}).has_value());
    auto again = stored_keys();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].key, keys[0].key);
    EXPECT_EQ(store(), KeyStore::secret_service);
    EXPECT_FALSE(fs::exists(fs::symlink_status(key_file())));
}

TEST_F(SecretService, KeyringKeyIsReadOnEveryCall) {
    const Bytes data = bytes("session");
    auto sealed = protect(data, {});
    ASSERT_TRUE(sealed.has_value()) << sealed.error().report();
    // A copy of the original key, needed to put it back after the swap.
    auto keys = stored_keys();
    ASSERT_EQ(keys.size(), 1u);

    clear_keys();
    // A valid key, but another one: if the first were remembered from the protect call, the data
    // would still open.
    store_key(random_key());
    expect_invalid(unprotect(*sealed, {}));

    clear_keys();
    store_key(keys[0].key);
    auto opened = unprotect(*sealed, {});
    ASSERT_TRUE(opened.has_value()) << opened.error().report();
    EXPECT_EQ(*opened, data);

    // With the key gone, unprotecting fails and makes no new key anywhere.
    clear_keys();
    expect_invalid(unprotect(*sealed, {}));
    EXPECT_THAT(stored_keys(), IsEmpty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(key_file())));
}

TEST_F(SecretService, KeyFileStaysInUseWhileKeyringHasNoKey) {
    const Bytes data = bytes("sealed before the keyring");
    auto sealed = protect_without_bus(data);
    ASSERT_TRUE(sealed.has_value()) << sealed.error().report();
    ASSERT_TRUE(fs::exists(key_file()));
    const Bytes file_key = read_file(key_file());

    // The keyring is reachable, yet the existing file decides. A new keyring key would take
    // precedence over it and make data sealed earlier unreadable.
    EXPECT_EQ(store(), KeyStore::key_file);
    auto opened = unprotect(*sealed, {});
    ASSERT_TRUE(opened.has_value()) << opened.error().report();
    EXPECT_EQ(*opened, data);
    ASSERT_TRUE(protect(data, {}).has_value());
    // Protecting more data neither copies the key to the keyring nor makes another one there.
    EXPECT_THAT(stored_keys(), IsEmpty());
    EXPECT_EQ(read_file(key_file()), file_key);
}

TEST_F(SecretService, KeyringKeyWinsOverKeyFile) {
    auto from_file = protect_without_bus(bytes("file"));
    ASSERT_TRUE(from_file.has_value()) << from_file.error().report();
    const Bytes file_key = read_file(key_file());
    store_key(random_key());

    EXPECT_EQ(store(), KeyStore::secret_service);
    // The keyring key is the one tried; there is no second attempt with the key from the file,
    // although that would have opened the data.
    expect_invalid(unprotect(*from_file, {}));
    auto sealed = protect(bytes("keyring"), {});
    ASSERT_TRUE(sealed.has_value()) << sealed.error().report();
    auto opened = unprotect(*sealed, {});
    ASSERT_TRUE(opened.has_value()) << opened.error().report();
    EXPECT_EQ(*opened, bytes("keyring"));
    // The file that lost out is neither changed nor removed.
    EXPECT_EQ(read_file(key_file()), file_key);
}

using SecretServiceLockedWithKey = SecretServiceTest;

// The key is there but locked away: refused, never prompted for, and not
// replaced by a new key elsewhere.
TEST_F(SecretServiceLockedWithKey, IsRefusedWithoutANewKey) {
    // Sealing first puts a key into the keyring, so that there is one to lock away.
    auto sealed = protect(bytes("session"), {});
    ASSERT_TRUE(sealed.has_value()) << sealed.error().report();
    lock_default_collection();

    // The locked key still settles the store. Falling back to a new file key would produce data
    // that stops opening once the keyring is unlocked, since its key wins.
    EXPECT_EQ(store(), KeyStore::secret_service);
    for (auto direction : {Direction::protect, Direction::unprotect}) {
        auto out = transform(*sealed, {}, direction);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error().kind(), ErrorKind::PermissionDenied) << out.error().report();
    }
    // Locked items still turn up in the search, so this also rules out a second key.
    auto keys = stored_keys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(keys[0].locked);
    EXPECT_FALSE(fs::exists(fs::symlink_status(key_file())));
}

using SecretServiceLockedNoKey = SecretServiceTest;

// Storing into a locked keyring would prompt, so the first key goes to a file.
TEST_F(SecretServiceLockedNoKey, FirstKeyGoesToAFile) {
    // Locked before any key has been made, unlike in the suite above.
    lock_default_collection();
    EXPECT_EQ(store(), KeyStore::key_file);

    auto sealed = protect(bytes("session"), {});
    ASSERT_TRUE(sealed.has_value()) << sealed.error().report();
    EXPECT_EQ(mode_of(key_file()), S_IFREG | 0600);
    auto opened = unprotect(*sealed, {});
    ASSERT_TRUE(opened.has_value()) << opened.error().report();
    EXPECT_EQ(*opened, bytes("session"));
    EXPECT_EQ(store(), KeyStore::key_file);
    // The search lists locked items too, so an empty result means that no key was stored.
    EXPECT_THAT(stored_keys(), IsEmpty());
}

// A session bus on which nobody owns the Secret Service name, though one is
// installed and could be started on demand: the key file is used, and
// nothing gets started.
TEST(SecretServiceAbsent, KeyFileIsUsedAndNothingIsStarted) {
    // Needs the opposite of the fixture's condition, a private bus without an owner for the name,
    // so this is a plain TEST with its own home folder.
    if (!private_bus() || secrets_name_owned()) GTEST_SKIP() << "needs with-keyring.sh --no-keyring";
    testing::TempDir home;
    ScopedEnv config_env("XDG_CONFIG_HOME", (home.path() / "config").c_str());

    auto store = active_key_store();
    ASSERT_TRUE(store.has_value()) << store.error().report();
    EXPECT_EQ(*store, KeyStore::key_file);
    auto sealed = protect(bytes("session"), {});
    ASSERT_TRUE(sealed.has_value()) << sealed.error().report();
    EXPECT_TRUE(fs::exists(home.path() / "config" / "vantor" / "data-protection.key"));
    auto opened = unprotect(*sealed, {});
    ASSERT_TRUE(opened.has_value()) << opened.error().report();
    EXPECT_EQ(*opened, bytes("session"));
    // Asked again at the end because a call to the service name during the steps above could have
    // started it on demand.
    EXPECT_FALSE(secrets_name_owned()) << "a Secret Service was started";
}

}  // namespace
}  // namespace vantor::platform::dpapi
