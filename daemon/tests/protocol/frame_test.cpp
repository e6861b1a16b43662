/*
 * Checks the framing of messages and the table of commands behind it. A frame length is four
 * big-endian bytes, and a length is accepted only from 1 up to the cap it is checked against.
 * Which cap applies to a command comes from its kind, and kinds convert to and from their wire
 * names.
 */
#include "protocol/frame.h"
#include "protocol/command_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vantor::protocol {
namespace {

TEST(FrameLength, BigEndianBothWays) {
    EXPECT_EQ(encode_frame_length(0x01020304), (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    // The bytes 00 70 10 00 make 0x00701000, which is 7344128, the read cap for requests.
    EXPECT_EQ(decode_frame_length({0x00, 0x70, 0x10, 0x00}), kRequestReadCap);
    // The largest 32-bit value must survive both ways, with no sign or width lost.
    EXPECT_EQ(decode_frame_length(encode_frame_length(0xFFFFFFFF)), 0xFFFFFFFFu);
}

TEST(FrameLength, CapsAreInclusive) {
    struct Case {
        std::uint32_t length;
        std::uint32_t cap;
        bool ok;
    };
    // Each cap is tried at its exact value and one above it: 6291456 passes for responses and
    // 6291457 does not. Zero is refused, so an empty frame is an error.
    for (auto c : {Case{0, kResponseCap, false}, Case{1, kResponseCap, true}, Case{6'291'456, kResponseCap, true},
                   Case{6'291'457, kResponseCap, false}, Case{7'344'128, kRequestReadCap, true},
                   Case{7'344'129, kRequestReadCap, false}, Case{0xFFFFFFFF, kRequestReadCap, false}}) {
        auto result = check_frame_length(c.length, c.cap);
        EXPECT_EQ(result.has_value(), c.ok) << c.length;
        if (!c.ok) {
            EXPECT_EQ(result.error().kind(), platform::ErrorKind::InvalidData);
            EXPECT_EQ(result.error().message(), "invalid desktop frame size");
        }
    }
}

TEST(CommandSizeLimit, EveryCommandHasItsLimit) {
    // Only commands whose limit differs from 4096 are listed; a new command with another limit
    // must be added here.
    const std::map<std::string, std::uint32_t> larger{
        {"auth_password", 8192}, {"auth_sign_up", 8192},    {"auth_reset_password", 8192},
        {"idea", 32768},         {"idea_board", 32768},     {"store_events", 32768},
        {"assistant", 32768},    {"assistant_turn", 32768}, {"social", 32768},
    };
    // Casting every index to a kind relies on the enumerators running from 0 to kCommandCount - 1
    // without gaps.
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        auto kind = static_cast<CommandKind>(i);
        std::string name(command_name(kind));
        auto it = larger.find(name);
        EXPECT_EQ(command_size_limit(kind), it == larger.end() ? 4096u : it->second) << name;
    }
    // The flag raises the limit of idea_board to the full read cap but leaves install at 4096, so
    // it does not lift limits in general.
    EXPECT_EQ(command_size_limit(CommandKind::idea_board, true), kRequestReadCap);
    EXPECT_EQ(command_size_limit(CommandKind::install, true), 4096u);
}

TEST(CommandKind, NamesRoundTripInDeclarationOrder) {
    EXPECT_EQ(command_name(CommandKind::mod), "mod");
    EXPECT_EQ(command_name(CommandKind::game_checkout), "game_checkout");
    // Fixed positions catch a command inserted or moved before them, which the round trip below
    // would not notice.
    EXPECT_EQ(command_index(CommandKind::catalog), 27u);
    EXPECT_EQ(command_index(CommandKind::remix), 34u);
    EXPECT_EQ(command_index(CommandKind::assistant_turn), 49u);
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        auto kind = static_cast<CommandKind>(i);
        EXPECT_EQ(command_kind_from_name(command_name(kind)), kind);
    }
    // Names match by exact case, and an unknown or empty name gives no kind.
    EXPECT_EQ(command_kind_from_name("Status"), std::nullopt);
    EXPECT_EQ(command_kind_from_name(""), std::nullopt);
}

}  // namespace
}  // namespace vantor::protocol
