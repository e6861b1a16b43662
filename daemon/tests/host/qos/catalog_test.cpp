// The regional catalog's reader, the samples' summary and the results body
// the host may upload.

#include "host/qos/catalog.h"

#include <gtest/gtest.h>

namespace vantor::qos {
namespace {

// Uses EXPECT because ASSERT cannot return from a function with a result. Text that is not JSON is
// recorded as a failure here, so it cannot pass unnoticed for a refusal by the reader under test.
json::Value parse(std::string_view text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

// The regions go in as raw JSON and extra follows them directly, so it has to begin with its own
// comma. Queue duo and build b-1 are fixed, and the reader has to be asked for the same two.
std::string catalog_with(std::string_view regions, std::string_view extra = "") {
    return R"({"queue":"duo","buildId":"b-1","challenge":{"id":"ch:1","expiresAt":"2030-01-01T00:00:00Z"},"regions":)" +
           std::string(regions) + std::string(extra) + "}";
}

TEST(QosCatalog, ReadsUdpTargetsAndRefusesWhatIsOff) {
    const auto read = read_catalog(
        parse(catalog_with(R"([{"name":"eu","udpBeacon":"1.2.3.4:9"},{"name":"ap"},{"name":"us","udpBeacon":""}])")),
        "duo", "b-1", false);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->challenge_id, "ch:1");
    // The region ap has no beacon and us an empty one. Both are left out of the targets without
    // failing the catalog.
    EXPECT_EQ(read->targets, (std::vector<ProbeTarget>{{"eu", "1.2.3.4:9"}}));
    std::string seventeen = "[";
    // The names r0 to r16 all differ, so the count and not a repeated name is what gets refused.
    for (int i = 0; i < 17; ++i) seventeen += std::string(i ? "," : "") + R"({"name":"r)" + std::to_string(i) + "\"}";
    seventeen += "]";
    for (const auto& [name, text] : std::vector<std::pair<const char*, std::string>>{
             {"fifth member", catalog_with(R"([{"name":"eu"}])", R"(,"extra":1)")},
             {"17 regions", catalog_with(seventeen)},
             {"no regions", catalog_with("[]")},
             {"a name twice", catalog_with(R"([{"name":"eu"},{"name":"eu"}])")},
             {"a name not a slug", catalog_with(R"([{"name":"EU"}])")},
             {"129-byte beacon", catalog_with(R"([{"name":"eu","udpBeacon":")" + std::string(129, '1') + "\"}]")},
             {"non-ASCII beacon", catalog_with("[{\"name\":\"eu\",\"udpBeacon\":\"1.2.3.4:9\xC3\xA9\"}]")},
         })
        EXPECT_FALSE(read_catalog(parse(text), "duo", "b-1", false)) << name;
    EXPECT_FALSE(read_catalog(parse(catalog_with(R"([{"name":"eu"}])")), "solo", "b-1", false));
    EXPECT_FALSE(read_catalog(parse(catalog_with(R"([{"name":"eu"}])")), "duo", "b-2", false));
}

TEST(QosCatalog, WebSocketBeacons) {
    for (const auto& [text, valid] : std::vector<std::pair<std::string, bool>>{
             {"wss://eu-1.qos.example/v1/qos", true},
             {"wss://eu-1.qos.example:443/v1/qos", true},
             {"wss://eu.example:+443/v1/qos", true},
             {"ws://localhost:9000/v1/qos", true},
             {"ws://127.0.0.1:9000/v1/qos", true},
             {"ws://eu.example:9000/v1/qos", false},
             {"wss://EU.example/v1/qos", false},
             {"wss://eu.example:0/v1/qos", false},
             {"wss://eu.example/v1/qosx", false},
             {"wss://" + std::string(243, 'a') + ".b/v1/qos", false},  // 257 characters
         })
        EXPECT_EQ(is_wss_beacon(text), valid) << text;
}

// Times are in microseconds. A 0 stands for a lost sample and becomes one that is not ok, so an
// answered sample of 0 cannot be written here.
std::vector<RegionResult> of(std::string name, std::vector<std::uint32_t> rtts) {
    RegionResult out{std::move(name), {}};
    for (auto rtt : rtts) out.samples.push_back(rtt ? QosSample{1, rtt} : QosSample{0, 0});
    return {out};
}

