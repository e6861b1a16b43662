// The reader against the public JSONTestSuite corpus: y_ files must be
// accepted, n_ files refused, and what we do with each i_ file is recorded.
// Every file is read three ways (content, tree, skip), which must agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "json/text_reader.h"
#include "json/value.h"

namespace vantor::json {
namespace {

namespace fs = std::filesystem;

const fs::path kParsing = fs::path(VANTOR_JSON_TEST_SUITE) / "test_parsing";

struct CorpusFile {
    std::string name;
    std::string text;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files whose names start with `prefix` ("y_", "n_", "i_" or ""), by name.
std::vector<CorpusFile> corpus(std::string_view prefix) {
    std::vector<CorpusFile> files;
    for (const auto& entry : fs::directory_iterator(kParsing)) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(".json")) continue;
        files.push_back({name, read_file(entry.path())});
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return files;
}

// The corpus is part of the repository: its absence is a failure.
#define REQUIRE_CORPUS() ASSERT_TRUE(fs::is_directory(kParsing)) << "no JSONTestSuite at " << kParsing

struct Readings {
    bool content = false;
    bool tree = false;
    bool skip = false;
    Error error;  // the content reading's, when refused
};

Readings read_all_ways(std::string_view text, unsigned depth = kDefaultDepth) {
    Readings r;
    auto content = parse_content(text, depth);
    r.content = content.has_value();
    if (!content) r.error = content.error();
    r.tree = parse_tree(text, depth).has_value();
    TextReader reader(text, depth);
    r.skip = reader.skip_value().has_value() && reader.finish().has_value();
    return r;
}

// Checks that the three readings agree and returns whether they accepted.
bool accepted(const CorpusFile& file) {
    Readings r = read_all_ways(file.text);
    EXPECT_EQ(r.tree, r.content) << file.name << ": tree reading disagrees with content reading";
    EXPECT_EQ(r.skip, r.content) << file.name << ": skip_value disagrees with content reading";
    if (!r.content) {
        EXPECT_GE(r.error.line, 1u) << file.name << ": refusal without a position";
    }
    return r.content;
}

// Files whose verdict we reverse on purpose, with the reason. None so far:
// numbers of any size are kept as text, and repeated keys are kept (content)
// or the last one wins (tree), so every y_ file reads and no n_ file does.
const std::map<std::string, std::string> kYRefusedOnPurpose = {};
const std::map<std::string, std::string> kNAcceptedOnPurpose = {};

void expect_listed_files_exist(const std::map<std::string, std::string>& table, const std::vector<CorpusFile>& files) {
    for (const auto& [name, reason] : table) {
        bool found = std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.name == name; });
        EXPECT_TRUE(found) << "stale exception " << name << " (" << reason << ")";
    }
}

TEST(JsonConformance, AcceptsEveryYesFile) {
    REQUIRE_CORPUS();
    auto files = corpus("y_");
    ASSERT_FALSE(files.empty());
    expect_listed_files_exist(kYRefusedOnPurpose, files);
    for (const auto& file : files) {
        bool want = !kYRefusedOnPurpose.contains(file.name);
        EXPECT_EQ(accepted(file), want) << file.name;
    }
}

TEST(JsonConformance, RefusesEveryNoFile) {
    REQUIRE_CORPUS();
    auto files = corpus("n_");
    ASSERT_FALSE(files.empty());
    expect_listed_files_exist(kNAcceptedOnPurpose, files);
    for (const auto& file : files) {
        bool want = kNAcceptedOnPurpose.contains(file.name);
        EXPECT_EQ(accepted(file), want) << file.name;
    }
}

// Why each i_ file goes the way it does.
constexpr const char* kAnySize = "numbers of any size or exponent are kept as their text";
constexpr const char* kSurrogate = "an escaped lone or misordered surrogate has no UTF-8 form";
constexpr const char* kNotUtf8 = "only well-formed UTF-8 is read";
constexpr const char* kDepth = "more than 127 nested levels";
constexpr const char* kBom = "a byte order mark is not white space";

struct Verdict {
    bool accepted;
    const char* reason;
};

