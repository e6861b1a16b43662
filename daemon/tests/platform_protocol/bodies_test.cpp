// The written bodies byte for byte, and protoc --decode_raw as their reader.

#include <gtest/gtest.h>

#include <fstream>

#include "platform_protocol/bodies.h"
#include "platform_protocol/bodies.pb.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

namespace v1 = platform::v1;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Reads the bytes back without any schema, so the expected texts show field numbers and not names.
std::string decode_raw(const Bytes& body) {
    testing::TempDir dir;
    auto file = dir.path() / "body.bin";
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the shell opens the file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    // The ok is printed only if protoc succeeds, so output cut short by an error cannot match an
    // expected text.
    return testing::shell_output("protoc --decode_raw < " + testing::shell_quote(file.string()) + " && echo ok");
}

TEST(Bodies, ClientFrames) {
    v1::RealtimeClientFrame reauth;
    reauth.set_type("reauthenticate");
    reauth.set_capability("abc");
    // A field's key is its number times 8 plus the wire type: 0A is field 1 with a length, here 0E
    // for 14 letters, and 12 is field 2.
    EXPECT_EQ(realtime::encode_client_frame(reauth),
              cat({{0x0A, 0x0E}, bytes("reauthenticate"), {0x12, 0x03}, bytes("abc")}));

    v1::RealtimeClientFrame open;
    open.set_type("authenticate");
    open.set_capability("");
    open.set_cursor("v");
    // Touching the submessage makes it present though empty, which is written as 22 00.
    open.mutable_topics();
    // The capability was set to an empty text, so it is written as 12 00 and not left out.
    EXPECT_EQ(realtime::encode_client_frame(open),
              cat({{0x0A, 0x0C}, bytes("authenticate"), {0x12, 0x00, 0x1A, 0x01, 'v', 0x22, 0x00}}));

    open.mutable_topics()->add_types("join.status");
    open.mutable_topics()->add_types("");
    auto encoded = realtime::encode_client_frame(open);
    // The topics field takes the last 17 bytes: 22 0F, then 15 bytes made of 0A 0B, the 11 letters
    // and 0A 00. An empty text in a list is still an element.
    EXPECT_EQ(Bytes(encoded.end() - 17, encoded.end()),
              cat({{0x22, 0x0F, 0x0A, 0x0B}, bytes("join.status"), {0x0A, 0x00}}));
    EXPECT_EQ(decode_raw(encoded),
              "1: \"authenticate\"\n2: \"\"\n3: \"v\"\n4 {\n  1: \"join.status\"\n  1: \"\"\n}\nok");
}

TEST(Bodies, DefaultsAreLeftOutAndOptionalsKept) {
    EXPECT_TRUE(proto::encode_player_data_record(v1::PlayerDataRecord()).empty());
    EXPECT_TRUE(proto::encode_purchase_decision(v1::PurchaseDecision()).empty());
    EXPECT_TRUE(proto::encode_realtime_authorize_request(v1::RealtimeAuthorizeRequest()).empty());
    EXPECT_TRUE(proto::encode_session_launch_request(v1::SessionLaunchBody()).empty());

    v1::InventoryPage page;
    page.set_next_cursor("");
    // The empty cursor was set, so it is written, while the untouched fields beside it are not.
    EXPECT_EQ(proto::encode_inventory_page(page), (Bytes{0x22, 0x00}));

    v1::PurchaseDecision decision;
    decision.set_version(150);
    // 150 as a varint: the low 7 bits are 22, sent as 96 with the continuation bit, then 01 for
    // the remaining 128.
    EXPECT_EQ(proto::encode_purchase_decision(decision), (Bytes{0x08, 0x96, 0x01}));

    v1::PlayerDataRecord record;
    record.set_exists(true);
    record.set_revision("r1");
    record.set_bytes(2);
    // Field 3 was not set, so the bytes go from field 2 straight to field 4.
    EXPECT_EQ(proto::encode_player_data_record(record), cat({{0x08, 0x01, 0x12, 0x02}, bytes("r1"), {0x20, 0x02}}));
}

TEST(Bodies, ProtocReadsEveryBody) {
    v1::RealtimeAuthorizeRequest authorize;
    authorize.set_game_id("game");
    v1::SessionLaunchBody launch;
    launch.set_client_ref("a");
    launch.set_carrier("b");
    v1::InventoryPage page;
    page.set_schema("s");
    page.set_game_id("g");
    // The second item stays empty but still takes its place in the list, and without a schema it
    // reads as an empty text in field 3.
    page.add_items()->set_owned_item_id("o1");
    page.add_items();
    page.set_as_of_event_sequence(7);
    v1::PlayerDataRecord record;
    record.set_data_json("{}");
    record.set_sha256("a");
    record.set_updated_at("t");
    struct Case {
        Bytes body;
        std::string raw;
    } cases[] = {
        {proto::encode_realtime_authorize_request(authorize), "1: \"game\"\nok"},
        {proto::encode_session_launch_request(launch), "1: \"a\"\n2: \"b\"\nok"},
        {proto::encode_inventory_page(page), "1: \"s\"\n2: \"g\"\n3 {\n  1: \"o1\"\n}\n3: \"\"\n5: 7\nok"},
        {proto::encode_player_data_record(record), "3: \"{}\"\n5: \"a\"\n6: \"t\"\nok"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_raw(c.body), c.raw);
}

}  // namespace
}  // namespace vantor
