// The payload records against real peers: what the daemon writes is what
// Node's JSON.stringify(JSON.parse(text)) prints, and the array form that
// Python makes of each record reads as the same record.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/desktop_records.h"
#include "tests/support/peer_script.h"
#include "tests/support/record_cases.h"

namespace vantor::testing {
namespace {

using namespace desktop_records;

std::vector<std::string> texts(const std::vector<Sample>& all) {
    std::vector<std::string> out;
    for (const auto& s : all) out.push_back(s.text);
    return out;
}

// The samples without numbers kept as read (2.50), which JavaScript and
// Python would write anew (2.5); those are left to the record tests.
std::vector<Sample> written_anew_by_peers() {
    std::vector<Sample> out;
    for (auto& s : samples()) {
        if (!s.numbers_as_read) out.push_back(std::move(s));
    }
    return out;
}

TEST(RecordPeers, EverySampleIsWrittenAsNodeWritesIt) {
    const std::string node = shell_output("command -v node 2>/dev/null");
    if (node.empty()) GTEST_SKIP() << "node is not on the PATH";
    const auto all = written_anew_by_peers();
    auto printed = run_peer(node, kNodeStringifyParsed, texts(all));
    ASSERT_EQ(printed.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].text, printed[i]) << all[i].kind;
}

// Each object becomes the list of its values, nested records too; a tagged
// enum's tag is its first key, so it becomes the array form's first element.
// The Sparks order is read from an object only and stays one; the free
// values of the assistant's actions are no records and stay as they are.
constexpr std::string_view kArrayForm = R"(
import json, sys
def array_form(v):
    if isinstance(v, dict):
        if "orderId" in v:
            return {k: array_form(x) for k, x in v.items()}
        return [x if k in ("action", "actions") else array_form(x) for k, x in v.items()]
    if isinstance(v, list):
        return [array_form(x) for x in v]
    return v
for line in open(sys.argv[1]):
    value = json.loads(bytes.fromhex(line.strip()).decode("utf-8"))
    out = json.dumps(array_form(value), ensure_ascii=False, separators=(",", ":"))
    print(out.encode("utf-8").hex())
)";

TEST(RecordPeers, PythonsArrayFormReadsAsTheSameRecord) {
    const auto all = written_anew_by_peers();
    auto arrays = run_peer("/usr/bin/python3", kArrayForm, texts(all), "array_form.py");
    ASSERT_EQ(arrays.size(), all.size());
    std::size_t objects_kept = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Kind* kind = find_kind(all[i].kind);
        ASSERT_NE(kind, nullptr) << all[i].kind;
        auto again = kind->reread(arrays[i], kResponse);
        ASSERT_TRUE(again.has_value()) << all[i].kind << ": " << arrays[i] << ": " << again.error().message;
        EXPECT_EQ(*again, all[i].text) << all[i].kind;
        if (arrays[i].starts_with('{')) ++objects_kept;
    }
    EXPECT_EQ(objects_kept, 1u);  // the Sparks order
}

// The snapshots as a third party reads their description: Debian's
// python3-jsonschema checks each against its schema.
constexpr std::string_view kSchemaCheck = R"(
import json, sys, jsonschema
for line in open(sys.argv[1]):
    schema_file, text = bytes.fromhex(line.strip()).decode("utf-8").split("\n", 1)
    schema = json.load(open(schema_file))
    try:
        jsonschema.Draft202012Validator(schema).validate(json.loads(text))
        out = "ok"
    except jsonschema.ValidationError as e:
        out = e.message
    print(out.encode("utf-8").hex())
)";

TEST(RecordPeers, SnapshotsPassTheirSchemas) {
    if (shell_output("/usr/bin/python3 -c 'import jsonschema' 2>/dev/null && echo yes").empty()) {
        GTEST_SKIP() << "python3-jsonschema is not installed";
    }
    const std::string dir = VANTOR_RECORD_SCHEMAS;
    std::vector<std::string> inputs;
    for (const auto& s : samples()) {
        if (s.kind == "social::Snapshot") inputs.push_back(dir + "/social_snapshot.schema.json\n" + s.text);
        if (s.kind == "library::Snapshot") inputs.push_back(dir + "/library_snapshot.schema.json\n" + s.text);
    }
    // What the schemas must refuse, so that a pass means something.
    inputs.push_back(dir + "/library_snapshot.schema.json\n{}");
    auto checked = run_peer("/usr/bin/python3", kSchemaCheck, inputs, "schema_check.py");
    ASSERT_EQ(checked.size(), inputs.size());
    for (std::size_t i = 0; i + 1 < inputs.size(); ++i) EXPECT_EQ(checked[i], "ok") << inputs[i];
    EXPECT_NE(checked.back(), "ok");
    EXPECT_GE(inputs.size(), 4u);
}

// Every kind has a sample, and every sample reads back as itself.
TEST(RecordPeers, SamplesCoverEveryKind) {
    const auto all = samples();
    for (const auto& kind : kinds()) {
        bool found = false;
        for (const auto& s : all) {
            if (s.kind != kind.name) continue;
            found = true;
            auto again = kind.reread(s.text, kResponse);
            ASSERT_TRUE(again.has_value()) << s.kind << ": " << again.error().message;
            EXPECT_EQ(*again, s.text);
        }
        EXPECT_TRUE(found) << kind.name;
    }
}

}  // namespace
}  // namespace vantor::testing