const std::map<std::string, Verdict> kImplementationDefined = {
    {"i_number_double_huge_neg_exp.json", {true, kAnySize}},
    {"i_number_huge_exp.json", {true, kAnySize}},
    {"i_number_neg_int_huge_exp.json", {true, kAnySize}},
    {"i_number_pos_double_huge_exp.json", {true, kAnySize}},
    {"i_number_real_neg_overflow.json", {true, kAnySize}},
    {"i_number_real_pos_overflow.json", {true, kAnySize}},
    {"i_number_real_underflow.json", {true, kAnySize}},
    {"i_number_too_big_neg_int.json", {true, kAnySize}},
    {"i_number_too_big_pos_int.json", {true, kAnySize}},
    {"i_number_very_big_negative_int.json", {true, kAnySize}},

    {"i_object_key_lone_2nd_surrogate.json", {false, kSurrogate}},
    {"i_string_1st_surrogate_but_2nd_missing.json", {false, kSurrogate}},
    {"i_string_1st_valid_surrogate_2nd_invalid.json", {false, kSurrogate}},
    {"i_string_incomplete_surrogate_and_escape_valid.json", {false, kSurrogate}},
    {"i_string_incomplete_surrogate_pair.json", {false, kSurrogate}},
    {"i_string_incomplete_surrogates_escape_valid.json", {false, kSurrogate}},
    {"i_string_invalid_lonely_surrogate.json", {false, kSurrogate}},
    {"i_string_invalid_surrogate.json", {false, kSurrogate}},
    {"i_string_inverted_surrogates_U+1D11E.json", {false, kSurrogate}},
    {"i_string_lone_second_surrogate.json", {false, kSurrogate}},

    {"i_string_UTF-16LE_with_BOM.json", {false, kNotUtf8}},
    {"i_string_UTF-8_invalid_sequence.json", {false, kNotUtf8}},
    {"i_string_UTF8_surrogate_U+D800.json", {false, kNotUtf8}},
    {"i_string_invalid_utf-8.json", {false, kNotUtf8}},
    {"i_string_iso_latin_1.json", {false, kNotUtf8}},
    {"i_string_lone_utf8_continuation_byte.json", {false, kNotUtf8}},
    {"i_string_not_in_unicode_range.json", {false, kNotUtf8}},
    {"i_string_overlong_sequence_2_bytes.json", {false, kNotUtf8}},
    {"i_string_overlong_sequence_6_bytes.json", {false, kNotUtf8}},
    {"i_string_overlong_sequence_6_bytes_null.json", {false, kNotUtf8}},
    {"i_string_truncated-utf-8.json", {false, kNotUtf8}},
    {"i_string_utf16BE_no_BOM.json", {false, kNotUtf8}},
    {"i_string_utf16LE_no_BOM.json", {false, kNotUtf8}},

    {"i_structure_500_nested_arrays.json", {false, kDepth}},
    {"i_structure_UTF-8_BOM_empty_object.json", {false, kBom}},
};

TEST(JsonConformance, ImplementationDefinedFilesGoAsRecorded) {
    REQUIRE_CORPUS();
    auto files = corpus("i_");
    ASSERT_FALSE(files.empty());
    std::vector<std::string> names;
    for (const auto& file : files) {
        names.push_back(file.name);
        auto it = kImplementationDefined.find(file.name);
        if (it == kImplementationDefined.end()) {
            ADD_FAILURE() << file.name << " is not recorded; it reads as " << (accepted(file) ? "accepted" : "refused");
            continue;
        }
        EXPECT_EQ(accepted(file), it->second.accepted) << file.name << " (" << it->second.reason << ")";
    }
    for (const auto& [name, verdict] : kImplementationDefined) {
        EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end()) << "stale entry " << name;
    }
}

// The tree form of `content`: each object's keys once, ascending by bytes,
// with the value of the key's last member.
void expect_tree_of(const Value& content, const Value& tree, const std::string& where) {
    ASSERT_EQ(tree.kind(), content.kind()) << where;
    if (content.kind() == Kind::array) {
        ASSERT_EQ(tree.as_array().size(), content.as_array().size()) << where;
        for (std::size_t i = 0; i < content.as_array().size(); ++i) {
            expect_tree_of(content.as_array()[i], tree.as_array()[i], where);
        }
    } else if (content.kind() == Kind::object) {
        std::map<std::string, const Value*> last;  // std::string orders by unsigned bytes
        for (const auto& m : content.as_object()) last[m.key] = &m.value;
        const Object& members = tree.as_object();
        ASSERT_EQ(members.size(), last.size()) << where;
        auto it = last.begin();
        for (const auto& m : members) {
            EXPECT_EQ(m.key, it->first) << where;
            expect_tree_of(*it->second, m.value, where + "." + m.key);
            ++it;
        }
    } else {
        EXPECT_EQ(tree, content) << where;
    }
}

// Whatever we accept, we write in a form that reads back to the same value,
// and writing that again changes nothing.
TEST(JsonConformance, AcceptedFilesReadBackFromTheirWrittenText) {
    REQUIRE_CORPUS();
    int checked = 0;
    for (const auto& file : corpus("")) {
        auto value = parse_content(file.text);
        if (!value) continue;
        ++checked;
        std::string written = to_text(*value);
        auto again = parse_content(written);
        ASSERT_TRUE(again.has_value()) << file.name << ": " << again.error().to_string() << " in " << written;
        EXPECT_EQ(*again, *value) << file.name << ": " << written;
        EXPECT_EQ(to_text(*again), written) << file.name;
        auto tree = parse_tree(file.text);
        ASSERT_TRUE(tree.has_value()) << file.name;
        expect_tree_of(*value, *tree, file.name);
        EXPECT_EQ(parse_tree(written), tree) << file.name;
    }
    EXPECT_GT(checked, 100);
}

