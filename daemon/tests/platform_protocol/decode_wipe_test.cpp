// A program of its own: every block freed while a body is decoded and its
// message dropped is searched for the marker, so that an answer that fails
// part-way through leaves none of the private bytes already read in memory
// that is released, whether they were read into a field, a nested message,
// a repeated text or a field this build does not know.

#include <gtest/gtest.h>

#include <string>

#include "platform_protocol/bodies.pb.h"
#include "platform_protocol/wire.h"
#include "tests/support/freed_memory.h"

namespace vantor::proto {
namespace {

namespace freed = testing::freed_memory;

constexpr std::string_view kMarker = "private-answer-marker-5e1f0a9c7b3d2e48";
// Searched from its ninth byte: clearing a text, or reading a shorter one
// over it, writes over its start.
constexpr std::string_view kWatched = kMarker.substr(8);

// One length-delimited field.
std::string field(int number, std::string_view bytes) {
    std::string out(1, static_cast<char>(number << 3 | 2));
    if (number >= 16) out = {static_cast<char>((number << 3 | 2) | 0x80), static_cast<char>(number >> 4)};
    out.push_back(static_cast<char>(bytes.size()));
    out += bytes;
    return out;
}

const std::string kNotUtf8 = "a\xff";

TEST(DecodeWipe, AnAnswerThatFailsPartWayLeavesNothingInFreedMemory) {
    const std::string marker(kMarker);
    const auto* page = platform::v1::InventoryPage::descriptor();
    struct Case {
        std::string name;
        const google::protobuf::Descriptor* type;
        std::string body;
    } cases[] = {
        {"a text before a bad one", page, field(2, marker) + field(1, kNotUtf8)},
        {"a text read over by a shorter one", page, field(2, marker) + field(2, "short") + field(1, kNotUtf8)},
        {"a nested message's text", page, field(3, field(1, marker)) + field(4, kNotUtf8)},
        {"a repeated text", platform::v1::RealtimeEventTypes::descriptor(), field(1, marker) + field(1, kNotUtf8)},
        {"a field this build does not know", page, field(99, marker) + field(1, kNotUtf8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageTable& table = table_of(*c.type);
        const auto* prototype = google::protobuf::MessageFactory::generated_factory()->GetPrototype(c.type);
        freed::watch(kWatched);
        {
            std::unique_ptr<google::protobuf::Message> message(prototype->New());
            EXPECT_FALSE(decode_into(as_bytes(c.body), table, *message));
        }
        EXPECT_EQ(freed::stop(), 0);
    }
}

}  // namespace
}  // namespace vantor::proto
