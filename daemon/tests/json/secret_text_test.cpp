/*
 * Checks that SecretText overwrites its characters before it gives up or reuses their memory, and
 * that it cannot be copied or printed by accident. The wiping tests open a Watching scope around
 * an operation, then look at g_watch and at the object's own bytes. They use a short and a long
 * secret, because std::string keeps the first inside the object and the second on the heap.
 * g_watch is global and has no lock, so watched code must stay on one thread and watches must not
 * overlap.
 */
#include "json/secret_text.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "json/text_reader.h"

// How heap wiping is observed without hooks in the library: this test program
// replaces the global operator new and delete (which the standard allows), so
// every block std::string gives back passes through `check_freed` while its
// memory is still allocated. While a watch is on, each freed block is searched
// for the secret's marker bytes. The small-string area lives inside the
// object, so those cases read the object's own bytes instead.
namespace {

// The results stay here after a watch ends. The block address is just compared with the pointer
// being freed, and the bytes are read through that pointer, so an old address is not followed.
struct Watch {
    bool on = false;
    std::string_view marker;
    int freed = 0;
    int freed_with_marker = 0;
    const void* block = nullptr;  // one block to follow closely
    std::size_t block_len = 0;
    bool block_freed = false;
    bool block_zero = false;
};
// Operator delete takes no context argument, so the state has to be global. Its initial values are
// constants, so a delete that runs before main already finds the watch off.
Watch g_watch;

// Must run before std::free, while the bytes may still be read, and must not use operator delete
// itself, or it would call itself. The usable size can exceed the size asked for, so the slack at
// the end is searched too.
void check_freed(void* p) noexcept {
    if (!g_watch.on || p == nullptr) return;
    const auto* bytes = static_cast<const char*>(p);
    ++g_watch.freed;
    if (std::string_view(bytes, ::malloc_usable_size(p)).find(g_watch.marker) != std::string_view::npos)
        ++g_watch.freed_with_marker;
    if (p == g_watch.block) {
        g_watch.block_freed = true;
        g_watch.block_zero = true;
        for (std::size_t i = 0; i < g_watch.block_len; ++i) g_watch.block_zero &= bytes[i] == 0;
    }
}

}  // namespace

// malloc(0) may return null, which would look like a failure here, so a request for zero bytes
// asks for one.
void* operator new(std::size_t n) {
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    check_freed(p);
    std::free(p);
}
// The compiler may choose this form when it knows the size. Without the same check, such blocks
// would go unseen.
void operator delete(void* p, std::size_t) noexcept {
    check_freed(p);
    std::free(p);
}

