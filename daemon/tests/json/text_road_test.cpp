// Records read from text take their keys, texts, booleans and unsigned
// integers straight from the reader, and numbers are valued a word at a
// time. These tests hold that road to the one through the codecs alone: the
// same records and the same refusals, at the same places.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"
#include "json/source.h"
#include "sample_records.h"

namespace vantor::json {
namespace {

using samples::InstallStatus;
using samples::Variant;

// Every kind the direct road takes, beside kinds it leaves to the codecs.
struct Entry {
    std::string id;
    std::optional<std::string> note;
    bool hidden = false;
    std::uint8_t small = 0;
    std::uint16_t medium = 0;
    std::uint32_t large = 0;
    std::uint64_t size = 0;
    std::int64_t delta = 0;
    InstallStatus status = InstallStatus::queued;
    std::vector<std::string> tags;
    std::vector<Variant> variants;
    friend bool operator==(const Entry&, const Entry&) = default;
};
const RecordSpec& json_record(Tag<Entry>) {
    static const RecordSpec spec = record<Entry>(
        "Entry", UnknownKeys::skip,
        {field<&Entry::id>("id"), field<&Entry::note>("note"), field<&Entry::hidden>("hidden", Presence::defaulted),
         field<&Entry::small>("small", Presence::defaulted), field<&Entry::medium>("medium", Presence::defaulted),
         field<&Entry::large>("large", Presence::defaulted), field<&Entry::size>("size"),
         field<&Entry::delta>("delta", Presence::defaulted), field<&Entry::status>("status"),
         field<&Entry::tags>("tags", Presence::defaulted), field<&Entry::variants>("variants", Presence::defaulted)});
    return spec;
}

// The text read through the codecs alone: a source that does not tell that
// it reads text, so every value goes through its codec and every key is
// read whole, with no name expected.
class CodecRoad final : public Source {
public:
    explicit CodecRoad(TextSource& inner) : Source(inner.dialect(), inner.refuse_unknown_keys()), inner_(inner) {}

    Result<Kind> peek() override { return inner_.peek(); }
    Status take_null() override { return inner_.take_null(); }
    Result<bool> take_bool() override { return inner_.take_bool(); }
    Result<Number> take_number() override { return inner_.take_number(); }
    bool take_plain_unsigned(std::uint64_t& out) override { return inner_.take_plain_unsigned(out); }
    Status take_string(std::string& out) override { return inner_.take_string(out); }
    Result<bool> take_text(std::string& out) override { return inner_.take_text(out); }
    Status skip() override { return inner_.skip(); }
    Status begin_array() override { return inner_.begin_array(); }
    Result<bool> next_element() override { return inner_.next_element(); }
    Status begin_object() override { return inner_.begin_object(); }
    Result<bool> next_member(std::string& key) override { return inner_.next_member(key); }
    Result<Value> take_value() override { return inner_.take_value(); }
    Error error(std::string message) override { return inner_.error(std::move(message)); }

private:
    TextSource& inner_;
};

template <typename T>
Result<T> read_by_codecs(std::string_view text, const ReadOptions& options) {
    TextReader reader(text, options.depth);
    TextSource inner(reader, *options.dialect, options.refuse_unknown_keys);
    CodecRoad road(inner);
    T out{};
    if (auto ok = codec_of<T>().read(road, &out); !ok) return std::unexpected(ok.error());
    if (auto ok = reader.finish(); !ok) return std::unexpected(ok.error());
    return out;
}

const ReadOptions kText{};
const ReadOptions kRequest{.dialect = &kRequestDialect, .refuse_unknown_keys = true};

// Both roads give the same record, or the same refusal at the same place.
void expect_same_roads(const std::string& text, const ReadOptions& options = kText) {
    auto direct = read_text<Entry>(text, options);
    auto codecs = read_by_codecs<Entry>(text, options);
    ASSERT_EQ(direct.has_value(), codecs.has_value())
        << text << ": " << (direct ? codecs.error().message : direct.error().message);
    if (direct) {
        EXPECT_EQ(*direct, *codecs) << text;
    } else {
        EXPECT_EQ(direct.error(), codecs.error())
            << text << ": " << direct.error().to_string() << " against " << codecs.error().to_string();
    }
}

const std::string kCompact =
    R"({"id":"g-1","note":"a \"b\"","hidden":true,"small":255,"medium":65535,"large":4294967295,)"
    R"("size":18446744073709551615,"delta":-5,"status":"paused","tags":["x","y\u00e9"],)"
    R"("variants":[{"size":1,"url":"u"},{"size":22,"url":"v"}]})";

TEST(TextRoad, RecordsReadAsThroughTheCodecs) {
    const std::vector<std::string> texts{
        kCompact,
        // Spaced, out of order, unknown members, null and absent optionals.
        R"( { "size" : 7 , "id" : "i" , "status" : "failed" , "extra" : [ 1 , { "a" : null } ] } )",
        R"({"status":"queued","id":"i","note":null,"size":0,"zzz":{},"tags":[]})",
        // A key spelled with an escape, and one that only starts as expected.
        R"({"\u0069d":"i","note":"n","size":1,"status":"complete"})",
        R"({"id":"i","notes":"n","size":1,"status":"complete"})",
        R"({"id":"i","not":"n","size":1,"status":"complete"})",
        // Values of another kind than the field's.
        R"({"id":5,"size":1,"status":"queued"})",
        R"({"id":"i","note":7,"size":1,"status":"queued"})",
        R"({"id":"i","hidden":"true","size":1,"status":"queued"})",
        R"({"id":"i","hidden":null,"size":1,"status":"queued"})",
        R"({"id":"i","size":"1","status":"queued"})",
        R"({"id":"i","size":-1,"status":"queued"})",
        R"({"id":"i","size":1.5,"status":"queued"})",
        R"({"id":"i","size":1e2,"status":"queued"})",
        R"({"id":"i","size":01,"status":"queued"})",
        R"({"id":"i","size":18446744073709551616,"status":"queued"})",
        R"({"id":"i","size":1,"status":"idle"})",
        R"({"id":"i","size":1,"status":{"paused":null}})",
        // Widths at their limits and just past them.
        R"({"id":"i","size":1,"status":"queued","small":256})",
        R"({"id":"i","size":1,"status":"queued","medium":65536})",
        R"({"id":"i","size":1,"status":"queued","large":4294967296})",
        // Broken literals, repeats, missing members, broken structure.
        R"({"id":"i","hidden":tru,"size":1,"status":"queued"})",
        R"({"id":"i","hidden":fals})",
        R"({"id":"i","hidden":truex,"size":1,"status":"queued"})",
        R"({"id":"i","hidden":t)",
        R"({"id":"i","id":"j","size":1,"status":"queued"})",
        R"({"id":"i","size":1})",
        R"({"id":"i","size":1,"status":"queued",})",
        R"({"id":"i","size":1,"status":"queued"]})",
        R"({"id":"i","size":1,"status":"queued","tags":["a",]})",
        R"({"id":"i","size":1,"status":"queued","tags":[,"a"]})",
        R"({"id":"i","size":1,"status":"queued","tags":["a""b"]})",
        R"({"id":"i","size":1,"status":"queued","tags":["a",,"b"]})",
        R"({"id" "i"})",
        R"({"id":"i" , "size":1,"status":"queued"})",
        R"({"id":"i",)",
        R"({"id":"i)",
        R"({"id)",
    };
    for (const auto& text : texts) {
        expect_same_roads(text);
        expect_same_roads(text, kRequest);
    }
}

