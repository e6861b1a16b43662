// URL parsing of outside text (deep links, addresses handed back by web
// views): a URL that parses serialises to an href that parses to itself, and
// the deep-link and test-link parsers never fail on any input. A social
// request address keeps the path it was given, whatever the path.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "environment/deep_link.h"
#include "private_version/private_versions.h"
#include "social/wire_rules.h"
#include "text/url.h"
#include "text/utf8.h"

namespace {
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "url_fuzz: %s\n", what);
    std::abort();
}
std::vector<std::pair<std::string, std::string>> pairs_of(const vantor::social::wire::QueryPairs& query) {
    return {query.begin(), query.end()};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto url = vantor::text::parse_url(text)) {
        auto href = url->href();
        auto again = vantor::text::parse_url(href);
        check(again.has_value(), "an href does not parse");
        check(again->href() == href, "an href does not parse to itself");
        (void)url->origin();
    }
    for (auto environment : {vantor::environment::Environment::production, vantor::environment::Environment::staging}) {
        (void)vantor::environment::parse_deep_link(environment, text);
        (void)vantor::private_version::parse_test_link(environment, text);
    }
    (void)vantor::environment::create_link(text);
    auto pairs = vantor::text::parse_urlencoded(text);
    (void)vantor::text::serialize_urlencoded(pairs);

    // The input as a path, and as the value of a query pair.
    constexpr std::string_view kBase = "https://api.vantor.test";
    if (auto url = vantor::social::wire::endpoint_url(kBase, text, {})) {
        auto parsed = vantor::text::parse_url(*url);
        check(parsed.has_value(), "a social address does not parse");
        check(parsed->path == text, "a social address changed its path");
        check(!parsed->query, "a social address without pairs has a query");
    }
    vantor::social::wire::QueryPairs query{{"cursor", std::string(text)}};
    auto queried = vantor::social::wire::endpoint_url(kBase, "/v1/social/friends", query);
    check(queried.has_value(), "a social query is refused");
    auto parsed = vantor::text::parse_url(*queried);
    check(parsed && parsed->query, "a social query does not parse");
    auto back = vantor::text::parse_urlencoded(*parsed->query);
    // Text that is not UTF-8 reads back with replacement characters.
    if (vantor::text::is_valid_utf8(text)) check(back == pairs_of(query), "a social query does not read back");
    return 0;
}