namespace vantor::json {
namespace {

// One marker in every secret, so leftovers can be searched for. Searches
// skip its first byte, which emptying a string overwrites with a terminator.
constexpr std::string_view kMarker = "Kx7#qP2!";
constexpr std::string_view kTrace = kMarker.substr(1);
constexpr std::string_view kShort = "Kx7#qP2!pin";                                    // in the object
constexpr std::string_view kLong = "Kx7#qP2!-a-token-long-enough-for-the-heap-0123";  // on the heap

// Starting a watch replaces the whole record, so earlier results are lost. Ending it just turns
// the switch off: the counts stay readable, and blocks the test framework frees afterwards do not
// add to them.
struct Watching {
    explicit Watching(const void* block = nullptr, std::size_t len = 0) {
        g_watch = Watch{.on = true, .marker = kTrace, .block = block, .block_len = len};
    }
    ~Watching() { g_watch.on = false; }
};

template <typename T>
std::string_view bytes_of(const T& object) {
    // Covers the object itself, not a heap block it points to; those are searched in check_freed.
    return {reinterpret_cast<const char*>(&object), sizeof object};
}

bool inside(const void* p, std::string_view area) {
    auto* c = static_cast<const char*>(p);
    return c >= area.data() && c < area.data() + area.size();
}

// The bytes from `p` up to the end of the object that holds them.
std::string_view rest_of(std::string_view area, const char* p) {
    return area.substr(static_cast<std::size_t>(p - area.data()));
}

bool all_zero(std::string_view bytes) { return bytes.find_first_not_of('\0') == std::string_view::npos; }

template <typename Stream, typename T>
concept Streamable = requires(Stream& os, const T& value) {
    os << value;
};

TEST(SecretText, CannotLeakThroughConversionsCopiesOrStreams) {
    static_assert(!std::is_copy_constructible_v<SecretText>);
    static_assert(!std::is_copy_assignable_v<SecretText>);
    static_assert(std::is_nothrow_move_constructible_v<SecretText>);
    static_assert(std::is_nothrow_move_assignable_v<SecretText>);
    static_assert(!std::is_convertible_v<SecretText, std::string>);
    static_assert(!std::is_convertible_v<const SecretText&, std::string_view>);
    static_assert(!std::is_constructible_v<std::string, const SecretText&>);
    static_assert(!std::is_convertible_v<std::string_view, SecretText>);
    static_assert(Streamable<std::ostream, std::string_view>);  // the check can say yes
    static_assert(!Streamable<std::ostream, SecretText>);
    static_assert(!Streamable<std::wostream, SecretText>);
}

TEST(SecretText, DestructionWipesTheBuffer) {
    for (std::string_view secret : {kShort, kLong}) {
        // The object sits in a raw buffer owned by the test, so its bytes can still be looked at
        // once the destructor has run. For the same reason the destructor is called by hand,
        // exactly once.
        alignas(SecretText) unsigned char storage[sizeof(SecretText)];
        std::string_view area(reinterpret_cast<const char*>(storage), sizeof storage);
        auto* s = new (storage) SecretText(secret);
        const char* data = s->view().data();
        bool small = inside(data, area);
        EXPECT_EQ(small, secret == kShort) << "the table must cover both storage kinds";
        {
            Watching w(data, secret.size() + 1);
            s->~SecretText();
        }
        EXPECT_EQ(area.find(kTrace), std::string_view::npos) << secret;
        if (small) {
            EXPECT_TRUE(all_zero(rest_of(area, data).substr(0, secret.size() + 1))) << secret;
        } else {
            EXPECT_TRUE(g_watch.block_freed) << secret;
            EXPECT_TRUE(g_watch.block_zero) << secret;
        }
        EXPECT_EQ(g_watch.freed_with_marker, 0) << secret;
    }
}

TEST(SecretText, ClearAndAssignmentWipeTheOldValue) {
    for (std::string_view secret : {kShort, kLong}) {
        SecretText cleared(secret);
        const char* data = cleared.view().data();
        {
            Watching w(data, secret.size() + 1);
            cleared.clear();
        }
        EXPECT_TRUE(cleared.empty());
        EXPECT_EQ(bytes_of(cleared).find(kTrace), std::string_view::npos);
        EXPECT_EQ(g_watch.freed_with_marker, 0) << secret;
        if (secret == kLong) {
            EXPECT_TRUE(g_watch.block_freed && g_watch.block_zero);
        } else {
            EXPECT_TRUE(all_zero(rest_of(bytes_of(cleared), data).substr(0, secret.size() + 1)));
        }

        SecretText assigned(secret);
        data = assigned.view().data();
        {
            Watching w(data, secret.size() + 1);
            assigned = SecretText("xy");
        }
        EXPECT_EQ(assigned.view(), "xy");
        EXPECT_EQ(bytes_of(assigned).find(kTrace), std::string_view::npos);
        EXPECT_EQ(g_watch.freed_with_marker, 0) << secret;
        // For kShort the old value took 12 bytes with its terminator. The new text covers two of
        // them, so the second check starts at 2 and spans 11 - 1 = 10 bytes.
        if (secret == kLong) {
            EXPECT_TRUE(g_watch.block_freed && g_watch.block_zero);
        } else {
            // "xy" now sits where the old value began; the rest must be zeros.
            EXPECT_TRUE(all_zero(rest_of(bytes_of(assigned), data).substr(2, secret.size() - 1)));
        }
    }
}

// Bytes past size() are wiped as well: a value cut short through the writing
// buffer leaves the rest of the old bytes in the block.
TEST(SecretText, WipesPastTheSize) {
    for (std::string_view secret : {kShort, kLong}) {
        for (int path = 0; path < 3; ++path) {
            alignas(SecretText) unsigned char storage[sizeof(SecretText)];
            std::string_view area(reinterpret_cast<const char*>(storage), sizeof storage);
            auto* s = new (storage) SecretText;
            std::string& buffer = s->buffer_for_writing(secret.size());
            buffer.assign(secret);
            // Clearing a std::string sets the size to 0 and puts a terminator over the first byte;
            // the other characters stay. A wipe that went by size() would miss them.
            buffer.clear();
            {
                Watching w;
                if (path == 0) s->~SecretText();
                if (path == 1) s->clear();
                if (path == 2) *s = SecretText("z");
            }
            EXPECT_EQ(g_watch.freed_with_marker, 0) << secret << " path " << path;
            EXPECT_EQ(area.find(kTrace), std::string_view::npos) << secret << " path " << path;
            // Path 0 has already run the destructor, and a second call would be undefined
            // behaviour.
            if (path != 0) s->~SecretText();
        }
    }
}

TEST(SecretText, MoveLeavesNothingBehindInTheSource) {
    for (std::string_view secret : {kShort, kLong}) {
        SecretText source(secret);
        {
            // Declared first in the scope, so it is destroyed last: blocks freed by the
            // destructors of target and moved are searched as well.
            Watching w;
            SecretText moved(std::move(source));
            EXPECT_EQ(moved.view(), secret);
            // Move assignment over a value of the other storage kind.
            SecretText target(secret == kShort ? std::string_view("Kx7#qP2!-old-long-value-on-the-heap") : "Kx7#qP2!");
            target = std::move(moved);
            EXPECT_EQ(target.view(), secret);
            EXPECT_TRUE(moved.empty());
            EXPECT_EQ(bytes_of(moved).find(kTrace), std::string_view::npos);
            SecretText& alias = target;
            // Here alias is target itself. An assignment that wiped its old value before taking
            // the new one would lose the secret.
            target = std::move(alias);
            EXPECT_EQ(target.view(), secret) << "a self-move keeps the value";
        }
        EXPECT_TRUE(source.empty());
        EXPECT_EQ(bytes_of(source).find(kTrace), std::string_view::npos) << secret;
        EXPECT_EQ(g_watch.freed_with_marker, 0) << secret;
    }
}

TEST(SecretText, EqualityComparesEveryByte) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps the full length of a literal with a zero in it; read as a C string it
    // would end after the first letter.
    for (auto c : {
             Case{"", "", true},
             Case{"hunter2", "hunter2", true},
             Case{kLong, kLong, true},
             Case{"a\0b"sv, "a\0b"sv, true},
             Case{"a\0b"sv, "a\0c"sv, false},  // bytes after a zero count
             Case{"hunter2", "hunter3", false},
             Case{"hunter2", "Hunter2", false},
             Case{"hunter2", "hunter", false},
             Case{"", "x", false},
             Case{kLong, kShort, false},
         }) {
        SecretText a(c.a), b(c.b);
        EXPECT_EQ(a == b, c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(b == a, c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(a != b, !c.equal);
    }
    SecretText original(kLong);
    SecretText copy = original.clone();
    EXPECT_TRUE(copy == original);
    // Different addresses show that the clone has a buffer of its own, so clearing the original
    // below must leave it intact.
    EXPECT_NE(copy.view().data(), original.view().data());
    original.clear();
    EXPECT_EQ(copy.view(), kLong);
}

TEST(SecretText, BufferForWritingHoldsTheWholeValueWithoutMoving) {
    // 15 and 16 lie on either side of the in-object capacity of libstdc++'s std::string. Size 0
    // skips the fill loop and still tests the wipe of the old value.
    for (std::size_t size : {0u, 1u, 15u, 16u, 100u, 4096u}) {
        SecretText s(kLong);
        const char* old = s.view().data();
        Watching w(old, kLong.size() + 1);
        std::string& buffer = s.buffer_for_writing(size);
        // Read at once, since buffer_for_writing itself must have wiped and freed the old block.
        // The new block may reuse the same address, and a later free would then overwrite these
        // flags.
        bool old_wiped = g_watch.block_freed && g_watch.block_zero;
        bool fits = buffer.capacity() >= size && buffer.empty();
        const char* data = buffer.data();
        bool stayed = true;
        for (std::size_t i = 0; i < size; ++i) {
            buffer.push_back(static_cast<char>('a' + i % 26));
            // A changed address would mean that the string grew and moved, leaving a partial value
            // in the memory it gave up.
            stayed &= buffer.data() == data;
        }
        g_watch.on = false;
        EXPECT_TRUE(old_wiped) << size;
        EXPECT_TRUE(fits) << size;
        EXPECT_TRUE(stayed) << size;
        EXPECT_EQ(s.size(), size);
        EXPECT_EQ(g_watch.freed_with_marker, 0) << size;
    }
}

// The reader's way in: size the buffer, then decode into it; no partial copy
// may be freed along the way.
TEST(SecretText, TextReaderDecodesStraightIntoTheBuffer) {
    struct Case {
        std::string_view json;
        std::string_view decoded;
    };
    for (auto c : {
             Case{R"("Kx7#qP2!pin")", kShort},
             Case{R"("Kx7#qP2!-a-token-long-enough-for-the-heap-0123")", kLong},
             Case{R"("Kx7#qP2!caf\u00e9\n\ud83c\udfae-and-more-to-reach-the-heap")",
                  "Kx7#qP2!caf\xC3\xA9\n\xF0\x9F\x8E\xAE-and-more-to-reach-the-heap"},
         }) {
        SecretText s;
        TextReader reader(c.json);
        bool read = false, stayed = false;
        {
            Watching w;
            // The buffer is sized by the decoded length, not the JSON length. In the third case
            // the escape for é takes six characters and yields two bytes, and the surrogate pair
            // takes twelve and yields four. Too small a size could make the string grow and free a
            // partial copy.
            std::string& buffer = s.buffer_for_writing(c.decoded.size());
            const char* data = buffer.data();
            read = reader.read_string(buffer).has_value();
            stayed = buffer.data() == data;
        }
        EXPECT_TRUE(read) << c.json;
        EXPECT_TRUE(stayed) << c.json;
        EXPECT_EQ(s.view(), c.decoded);
        EXPECT_EQ(g_watch.freed_with_marker, 0) << c.json;
    }
}

}  // namespace
}  // namespace vantor::json
