// The decoder and the event readers, as a turn runs them chunk by chunk,
// beside the same rules written again in Python (stream_rules.py): random
// streams of sound and broken events, cut at random, give the same events
// and the same fault on both sides.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "assistant/stream_records.h"
#include "catalog/catalog.h"
#include "json/value.h"
#include "tests/support/peer_script.h"

namespace vantor::assistant {
namespace {

const std::string kThread = "sth_0123456789ABCDEFGHJKMNPQRS";
const std::string kTurn = "sat_0123456789ABCDEFGHJKMNPQRS";

// Mixes record parts that may or may not be readable: odd timestamps, replies without text or
// blocks, four actions, an unknown outcome, and one time in eight a thread id that is too short.
// Nothing here says which are valid; the two sides only have to agree.
std::string turn_record(std::mt19937& rng) {
    static const char* const kCreated[] = {"2026-01-02T03:04:05Z", "2026-01-02T03:04:05.5+01:00",
                                           "2026-02-30T00:00:00Z", "2026-01-02 03:04:05Z", "2026-01-02T24:00:00Z"};
    static const char* const kReplies[] = {
        R"({"text":" t ","blocks":[],"actions":[]})",
        R"({"text":"t","blocks":[{"type":"create","create":{"prompt":" make ","href":"https://web.test/create?prompt=m"}},{"type":"create","create":{"prompt":"second","href":"https://web.test/create?prompt=s"}}],"actions":[{"b":[1,2],"a":"x"},"s",null]})",
        R"({"text":"t","blocks":[{"type":"create","create":{"prompt":"p","href":"https://elsewhere.test/create?prompt=p"}},{"type":"nope"}],"actions":[]})",
        R"({"text":"t","actions":[]})",
        R"({"text":"t","blocks":[],"actions":[1,2,3,4]})",
        R"({"blocks":[],"actions":[]})",
    };
    static const char* const kOutcomes[] = {"answered", "refused", "maybe"};
    const char* thread = rng() % 8 ? kThread.c_str() : "sth_0123";
    return R"({"threadId":")" + std::string(thread) + R"(","turnId":")" + kTurn +
           R"(","message":"  a message  ","createdAt":")" + kCreated[rng() % std::size(kCreated)] + R"(","outcome":")" +
           kOutcomes[rng() % std::size(kOutcomes)] + R"(","reply":)" + kReplies[rng() % std::size(kReplies)] + "}";
}

// Returns the event name and its JSON with a bar between them. No name contains a bar, so the
// first one found is the divider. An empty name stands for an event sent without an event line.
std::string random_event(std::mt19937& rng) {
    // The "\\n" reaches the stream as a JSON escape. A real line break there would end the data
    // line in the middle of the string.
    static const char* const kLabels[] = {"Looking",
                                          "two\\nlines and then some more words to pass sixty characters in all",
                                          "  spaced  ", "caf\u00e9 \u20ac \U0001F600"};
    static const char* const kNames[] = {"search", "Search", "s_1", "a234567890123456789012345678901234567890b"};
    const std::string label = kLabels[rng() % std::size(kLabels)];
    // Mostly sound events, so that streams run long enough to meet every kind.
    const bool sound = rng() % 10 != 0;
    switch (rng() % 12) {
    case 0:
        return "start|" + std::string(R"({"threadId":")") + kThread + R"(","turnId":")" + (sound ? kTurn : "sat_x") +
               R"(","replay":)" + (rng() % 2 ? "true" : "false") + "}";
    case 1: return R"(text|{"text":")" + label + "\"}";
    // Lengths of 1990 to 2000 stay within the limit for a text event, and 2001 is one over.
    case 2: return "text|{\"text\":\"" + std::string(sound ? 1990 + rng() % 11 : 2001, 'w') + "\"}";
    case 3:
        return R"(tool|{"id":")" + std::string(sound ? "call-1" : "call 1") + R"(","name":")" +
               kNames[rng() % std::size(kNames)] + R"(","status":")" + (sound ? "running" : "paused") +
               R"(","label":")" + label + "\"}";
    case 4: return R"(action|{"index":)" + std::to_string(sound ? rng() % 3 : 3) + R"(,"action":{"z":1,"a":[true]}})";
    case 5: return R"(action|{"index":1,"action":"not an object"})";
    case 6:
        return R"(blocks|{"blocks":[{"type":"create","create":{"prompt":"p","href":"https://web.test/create?prompt=p"}}]})";
    // A done event ends the turn, so two times in three a ping takes its place. The error case
    // below is thinned out in the same way.
    case 7: return rng() % 3 == 0 ? "done|" + turn_record(rng) : "ping|{}";
    case 8:
        if (rng() % 3 != 0) return R"(text|{"text":"more"})";
        return R"(error|{"error":{"code":")" + std::string(rng() % 2 ? "daily_cap" : "Bad-Code") + R"(","reason":")" +
               (rng() % 2 ? "daily_cap" : "other") + "\"}}";
    case 9: return "ping|{}";
    case 10:
        return sound ? "tool|{\"id\":\"t\",\"name\":\"n\",\"status\":\"done\",\"label\":\"" + label + "\"}"
                     : "text|{not json";
    default: return "|{\"text\":\"unnamed\"}";
    }
}

