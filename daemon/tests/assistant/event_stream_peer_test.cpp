// The stream decoder beside eventsource-parser (Node): random streams, fed
// to both in random pieces, must give the same events.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "assistant/requests.h"
#include "json/value.h"
#include "tests/support/temp_dir.h"

namespace vantor::assistant {
namespace {

// Returns 1 to 40 lines, about two in ten of them empty so that events get closed. Each line end
// is drawn separately, so one stream can mix all three. A line ended by "\r" and then an empty
// line ended by "\n" read as a single CRLF: the empty line vanishes and the event stays open on
// both sides.
std::string random_stream(std::mt19937& rng) {
    static const char* const kLineEnds[] = {"\n", "\r\n", "\r"};
    static const char* const kPieces[] = {"a", "turn", " ", ":", "\u00e9", "\u20ac", "\U0001F600", "x y", "::", "\t"};
    // Joins 0 to 4 pieces. The accented letter, euro sign and emoji take 2, 3 and 4 bytes, so
    // small cuts fall inside characters, while leading spaces and colons test where a field's
    // value begins.
    auto value = [&] {
        std::string v;
        for (int n = rng() % 5; n > 0; --n) v += kPieces[rng() % std::size(kPieces)];
        return v;
    };
    std::string stream;
    for (int lines = 1 + rng() % 40; lines > 0; --lines) {
        switch (rng() % 10) {
        case 0:
        case 1: stream += ""; break;  // an empty line: the end of an event
        case 2: stream += "event: " + value(); break;
        case 3: stream += "event:" + value(); break;
        case 4:
        case 5: stream += "data: " + value(); break;
        case 6: stream += "data:" + value(); break;
        case 7: stream += "data"; break;
        case 8: stream += ": comment " + value(); break;
        default: stream += (rng() % 2 ? "id: " : "retry: ") + value(); break;
        }
        stream += kLineEnds[rng() % std::size(kLineEnds)];
    }
    return stream;
}

// Hands the input over as a redirected file because popen with "r" gives a pipe in one direction
// only. A non-zero exit is reported as a failure, yet whatever was printed is still returned.
std::string run_peer(const std::string& input, int seed) {
    const testing::TempDir dir;  // the peer's input goes with it
    const std::string in_path = (dir.path() / "event_streams.json").string();
    FILE* file = std::fopen(in_path.c_str(), "wb");
    EXPECT_TRUE(file);
    std::fwrite(input.data(), 1, input.size(), file);
    std::fclose(file);
    const std::string command = std::string("node '") + VANTOR_EVENT_STREAM_PEER + "' '" + VANTOR_FRONTEND_DIR + "' " +
                                std::to_string(seed) + " < '" + in_path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_TRUE(pipe);
    std::string out;
    char buffer[65536];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // Closing comes after reading to the end, so the peer can't stall on a full pipe or lose its
    // reader.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return out;
}

TEST(EventStreamPeer, SameEventsAsEventsourceParserOnRandomPieces) {
    std::mt19937 rng(20251217);
    std::vector<std::string> streams;
    json::Array texts;
    for (int i = 0; i < 300; ++i) {
        streams.push_back(random_stream(rng));
        texts.emplace_back(streams.back());
    }
    const auto peer_text = run_peer(json::to_text(json::Value(std::move(texts))), 7);
    auto peer = json::parse_content(peer_text);
    ASSERT_TRUE(peer) << peer_text.substr(0, 200);
    // Stops here on a wrong count, since the loop below indexes the peer's answer by stream
    // number.
    ASSERT_EQ(peer->as_array().size(), streams.size());

    std::size_t total_events = 0;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        std::vector<StreamEvent> expected;
        for (const auto& pair : peer->as_array()[i].as_array())
            expected.push_back({pair.as_array()[0].as_string(), pair.as_array()[1].as_string()});
        total_events += expected.size();
        // Whole, byte by byte, and in random pieces.
        for (int round = 0; round < 4; ++round) {
            // A new decoder for each round, as it carries unfinished lines and events between
            // calls.
            EventStreamDecoder decoder;
            std::vector<StreamEvent> got;
            const std::string& stream = streams[i];
            for (std::size_t at = 0; at < stream.size();) {
                // The size may pass the end: with 10 bytes, at 8 and size 5, substr gives the last
                // 2 and at becomes 13, which ends the loop.
                std::size_t size = round == 0 ? stream.size() : round == 1 ? 1 : 1 + rng() % 9;
                auto events = decoder.feed(std::string_view(stream).substr(at, size));
                ASSERT_TRUE(events) << i;
                got.insert(got.end(), events->begin(), events->end());
                at += size;
            }
            EXPECT_EQ(got, expected) << "stream " << i << " round " << round;
        }
    }
    EXPECT_GT(total_events, 300u);  // the streams are not all empty of events
}

}  // namespace
}  // namespace vantor::assistant