TEST(QosSummary, MediansJitterAndLoss) {
    const std::vector<ProbeTarget> targets{{"eu", "x"}};
    // Keeps a refusal apart from a valid but empty list: the first reads invalid, the second [].
    const auto text = [&](std::vector<RegionResult> results) {
        auto summary = summarize_probe(targets, results, false);
        return summary ? json::to_text(json::Value(*summary)) : "invalid";
    };
    // The median of 10, 20 and 30 ms is 20. The distances from it are 10, 10 and 0, and their
    // median is the jitter of 10; their mean would be 6.7.
    EXPECT_EQ(text(of("eu", {10000, 30000, 20000})),
              R"([{"jitterMs":10,"loss":0,"medianRttMs":20,"region":"eu","samples":3}])");
    // With an even count the median lies halfway between the middle two, at 12.5, and both samples
    // are 2.5 away from it.
    EXPECT_EQ(text(of("eu", {10000, 15000})),
              R"([{"jitterMs":2.5,"loss":0,"medianRttMs":12.5,"region":"eu","samples":2}])");
    // Lost samples count in samples and loss, 3 of 5 giving 0.6, but not in the median.
    EXPECT_EQ(text(of("eu", {1000, 0, 1000, 0, 0})),
              R"([{"jitterMs":0,"loss":0.6,"medianRttMs":1,"region":"eu","samples":5}])");
    // A region without a single echo is left out, not reported with a loss of 1.
    EXPECT_EQ(text(of("eu", {0, 0, 0, 0, 0})), "[]");
    // One microsecond more than 30 seconds refuses the whole summary.
    EXPECT_EQ(text(of("eu", {30000001})), "invalid");
    EXPECT_EQ(text(of("eu", {1, 1, 1, 1, 1, 1})), "invalid");
    EXPECT_EQ(text(of("us", {1000})), "invalid");
    auto twice = of("eu", {1000});
    twice.push_back(twice.front());
    EXPECT_EQ(text(twice), "invalid");
    // With true the row names its method; the UDP rows have no such member.
    auto wss = summarize_probe(targets, of("eu", {1000}), true);
    EXPECT_EQ(json::to_text(json::Value(*wss)),
              R"([{"jitterMs":0,"loss":0,"medianRttMs":1,"method":"wss_echo","region":"eu","samples":1}])");
}

TEST(QosResults, BodyCheckAndRecordReader) {
    const auto body = [](std::string_view record) {
        return parse(R"({"challengeId":"ch-1","results":[)" + std::string(record) + "]}");
    };
    EXPECT_TRUE(results_body_is_valid(body(R"({"region":"eu","samples":5,"medianRttMs":20,"jitterMs":0,"loss":1})")));
    // Values this high still pass: 32 samples, and 30000 ms for both times. One sample more is
    // refused below.
    EXPECT_TRUE(results_body_is_valid(
        body(R"({"region":"eu","samples":32,"medianRttMs":30000,"jitterMs":30000,"loss":0,"method":"udp_echo"})")));
    for (
        const char* bad :
        {R"({"region":"eu","samples":5,"medianRttMs":0,"jitterMs":0,"loss":0})",
         R"({"region":"eu","samples":5,"medianRttMs":1,"jitterMs":0,"loss":1.5})",
         R"({"region":"eu","samples":33,"medianRttMs":1,"jitterMs":0,"loss":0})",
         R"({"region":"eu","samples":3,"medianRttMs":1,"jitterMs":0,"loss":0,"method":"tcp"})",
         R"({"region":"eu","samples":3,"medianRttMs":1,"jitterMs":0})",
         R"({"region":"eu","samples":3,"medianRttMs":1,"jitterMs":0,"loss":0},{"region":"eu","samples":3,"medianRttMs":1,"jitterMs":0,"loss":0})"})
        EXPECT_FALSE(results_body_is_valid(body(bad))) << bad;
    // An empty list is refused, so a summary that came out as [] does not make a valid body.
    EXPECT_FALSE(results_body_is_valid(parse(R"({"challengeId":"ch-1","results":[]})")));
    const auto record =
        read_probe_result(parse(R"({"region":"eu","samples":3,"medianRttMs":12.5,"jitterMs":2.5,"loss":0})"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->median_rtt_ms, 12.5);
    // The median has to be a JSON number; a text holding one is not converted.
    EXPECT_FALSE(read_probe_result(parse(R"({"region":"eu","samples":3,"medianRttMs":"1","jitterMs":2.5,"loss":0})")));
}

}  // namespace
}  // namespace vantor::qos
