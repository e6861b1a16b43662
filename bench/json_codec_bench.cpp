// The record codec against Boost.JSON and simdjson on one library snapshot
// of 2,000 entries: reading the record from text against Boost's parse into
// its DOM and against simdjson On-Demand reading the same typed record, and
// writing the record against Boost's serialize of that DOM. The ratios (ours
// / anchor) are printed after the table.

#include <benchmark/benchmark.h>

#include "boost_anchor.h"
#include "ratio_reporter.h"

#include <simdjson.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"
#include "json/value.h"

namespace bench {

using namespace vantor::json;

// The order is part of the contract: make_snapshot casts 0 to 6 to this type and simd_enum casts a
// name's index. A new status needs a place in the table below, in kStatus and in the bound of
// below(7).
enum class InstallStatus : std::uint8_t { not_installed, queued, downloading, verifying, paused, failed, complete };
const EnumSpec& json_enum(Tag<InstallStatus>) {
    // Built on the first call and kept for the whole run, so the timed loops do not rebuild it.
    // The names stand in enumerator order, as in kStatus.
    static const EnumSpec table{
        {"not_installed", "queued", "downloading", "verifying", "paused", "failed", "complete"}};
    return table;
}

// Bound by the same rule as InstallStatus: its order must agree with the table below, with kLaunch
// and with below(3) in make_snapshot.
enum class Launch : std::uint8_t { native, compatibility, browser };
const EnumSpec& json_enum(Tag<Launch>) {
    static const EnumSpec table{{"native", "compatibility", "browser"}};
    return table;
}

struct Artwork {
    std::string cover;
    std::string hero;
    std::string logo;
};
const RecordSpec& json_record(Tag<Artwork>) {
    // The nested records skip unknown keys, while Snapshot refuses them. The simdjson reader skips
    // them at each level, which makes no difference here because the fixture's text holds only
    // known keys.
    static const RecordSpec table = record<Artwork>(
        "Artwork", UnknownKeys::skip,
        {field<&Artwork::cover>("cover"), field<&Artwork::hero>("hero"), field<&Artwork::logo>("logo")});
    return table;
}

struct UpdateEntry {
    std::string version;
    std::string released_at;
    std::uint64_t size_bytes = 0;
};
const RecordSpec& json_record(Tag<UpdateEntry>) {
    static const RecordSpec table =
        record<UpdateEntry>("UpdateEntry", UnknownKeys::skip,
                            {field<&UpdateEntry::version>("version"), field<&UpdateEntry::released_at>("releasedAt"),
                             field<&UpdateEntry::size_bytes>("sizeBytes")});
    return table;
}

// The members start with defaults, so a key missing from the text leaves a defined value behind in
// the simdjson reader, which does not report missing keys.
struct Item {
    std::string game_id;
    std::string title;
    InstallStatus status = InstallStatus::not_installed;
    std::optional<std::string> installed_version;
    std::uint64_t size_bytes = 0;
    std::uint64_t downloaded_bytes = 0;
    std::uint32_t progress = 0;
    bool update_available = false;
    bool favourite = false;
    std::optional<std::string> last_played_at;
    std::vector<std::string> tags;
    Artwork artwork;
    Launch launch = Launch::native;
    std::vector<UpdateEntry> updates;
};
const RecordSpec& json_record(Tag<Item>) {
    // The key spellings must match the comparisons in simd_item, or that reader would silently
    // skip the member and the fixture's check would fail. An empty lastPlayedAt is left out of the
    // text, so simd_item reads it without a null test, unlike installedVersion.
    static const RecordSpec table =
        record<Item>("Item", UnknownKeys::skip,
                     {field<&Item::game_id>("gameId"), field<&Item::title>("title"), field<&Item::status>("status"),
                      field<&Item::installed_version>("installedVersion"), field<&Item::size_bytes>("sizeBytes"),
                      field<&Item::downloaded_bytes>("downloadedBytes"), field<&Item::progress>("progress"),
                      field<&Item::update_available>("updateAvailable", Presence::defaulted),
                      field<&Item::favourite>("favourite", Presence::defaulted),
                      field<&Item::last_played_at>("lastPlayedAt", Presence::optional, Write::omit_when_absent),
                      field<&Item::tags>("tags", Presence::defaulted), field<&Item::artwork>("artwork"),
                      field<&Item::launch>("launch"), field<&Item::updates>("updates", Presence::defaulted)});
    return table;
}

// The root of the text. make_snapshot leaves problem empty, so the benchmarks take the path for an
// absent value there.
struct Snapshot {
    std::uint64_t revision = 0;
    std::vector<Item> items;
    std::optional<std::string> problem;
};
const RecordSpec& json_record(Tag<Snapshot>) {
    static const RecordSpec table =
        record<Snapshot>("Snapshot", UnknownKeys::refuse,
                         {field<&Snapshot::revision>("revision"), field<&Snapshot::items>("items"),
                          field<&Snapshot::problem>("problem")});
    return table;
}

// splitmix64: the same snapshot on every run.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        // Unsigned arithmetic wraps by definition, so the overflow in the sum and the products is
        // intended and has the same result everywhere.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1, so below(7) reaches 6 at most. n must not be 0, which would divide by
    // zero. The slight bias of the remainder does not matter for bounds this far below 2^64.
    std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// Fills count entries from one random sequence. Adding, removing or moving a draw changes the
// values that follow it, and with them the size of the text and the measured times.
Snapshot make_snapshot(std::size_t count) {
    // Plain, non-ASCII, and text the writer must escape (quotes, backslash,
    // control characters).
    static const char* const kWords[] = {
        "Shadow",      "Kingdom",  "Ōkami", "Café",       "Drift",       "Ünterwelt",
        "Наследие",    "風の旅",   "Rally", "\"Quoted\"", "Back\\slash", "Tab\tbed",
        "Line\nbreak", "Bell\x07", "Ember", "Crown",      "Hollow",      "🚀 Orbit",
    };
    static const char* const kTags[] = {"action", "adventure", "co-op",       "indie",         "rpg",        "strategy",
                                        "racing", "puzzle",    "multiplayer", "single-player", "controller", "vr"};
    Random random{42};
    auto word = [&] { return std::string(kWords[random.below(std::size(kWords))]); };
    // Years run from 2018 to 2024, and days stop at 28 so that the date exists in every month. A
    // result such as 2024-02-28T23:59:59Z takes 20 characters, well within the buffer.
    auto date = [&] {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "20%02u-%02u-%02uT%02u:%02u:%02uZ", unsigned(18 + random.below(7)),
                      unsigned(1 + random.below(12)), unsigned(1 + random.below(28)), unsigned(random.below(24)),
                      unsigned(random.below(60)), unsigned(random.below(60)));
        return std::string(buffer);
    };
    auto version = [&] {
        return std::to_string(random.below(4)) + "." + std::to_string(random.below(20)) + "." +
               std::to_string(random.below(100));
    };