// The corpus has only a few of these; a string may hold none of them raw.
TEST(JsonConformance, RefusesEveryRawControlCharacterInStrings) {
    for (int c = 0; c < 0x20; ++c) {
        for (std::string text : {std::string("[\"a") + char(c) + "\"]", std::string("{\"") + char(c) + "\":1}"}) {
            Readings r = read_all_ways(text);
            EXPECT_FALSE(r.content || r.tree || r.skip) << "control character " << c;
        }
    }
    EXPECT_TRUE(read_all_ways("[\"a\x7f\"]").content) << "U+007F is not a control character here";
}

// Strings are scanned many bytes at a time: an escape, a multi-byte
// sequence, a bad byte or a control byte is found wherever it stands in the
// block, and keys read as values do.
TEST(JsonConformance, EveryPlaceInAStringIsScanned) {
    struct Special {
        std::string raw;      // as written inside the quotes
        std::string decoded;  // what it reads as; empty: refused
    };
    const Special specials[] = {
        {"\\\"", "\""},
        {"\\n", "\n"},
        {"\\u00e9", "\xc3\xa9"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xf0\x9f\x9a\x80", "\xf0\x9f\x9a\x80"},
        {"\xff", ""},
        {"\xc3", ""},
        {"\x01", ""},
        {"\x7f", "\x7f"},
        {"\\/", "/"},
        {"\\u0000", std::string(1, '\0')},
        {"\\ud83d\\ude80", "\xf0\x9f\x9a\x80"},
        {"\\udc00", ""},
        {"\\ud83d", ""},
        {"\\ud83d\\u0041", ""},
        {"\\u12g", ""},
        {"\\x", ""},
    };
    for (std::size_t length = 0; length < 40; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            for (const Special& special : specials) {
                const std::string raw = std::string(at, 'a') + special.raw + std::string(length - at, 'b');
                const std::string decoded = std::string(at, 'a') + special.decoded + std::string(length - at, 'b');
                // As a key, as a string read to its exact size, and as a
                // text decoded in one pass.
                for (int as : {0, 1, 2}) {
                    const bool as_key = as == 1;
                    const std::string text = as_key ? "{\"" + raw + "\":0}" : "\"" + raw + "\"";
                    TextReader reader(text);
                    std::string got;
                    Status ok = as_key ? reader.begin_object() : Status{};
                    if (ok && as_key) {
                        auto more = reader.next_member(got);
                        if (!more) ok = std::unexpected(more.error());
                    } else if (ok && as == 0) {
                        ok = reader.read_string(got);
                    } else if (ok) {
                        auto read = reader.read_text(got);
                        if (!read) ok = std::unexpected(read.error());
                    }
                    if (special.decoded.empty()) {
                        EXPECT_FALSE(ok) << text;
                    } else {
                        ASSERT_TRUE(ok) << text << ": " << ok.error().message;
                        EXPECT_EQ(got, decoded) << text;
                    }
                }
            }
        }
    }
}

TEST(JsonConformance, TextsThatEndInsideAnEscapeAreRefused) {
    for (std::string_view text : {"\"a\\", "\"a\\\"", "\"\\u12\"", "\"\\u12", "\"\\ud83d\\u\"", "\"\\ud83d\\"}) {
        TextReader reader(text);
        std::string got;
        EXPECT_FALSE(reader.read_text(got)) << text;
        TextReader exact(text);
        EXPECT_FALSE(exact.read_string(got)) << text;
    }
}

std::string nested(int levels, std::string_view open, std::string_view inner, std::string_view close) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    text += inner;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

TEST(JsonConformance, DepthBudgetAdmitsOneLevelLessThanItself) {
    struct Case {
        std::string name;
        std::string text;
        unsigned depth;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"127 arrays", nested(127, "[", "1", "]"), kDefaultDepth, true},
        {"128 arrays", nested(128, "[", "1", "]"), kDefaultDepth, false},
        {"127 objects", nested(126, "{\"a\":", "{}", "}"), kDefaultDepth, true},
        {"128 objects", nested(127, "{\"a\":", "{}", "}"), kDefaultDepth, false},
        {"127 mixed", nested(63, "[{\"k\":", "[]", "}]"), kDefaultDepth, true},
        {"128 mixed", nested(63, "[{\"k\":", "[[]]", "}]"), kDefaultDepth, false},
        // Closing a container gives its level back.
        {"siblings at level 127", nested(126, "[", "[],[],{}", "]"), kDefaultDepth, true},
        {"scalar under budget 1", "0", 1, true},
        {"array under budget 1", "[]", 1, false},
        {"array under budget 2", "[]", 2, true},
        {"two levels under budget 2", "[[]]", 2, false},
    };
    for (const auto& c : cases) {
        Readings r = read_all_ways(c.text, c.depth);
        EXPECT_EQ(r.content, c.accepted) << c.name;
        EXPECT_EQ(r.tree, c.accepted) << c.name;
        EXPECT_EQ(r.skip, c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(r.error.message, "recursion limit exceeded") << c.name;
        }
    }
    // Refused where the level over budget opens, not at the end.
    Readings r = read_all_ways(nested(200, "[", "", "]"));
    EXPECT_EQ(r.error.line, 1u);
    EXPECT_EQ(r.error.column, 128u);
}

}  // namespace
}  // namespace vantor::json