// A stream of events in random line ends, with comments and other fields.
std::string random_stream(std::mt19937& rng) {
    static const char* const kEnds[] = {"\n", "\r\n", "\r"};
    std::string stream;
    for (int n = 1 + rng() % 12; n > 0; --n) {
        const std::string event = random_event(rng);
        const auto bar = event.find('|');
        // Draws again on each call, so line ends change even within one event.
        auto end = [&] { return std::string(kEnds[rng() % std::size(kEnds)]); };
        if (rng() % 4 == 0) stream += ": keep-alive" + end();
        if (bar > 0) stream += (rng() % 2 ? "event: " : "event:") + event.substr(0, bar) + end();
        if (rng() % 5 == 0) stream += "id: 7" + end();
        std::string data = event.substr(bar + 1);
        // Sometimes in two data lines, cut between two members.
        if (auto comma = data.find(",\""); comma != std::string::npos && rng() % 4 == 0) {
            // The cut keeps the comma on the first line. The decoder joins data lines with a line
            // break, which JSON allows between members, so {"id":"t", and "name":"n"} still parse
            // as one object.
            stream += "data: " + data.substr(0, comma + 1) + end() + "data:" + data.substr(comma + 1) + end();
        } else {
            stream += "data: " + data + end();
        }
        // The empty line that closes the event. If the data line ended in "\r" and this draw is
        // "\n", the two read as one CRLF: the event stays open and the next one's lines run into
        // it. Both sides have to cope with that alike.
        stream += end();
    }
    if (rng() % 20 == 0) stream += "data: \xff\xfe\n\n";                                       // not UTF-8
    if (rng() % 40 == 0) stream += "event: text\ndata: " + std::string(262150, 'a') + "\n\n";  // over the bounds
    return stream;
}

// A third of the pieces have 1 to 3 bytes, which splits characters and line ends; the others have
// up to 300. The last size may reach past the end, but no piece starts there.
std::vector<std::size_t> random_sizes(std::mt19937& rng, std::size_t total) {
    std::vector<std::size_t> sizes;
    for (std::size_t at = 0; at < total;) {
        const std::size_t size = rng() % 3 == 0 ? 1 + rng() % 3 : 1 + rng() % 300;
        sizes.push_back(size);
        at += size;
    }
    return sizes;
}

// What the turn sends for the stream in those pieces, as a JSON array.
std::string turn_of(const std::vector<std::size_t>& sizes, std::string_view stream, const StoreContext& context) {
    EventStreamDecoder decoder;
    std::string out = "[";
    auto add = [&](std::string text) {
        if (out.size() > 1) out += ",";
        out += text;
    };
    std::size_t at = 0;
    for (std::size_t size : sizes) {
        // Every piece starts inside the stream, so substr never throws, and it shortens the last
        // piece when needed.
        auto events = decoder.feed(stream.substr(at, size));
        at += size;
        // A feed gives either events or a fault, so events completed earlier in the same piece as
        // the fault are not listed. The result therefore depends on the cuts, which is why Python
        // is given the same sizes.
        if (!events) {
            add("\"invalid_response\"");
            return out + "]";
        }
        for (const auto& e : *events) {
            auto read = read_stream_event(e, context);
            if (std::holds_alternative<Refused>(read)) {
                add("\"invalid_response\"");
                return out + "]";
            }
            auto* event = std::get_if<TurnEvent>(&read);
            // Skipped events leave no trace in the list.
            if (!event) continue;
            add(json::to_json(*event));
            // Done or error closes the turn, so nothing after it is looked at, not even a broken
            // line in a later piece.
            if (std::holds_alternative<event::Done>(*event) || std::holds_alternative<event::Error>(*event))
                return out + "]";
        }
    }
    return out + "]";
}

TEST(StreamRules, SameEventsAsThePythonPortOnRandomCuts) {
    const auto catalog =
        *catalog::PublicCatalog::for_bases("https://api.test/", "https://cdn.test/", "https://media.test/", nullptr);
    const StoreContext context{catalog, "https://web.test/create?prompt="};
    std::mt19937 rng(20261218);
    std::vector<std::string> inputs;
    std::vector<std::string> expected;
    for (int i = 0; i < 600; ++i) {
        const std::string stream = random_stream(rng);
        const auto sizes = random_sizes(rng, stream.size());
        std::string head;
        for (auto size : sizes) head += (head.empty() ? "" : ",") + std::to_string(size);
        // The sizes come first, as in "3,120,7", then a line break, then the raw bytes. Only the
        // first line break divides the two, since the stream has its own.
        inputs.push_back(head + "\n" + stream);
        expected.push_back(turn_of(sizes, stream, context));
    }
    const std::string script = testing::shell_output(std::string("cat '") + VANTOR_STREAM_RULES + "'");
    auto outputs = testing::run_peer("/usr/bin/python3", script, inputs, "stream_rules.py");
    ASSERT_EQ(outputs.size(), inputs.size());
    int faults = 0, events = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Compared as parsed values, so spacing in the two JSON writers makes no difference.
        auto ours = json::parse_tree(expected[i]);
        auto theirs = json::parse_tree(outputs[i]);
        ASSERT_TRUE(ours && theirs) << expected[i] << "\n" << outputs[i];
        EXPECT_EQ(*ours, *theirs) << "stream:\n"
                                  << inputs[i] << "\nours:   " << expected[i] << "\ntheirs: " << outputs[i];
        // Counts streams that ended in a fault, while events counts list elements, with the fault
        // markers among them.
        faults += expected[i].find("invalid_response") != std::string::npos;
        events += static_cast<int>(ours->as_array().size());
    }
    // Both kinds of ending are met many times.
    EXPECT_GT(faults, 100);
    // Without these minimums, two sides that both returned empty lists would pass.
    EXPECT_GT(events, 1000);
}

}  // namespace
}  // namespace vantor::assistant