    Snapshot snapshot;
    snapshot.revision = 1'234'567;
    snapshot.items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Item item;
        char id[40];
        // The shift leaves 32 bits, which fill exactly eight hex digits. The index at the end
        // keeps the ids distinct even if two random parts are equal. An id for this fixture is 15
        // characters long.
        std::snprintf(id, sizeof id, "g-%08llx-%04zu", static_cast<unsigned long long>(random.next() >> 32), i);
        item.game_id = id;
        item.title = word() + " " + word() + ": " + word();
        item.status = static_cast<InstallStatus>(random.below(7));
        // About one entry in seven has no version, so the readers meet both null and text under
        // this key.
        if (item.status != InstallStatus::not_installed) item.installed_version = version();
        // The size is at least 200,000,000, so the division for progress below never meets a zero.
        item.size_bytes = 200'000'000 + random.below(80'000'000'000ULL);
        // The + 1 lets a download be complete, since below excludes its bound.
        item.downloaded_bytes = random.below(item.size_bytes + 1);
        // Multiplying first keeps the integer division from giving 0: 100,000,000 of 400,000,000
        // bytes gives 25. The product stays near 8 * 10^12, far inside 64 bits, and the result
        // lies between 0 and 100.
        item.progress = static_cast<std::uint32_t>(item.downloaded_bytes * 100 / item.size_bytes);
        item.update_available = random.below(4) == 0;
        item.favourite = random.below(5) == 0;
        if (random.below(3) != 0) item.last_played_at = date();
        // n is drawn once, before the loop, and gives one to four tags. The same tag may come up
        // twice in an entry.
        for (std::uint64_t t = 0, n = 1 + random.below(4); t < n; ++t) item.tags.push_back(kTags[random.below(12)]);
        std::string base = "https://media.example.net/games/" + item.game_id;
        item.artwork = Artwork{base + "/cover-600x900.webp", base + "/hero-1920x620.webp", base + "/logo.png"};
        item.launch = static_cast<Launch>(random.below(3));
        for (int u = 0; u < 2; ++u) {
            item.updates.push_back(UpdateEntry{version(), date(), random.below(4'000'000'000ULL)});
        }
        snapshot.items.push_back(std::move(item));
    }
    return snapshot;
}

// simdjson On-Demand into the same record, by hand, as a typed reader of it
// would be written: members by name in any order, unknown ones skipped.
template <typename Field>
simdjson::error_code simd_text(Field field, std::string& out) {
    // The view points into memory that belongs to the parser, so the text is copied out before the
    // function returns. Field is a template parameter because callers pass both a plain value and
    // the result wrapper that value() returns.
    std::string_view view;
    if (auto error = field.get_string().get(view)) return error;
    out.assign(view);
    return simdjson::SUCCESS;
}

template <typename E, std::size_t N>
simdjson::error_code simd_enum(simdjson::ondemand::value field, const char* const (&names)[N], E& out) {
    // Turns a name into the enumerator at the same index: "paused" is names[4] and becomes
    // static_cast<E>(4). An unknown name is an error and leaves out unchanged.
    std::string_view view;
    if (auto error = field.get_string().get(view)) return error;
    for (std::size_t i = 0; i < N; ++i) {
        if (view == names[i]) {
            out = static_cast<E>(i);
            return simdjson::SUCCESS;
        }
    }
    return simdjson::INCORRECT_TYPE;
}

// Reads one entry in a single forward pass, since On-Demand parses values as they are asked for.
// The item must be new, because tags and updates are appended to what is there. An error ends the
// read and leaves the item partly filled.
simdjson::error_code simd_item(simdjson::ondemand::object object, Item& item) {
    static const char* const kStatus[] = {"not_installed", "queued", "downloading", "verifying",
                                          "paused",        "failed", "complete"};
    static const char* const kLaunch[] = {"native", "compatibility", "browser"};
    for (auto member : object) {
        std::string_view key;
        // The unescaped form makes a key written with escapes compare equal to its plain spelling.
        if (auto error = member.unescaped_key().get(key)) return error;
        simdjson::ondemand::value value;
        if (auto error = member.value().get(value)) return error;
        simdjson::error_code error = simdjson::SUCCESS;
        if (key == "gameId") {
            error = simd_text(value, item.game_id);
        } else if (key == "title") {
            error = simd_text(value, item.title);
        } else if (key == "status") {
            error = simd_enum(value, kStatus, item.status);
        } else if (key == "installedVersion") {
            bool null = false;
            // The null test comes before emplace, so a null leaves the optional empty instead of
            // holding an empty string. A value that is not null can still be read afterwards.
            if ((error = value.is_null().get(null))) return error;
            if (!null) error = simd_text(value, item.installed_version.emplace());
        } else if (key == "sizeBytes") {
            error = value.get_uint64().get(item.size_bytes);
        } else if (key == "downloadedBytes") {
            error = value.get_uint64().get(item.downloaded_bytes);
        } else if (key == "progress") {
            // simdjson delivers 64 bits, so the number passes through a wider local. The cast
            // loses nothing for this fixture, whose progress ends at 100.
            std::uint64_t progress = 0;
            error = value.get_uint64().get(progress);
            item.progress = static_cast<std::uint32_t>(progress);
        } else if (key == "updateAvailable") {
            error = value.get_bool().get(item.update_available);
        } else if (key == "favourite") {
            error = value.get_bool().get(item.favourite);
        } else if (key == "lastPlayedAt") {
            error = simd_text(value, item.last_played_at.emplace());
        } else if (key == "tags") {
            simdjson::ondemand::array tags;
            if ((error = value.get_array().get(tags))) return error;
            for (auto tag : tags) {
                std::string_view view;
                if ((error = tag.get_string().get(view))) return error;
                item.tags.emplace_back(view);
            }
        } else if (key == "artwork") {
            simdjson::ondemand::object art;
            if ((error = value.get_object().get(art))) return error;
            for (auto field : art) {
                std::string_view name;
                if ((error = field.unescaped_key().get(name))) return error;
                // An unknown name selects no target, and its value is passed over when the loop
                // moves on.
                std::string* target = name == "cover"  ? &item.artwork.cover
                                      : name == "hero" ? &item.artwork.hero
                                      : name == "logo" ? &item.artwork.logo
                                                       : nullptr;
                if (target && (error = simd_text(field.value(), *target))) return error;
            }
        } else if (key == "launch") {
            error = simd_enum(value, kLaunch, item.launch);
        } else if (key == "updates") {
            simdjson::ondemand::array updates;
            if ((error = value.get_array().get(updates))) return error;
            for (auto element : updates) {
                simdjson::ondemand::object update;
                if ((error = element.get_object().get(update))) return error;
                // The entry is created first and filled in place. The reference stays valid
                // because nothing else is appended to updates until this object has been read.
                UpdateEntry& entry = item.updates.emplace_back();
                for (auto field : update) {
                    std::string_view name;
                    if ((error = field.unescaped_key().get(name))) return error;
                    if (name == "version") {
                        error = simd_text(field.value(), entry.version);
                    } else if (name == "releasedAt") {
                        error = simd_text(field.value(), entry.released_at);
                    } else if (name == "sizeBytes") {
                        error = field.value().get_uint64().get(entry.size_bytes);
                    }
                    // Checked after each field, since the next assignment to error would hide a
                    // failure.
                    if (error) return error;
                }
            }
        }
        // Catches the branches that only store their error. An unknown key leaves SUCCESS in place
        // and the loop goes on.
        if (error) return error;
    }
    return simdjson::SUCCESS;
}

// Expects an object at the root and an empty snapshot, as items are appended. It hands each entry
// to simd_item and stops at the first error, whatever the level it came from.
simdjson::error_code simd_snapshot(simdjson::ondemand::document& document, Snapshot& snapshot) {
    simdjson::ondemand::object object;
    if (auto error = document.get_object().get(object)) return error;
    for (auto member : object) {
        std::string_view key;
        if (auto error = member.unescaped_key().get(key)) return error;
        simdjson::error_code error = simdjson::SUCCESS;
        if (key == "revision") {
            error = member.value().get_uint64().get(snapshot.revision);
        } else if (key == "items") {
            simdjson::ondemand::array items;
            if ((error = member.value().get_array().get(items))) return error;
            for (auto element : items) {
                simdjson::ondemand::object item;
                if ((error = element.get_object().get(item))) return error;
                // The entry is read straight into its place in the vector, so no finished item has
                // to be copied or moved in afterwards.
                if ((error = simd_item(item, snapshot.items.emplace_back()))) return error;
            }
        } else if (key == "problem") {
            bool null = false;
            // When the value turns out not to be null, the test has not consumed it, so the second
            // value() call below can still read the text.
            if ((error = member.value().is_null().get(null))) return error;
            if (!null) error = simd_text(member.value(), snapshot.problem.emplace());
        }
        if (error) return error;
    }
    return simdjson::SUCCESS;
}

// One snapshot in the forms the benchmarks need: the record to write, its text, the same text for
// simdjson, and Boost's DOM to serialize.
struct Fixture {
    Snapshot snapshot;
    std::string text;
    simdjson::padded_string padded;
    boost::json::value boost_dom;
};

const Fixture& fixture() {
    // Built by the first call and shared from then on. main makes that call before the benchmarks
    // run, so neither the building nor the checks fall into a timed loop.
    static const Fixture f = [] {
        Fixture out;
        out.snapshot = make_snapshot(2000);
        // The text comes from our own writer, so the readers on both sides get exactly the same
        // bytes.
        out.text = to_json(out.snapshot);
        // Both readers must accept the text, or the comparison means nothing.
        if (auto ok = read_text<Snapshot>(out.text); !ok || ok->items.size() != out.snapshot.items.size()) {
            std::cerr << "json_codec_bench: our reader refused its own text\n";
            std::exit(1);
        }
        // simdjson reads in wide blocks that may run past the end of the text, so it needs a copy
        // with spare bytes behind it.
        out.padded = simdjson::padded_string(out.text);
        simdjson::ondemand::parser parser;
        simdjson::ondemand::document document;
        Snapshot check;
        // The order matters: the document must be open before it is read, and read before it is
        // compared. Writing the result again and comparing the texts checks the values of the
        // fields, not just the number of items.
        if (parser.iterate(out.padded).get(document) || simd_snapshot(document, check) || to_json(check) != out.text) {
            std::cerr << "json_codec_bench: simdjson did not read the snapshot back\n";
            std::exit(1);
        }
        out.boost_dom = boost_dom(out.text, "json_codec_bench");
        return out;
    }();
    return f;
}

// Gives the benchmarks one byte count, the size of the fixture's text, so that their throughput
// figures share a base.
void set_bytes(benchmark::State& state) { set_bytes(state, fixture().text.size()); }

void read_record_bench(benchmark::State& state) {
    const std::string& text = fixture().text;
    for (auto _ : state) {
        // The record is built and destroyed within the iteration, so freeing its strings and
        // vectors is part of the time, as it is in the simdjson anchor.
        auto snapshot = read_text<Snapshot>(text);
        benchmark::DoNotOptimize(snapshot);
    }
    set_bytes(state);
}

void anchor_boost_parse_bench(benchmark::State& state) { boost_parse(state, fixture().text); }

void anchor_simdjson_record_bench(benchmark::State& state) {
    const simdjson::padded_string& text = fixture().padded;
    // The parser stays outside the loop so that its buffers are reused between documents, which is
    // how simdjson is meant to be used. The anchor is therefore measured at its best.
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        // A new record for each pass: simd_snapshot appends, so a reused one would grow by 2,000
        // items every time.
        Snapshot snapshot;
        simdjson::ondemand::document document;
        if (parser.iterate(text).get(document) || simd_snapshot(document, snapshot)) state.SkipWithError("refused");
        benchmark::DoNotOptimize(snapshot);
    }
    set_bytes(state);
}

// Takes the same text as read_record but fills no typed record, which is why main sets it against
// Boost's parse alone.
void parse_content_bench(benchmark::State& state) {
    const std::string& text = fixture().text;
    for (auto _ : state) {
        auto value = parse_content(text);
        benchmark::DoNotOptimize(value);
    }
    set_bytes(state);
}

void parse_tree_bench(benchmark::State& state) {
    const std::string& text = fixture().text;
    for (auto _ : state) {
        // The tree is also freed inside the loop, so the time includes taking it down.
        auto value = parse_tree(text);
        benchmark::DoNotOptimize(value);
    }
    set_bytes(state);
}

void write_record_bench(benchmark::State& state) {
    const Snapshot& snapshot = fixture().snapshot;
    for (auto _ : state) {
        // A new string is returned on each pass, so its allocation counts towards the time of
        // writing.
        auto text = to_json(snapshot);
        benchmark::DoNotOptimize(text);
    }
    set_bytes(state);
}

void anchor_boost_serialize_bench(benchmark::State& state) {
    // The byte count is that of our text, as for write_record, so the two writers are compared
    // over the same amount.
    boost_serialize(state, fixture().boost_dom, fixture().text.size());
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Build the fixture before timing starts, and report its size.
    std::cout << "json_codec_bench: " << bench::fixture().snapshot.items.size() << " items, "
              << bench::fixture().text.size() << " bytes of text\n";

    // Each pair names the measured benchmark first and its anchor second, and both must be spelled
    // as in the list above. read_record appears in two pairs, once for Boost and once for
    // simdjson, while the Boost parse serves as anchor for three.
    return bench::run_with_ratios(
        {
            {"read_record", bench::read_record_bench},
            {"anchor_boost_parse", bench::anchor_boost_parse_bench},
            {"anchor_simdjson_record", bench::anchor_simdjson_record_bench},
            {"parse_content", bench::parse_content_bench},
            {"parse_tree", bench::parse_tree_bench},
            {"write_record", bench::write_record_bench},
            {"anchor_boost_serialize", bench::anchor_boost_serialize_bench},
        },
        {{"read_record", "anchor_boost_parse"},
         {"read_record", "anchor_simdjson_record"},
         {"parse_content", "anchor_boost_parse"},
         {"parse_tree", "anchor_boost_parse"},
         {"write_record", "anchor_boost_serialize"}});
}