// Each byte of a record's text broken in turn, the text cut after each
// byte, and white space put before each byte: wherever the direct road
// leaves its usual form it must give what the codecs give.
TEST(TextRoad, EveryBrokenPlaceRefusedAsThroughTheCodecs) {
    const std::string replacements = std::string("\"\\,:{}[] \n0190tfnx-.e") + '\x01' + '\xff';
    for (std::size_t at = 0; at < kCompact.size(); ++at) {
        for (char c : replacements) {
            std::string text = kCompact;
            text[at] = c;
            expect_same_roads(text);
        }
        expect_same_roads(kCompact.substr(0, at));
        expect_same_roads(kCompact.substr(0, at) + " " + kCompact.substr(at));
    }
}

// Plain unsigned integers of every length, each followed by every kind of
// byte, near the end of the text (read a byte at a time) and far from it (a
// word at a time).
TEST(TextRoad, PlainUnsignedIntegersInWordsAndBytes) {
    const std::string followers = std::string(",]} /:.eEx") + '\xfa' + '\xff' + '\0';
    for (std::string_view digits : {"18446744073709551615", "99999999999999999999", "10000000000000000009"}) {
        for (std::size_t n = 1; n <= digits.size(); ++n) {
            const std::string number(digits.substr(0, n));
            for (char follower : followers) {
                const bool ends = follower == '.' || follower == 'e' || follower == 'E';
                for (std::size_t padding : {0, 1, 8, 24}) {
                    const std::string text = number + follower + std::string(padding, '7');
                    TextReader reader(text);
                    std::uint64_t value = 0;
                    const bool taken = reader.read_plain_unsigned(value);
                    // Up to 19 digits are valued here; more, or a fraction or
                    // exponent, is left to the number reader.
                    const bool expected = n <= 19 && !ends;
                    ASSERT_EQ(taken, expected) << text;
                    if (!taken) {
                        EXPECT_EQ(reader.offset(), 0u) << text;
                        continue;
                    }
                    EXPECT_EQ(value, std::stoull(number)) << text;
                    EXPECT_EQ(reader.offset(), n) << text;
                }
            }
            // The number ends the text.
            TextReader reader(number);
            std::uint64_t value = 0;
            EXPECT_EQ(reader.read_plain_unsigned(value), n <= 19) << number;
            if (n <= 19) {
                EXPECT_EQ(value, std::stoull(number)) << number;
            }
        }
    }
    // A leading zero stands alone.
    for (std::string_view text : {"0,1234567890123456789", "00", "05", "0.5", "0e1"}) {
        TextReader reader(text);
        std::uint64_t value = 7;
        const bool taken = reader.read_plain_unsigned(value);
        EXPECT_EQ(taken, text.starts_with("0,")) << text;
        if (taken) {
            EXPECT_EQ(value, 0u) << text;
        }
    }
}

}  // namespace
}  // namespace vantor::json
