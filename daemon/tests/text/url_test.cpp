// The URL parser against the web-platform-tests corpus and against Node's
// URL and URLSearchParams.
//
// Our subset leaves out hosts that need IDNA: the parser refuses them. A
// corpus case is outside the subset when its input, base or expected href
// names a host of a special scheme that, percent-decoded, holds a non-ASCII
// byte or a label starting with "xn--" (see host_needs_idna). Every other
// case, file URLs included, must pass.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "text/url.h"

namespace vantor::text {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// ---- what the WPT and Node call the parts of a URL ----------------------------

struct Parts {
    // These hold the text the URL getters give; a part that is absent is the empty string.
    std::string href, protocol, username, password, host, hostname, port, pathname, search, hash, origin;
};

// Turns our parsed form into the getters' form: the scheme gains its colon, host joins hostname
// and port, and search and hash gain their '?' and '#'.
Parts parts_of(const Url& url) {
    Parts p;
    p.href = url.href();
    p.protocol = url.scheme + ":";
    p.username = url.username;
    p.password = url.password;
    p.hostname = url.host.value_or("");
    p.port = url.port ? std::to_string(*url.port) : "";
    p.host = p.hostname + (url.port ? ":" + p.port : "");
    p.pathname = url.path;
    p.search = url.query && !url.query->empty() ? "?" + *url.query : "";
    p.hash = url.fragment && !url.fragment->empty() ? "#" + *url.fragment : "";
    p.origin = url.origin();
    return p;
}

std::string text_of(const json::value& v) { return std::string(v.as_string()); }

// Compares each part the expectation names.
void expect_parts(const json::object& expected, const Parts& got, const std::string& label) {
    // The names are those of the corpus and of Node's output, so one function serves both.
    const std::pair<const char*, const std::string*> fields[] = {
        {"href", &got.href},     {"protocol", &got.protocol}, {"username", &got.username}, {"password", &got.password},
        {"host", &got.host},     {"hostname", &got.hostname}, {"port", &got.port},         {"pathname", &got.pathname},
        {"search", &got.search}, {"hash", &got.hash},         {"origin", &got.origin},
    };
    for (const auto& [name, value] : fields) {
        // A part the expectation lacks is passed over, so a case that names no origin is not
        // failed for it.
        if (const auto* want = expected.if_contains(name)) {
            EXPECT_EQ(*value, text_of(*want)) << name << " of " << label;
        }
    }
}

// ---- the subset ------------------------------------------------------------------

std::string lower(std::string s) {
    // ASCII letters only, so UTF-8 bytes stay as they are and the locale plays no part.
    for (auto& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The text as the parser reads it: no outer C0 controls or spaces, no tabs
// or line feeds.
std::string cleaned(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string out;
    for (char c : text) {
        // These go wherever they stand: a tab inside "vantor-desktop" vanishes and leaves the
        // scheme whole.
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
    return out;
}

// The lower-cased scheme the text starts with, or "" when it has none.
std::string scheme_of(std::string_view text) {
    // The casts keep bytes from 0x80 up from reaching the ctype calls as negative values, which is
    // undefined behaviour.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return "";
    std::size_t j = 1;
    while (j < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '+' || text[j] == '-' || text[j] == '.')) {
        ++j;
    }
    // The run of scheme characters counts only when a colon ends it: "https:host/x" gives "https",
    // while "host/x" stops at the slash and gives "".
    return j < text.size() && text[j] == ':' ? lower(std::string(text.substr(0, j))) : "";
}

// Expects lower case, as scheme_of returns it. An empty scheme is not special.
bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// Whether the text names a host of a special scheme (only those go through
// IDNA) that is non-ASCII once percent-decoded or has an "xn--" label. The
// host is taken generously: after the scheme and any slashes, up to the next
// '/', '\', '?' or '#', without user info. A text without a scheme names a
// host only when it starts with two slashes, and then of the base's scheme.
bool host_needs_idna(std::string_view raw, std::string_view base_scheme) {
    const std::string text = cleaned(raw);
    std::string scheme = scheme_of(text);
    std::size_t i = scheme.empty() ? 0 : scheme.size() + 1;
    if (scheme.empty()) {
        // With no scheme and no two leading slashes, the text can only take its host from the
        // base, which outside_subset checks for itself.
        if (text.size() < 2 || (text[0] != '/' && text[0] != '\\') || (text[1] != '/' && text[1] != '\\')) {
            return false;
        }
        scheme = base_scheme;
    }
    if (!is_special_scheme(scheme)) return false;
    while (i < text.size() && (text[i] == '/' || text[i] == '\\')) ++i;
    std::string_view authority = std::string_view(text).substr(i);
    // When nothing ends the host, find_first_of gives npos and substr keeps the whole rest.
    authority = authority.substr(0, authority.find_first_of("/\\?#"));
    // The last '@' ends the user info, so "us er:p@ss@host" leaves "host".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // Decoding comes first because an escape can hide the byte looked for: "%C3%A9" is ASCII until
    // decoded. Lower-casing lets one spelling of "xn--" match them all.
    const std::string host = lower(percent_decode(authority));
    for (unsigned char c : host) {
        if (c >= 0x80) return true;
    }
    // The prefix counts only at the start of a label, the first or one after a dot.
    return host.starts_with("xn--") || host.find(".xn--") != std::string::npos;
}

bool outside_subset(const json::object& test) {
    std::string base_scheme;
    if (const auto* base = test.if_contains("base"); base && base->is_string()) {
        // The base stands alone, so it is given no base scheme: a base without a scheme names no
        // host here.
        if (host_needs_idna(text_of(*base), "")) return true;
        base_scheme = scheme_of(cleaned(text_of(*base)));
    }
    // The input may be scheme-relative, as "//host" is, and then needs the base's scheme to be
    // judged.
    if (host_needs_idna(text_of(test.at("input")), base_scheme)) return true;
    // The expected href can show an "xn--" host that the input does not. A case expected to fail
    // may have no href.
    if (const auto* href = test.if_contains("href"); href && host_needs_idna(text_of(*href), "")) return true;
    return false;
}

// ---- the corpus ------------------------------------------------------------------

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<json::object> wpt_cases() {
    std::vector<json::object> cases;
    const json::value corpus = json::parse(read_file(VANTOR_WPT_URL_DATA));
    for (const auto& entry : corpus.as_array()) {
        // The corpus array also holds bare strings, which are remarks between the cases. Objects
        // are copied out because `corpus` ends with this function.
        if (entry.is_object()) cases.push_back(entry.as_object());
    }
    return cases;
}

// The corpus is part of the repository: its absence is a failure.
#define REQUIRE_WPT() ASSERT_TRUE(fs::exists(VANTOR_WPT_URL_DATA)) << "no corpus at " << VANTOR_WPT_URL_DATA

// Parses a case as `new URL(input, base)` does: a base that fails fails all.
std::optional<Url> parse_case(const json::object& test) {
    std::optional<Url> base;
    if (const auto* b = test.if_contains("base"); b && b->is_string()) {
        base = parse_url(text_of(*b));
        if (!base) return std::nullopt;
    }
    // `base` outlives the call, which gets its address, or null when the case has no base.
    return parse_url(text_of(test.at("input")), base ? &*base : nullptr);
}

TEST(UrlWpt, EveryCaseInsideTheSubsetPasses) {
    REQUIRE_WPT();
    // `refused` and `parsed` split `ran` by what the corpus expects, not by what the parser did.
    int ran = 0, skipped = 0, refused = 0, parsed = 0;
    for (const auto& test : wpt_cases()) {
        if (outside_subset(test)) {
            ++skipped;
            continue;
        }
        ++ran;
        const std::string label = "input " + json::serialize(test.at("input")) + " base " +
                                  json::serialize(test.if_contains("base") ? *test.if_contains("base") : nullptr);
        auto url = parse_case(test);
        if (const auto* failure = test.if_contains("failure"); failure && failure->as_bool()) {
            ++refused;
            // The message is streamed only when the expectation fails, and then url holds a value,
            // so href() has something to read.
            EXPECT_FALSE(url.has_value()) << label << " parsed as " << url->href();
            continue;
        }
        ++parsed;
        // An assertion rather than an expectation, since the next line dereferences url.
        ASSERT_TRUE(url.has_value()) << label << " failed";
        expect_parts(test, parts_of(*url), label);
    }
    std::printf("WPT URL cases: %d ran (%d to refuse, %d to parse), %d skipped as outside the subset\n", ran, refused,
                parsed, skipped);
    // The two bounds guard the test itself: if the filter grew too wide or the corpus came up
    // short, the loop could pass with little checked.
    EXPECT_GT(ran, 700);
    EXPECT_LT(skipped, 150);
}

// What the standard promises: a serialized URL parses back to itself.
TEST(UrlWpt, HrefParsesBackToTheSameUrl) {
    REQUIRE_WPT();
    for (const auto& test : wpt_cases()) {
        // A case marked as a failure has no href to go round.
        if (outside_subset(test) || test.contains("failure")) continue;
        auto url = parse_case(test);
        ASSERT_TRUE(url.has_value());
        auto again = parse_url(url->href());
        ASSERT_TRUE(again.has_value()) << url->href();
        // Compares the parsed values rather than their text, so a part that moved between fields
        // is caught even where the href is the same.
        EXPECT_EQ(*again, *url) << url->href();
    }
}

// A base given as a parsed Url resolves exactly as its href would.
TEST(UrlWpt, ResolvingAgainstAParsedBaseIsStable) {
    REQUIRE_WPT();
    for (const auto& test : wpt_cases()) {
        if (outside_subset(test) || test.contains("failure")) continue;
        const auto* b = test.if_contains("base");
        if (!b || !b->is_string()) continue;
        auto base = parse_url(text_of(*b));
        ASSERT_TRUE(base.has_value());
        auto reparsed_base = parse_url(base->href());
        ASSERT_TRUE(reparsed_base.has_value());
        auto via_reparsed = parse_url(text_of(test.at("input")), &*reparsed_base);
        ASSERT_TRUE(via_reparsed.has_value());
        // The first corpus test resolves against the base parsed directly and expects the same
        // href, so the two together show that both routes agree.
        EXPECT_EQ(via_reparsed->href(), text_of(test.at("href")));
    }
}

// ---- Node ------------------------------------------------------------------------

std::string node_path() { return testing::shell_output("command -v node 2>/dev/null"); }

// Declares `node` for the rest of the test. GTEST_SKIP returns from the function it stands in, so
// this belongs straight in a test body and not in a helper.
#define SKIP_WITHOUT_NODE()               \
    const std::string node = node_path(); \
    if (node.empty()) GTEST_SKIP() << "node is not on the PATH"

// Runs `script` once with the inputs as a JSON array in a file; the script
// prints one JSON value per input, one per line.
std::vector<json::value> run_node(const std::string& node, std::string_view script, const json::array& inputs) {
    testing::TempDir dir;
    const fs::path script_file = dir.path() / "run.js";
    const fs::path input_file = dir.path() / "inputs.json";
    // Both unnamed streams are closed at the end of their statements, so the files are complete
    // before node starts.
    std::ofstream(script_file) << script;
    std::ofstream(input_file, std::ios::binary) << json::serialize(inputs);
    // Each part of the command is quoted for the shell, and the call gives back what node printed.
    std::string printed =
        testing::shell_output(testing::shell_quote(node) + " " + testing::shell_quote(script_file.string()) + " " +
                              testing::shell_quote(input_file.string()));
    std::vector<json::value> outputs;
    std::istringstream lines(printed);
    // Order is the only link between an input and its output, so callers check the count before
    // they pair them by index. A line that is not JSON makes parse throw.
    for (std::string line; std::getline(lines, line);) outputs.push_back(json::parse(line));
    return outputs;
}

// process.argv[2] is the input file, after node and the script itself. The catch is inside the
// loop so that a refused URL still prints its line; otherwise the script would end there and the
// later answers would be missing.
constexpr std::string_view kNodeUrl = R"(
const inputs = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
for (const input of inputs) {
  let out;
  try {
    const u = new URL(input);
    out = {href: u.href, protocol: u.protocol, username: u.username, password: u.password, host: u.host,
           hostname: u.hostname, port: u.port, pathname: u.pathname, search: u.search, hash: u.hash,
           origin: u.origin};
  } catch (e) {
    out = {failure: true};
  }
  console.log(JSON.stringify(out));
}
)";

// Our users' URLs and the edges around them.
const std::vector<std::string> kNodeUrlCases = {
    // deep links of our own scheme
    "vantor-desktop://library",
    "VANTOR-DESKTOP://library",
    "Vantor-Desktop://Library/",
    "vantor-desktop://library/",
    "vantor-desktop://game/abc_1.2-x~y",
    "vantor-desktop://game/a%20b",
    "vantor-desktop://game/a b",
    "vantor-desktop://game/..",
    "vantor-desktop://game/a/..",
    "vantor-desktop://game/../../x",
    "vantor-desktop://game/./a/%2e%2E/b",
    "vantor-desktop://settings/storage",
    "vantor-desktop://settings/storage?tab=disk&x=%41",
    "vantor-desktop://home?x=1",
    "vantor-desktop://home#top",
    "vantor-desktop://home?#",
    "vantor-desktop://user:pw@home/",
    "vantor-desktop://@home/",
    "vantor-desktop://home:0/",
    "vantor-desktop://home:65535/",
    "vantor-desktop://home:65536/",
    "vantor-desktop://home:80/",
    "vantor-desktop://HOME.Example/",
    "vantor-desktop://ho%41me/",
    "vantor-desktop://home\\x/",
    "vantor-desktop://ho me/",
    "vantor-desktop://[::1]/",
    "vantor-desktop://",
    "vantor-desktop:",
    "vantor-desktop:library",
    "vantor-desktop:/library",
    "vantor-desktop:///library",
    "  vantor-desktop://library  \n",
    "vantor-desk\ttop://lib\nrary",
    // platform addresses
    "https://host/auth/v1/authorize",
    "https://host/auth/v1/authorize/",
    "https://host/auth/v1//authorize",
    "https://host/auth/v1/./authorize",
    "https://host/auth/v1/x/../authorize",
    "https://host/auth/v1/%61uthorize",
    "https://HOST:443/auth/v1/authorize?client_id=a&redirect_uri=vantor-desktop%3A%2F%2Fauth",
    "https://host:444/",
    "https://host:0443/",
    "https://host:/",
    "https://host:x/",
    "https://user@host/",
    "https://user:@host/",
    "https://:pw@host/",
    "https://user:pw@host/auth",
    "https://us er:p@ss@host/",
    "https://@host/",
    "https://host/#",
    "https://host/#frag ment",
    "https://host/?q=a b'c#d",
    "https://host\\path\\to",
    "https:host/x",
    "https:///host/x",
    "https://",
    "https://ho%2Fst/",
    "https://ho%25st/",
    "https://127.0.0.1:8443/",
    "https://0x7f.1/",
    "https://2130706433/",
    "https://1.2.3.4.5/",
    "https://256.0.0.1/",
    "https://[0:0:0:0:0:0:0:1]:8443/",
    "https://[2001:db8::1:0:0:1]/",
    "https://[::ffff:192.168.0.1]/",
    "https://[1:2:3:4:5:6:7:8:9]/",
    "http://host/",
    "http://host:80/",
    "http://host:8080/path?x#y",
    "wss://realtime.host/socket",
    "wss://realtime.host:443/socket",
    "ws://realtime.host:80/",
    "ws://realtime.host:443/",
    "ftp://host:21/",
    "file:///home/user/x",
    "file://localhost/etc",
    "mailto:user@host",
    "not a url",
    "",
};

// Where Node 20's URL parts from the standard, the standard's answer instead.
struct NodeDivergence {
    // An override applies when `input` equals a case character for character; only href and
    // pathname are replaced, and the other parts still come from Node.
    std::string_view input, href, pathname;
};
// A final ".." leaves an empty segment behind, "/foo/.." giving "/foo/" (the
// corpus has it for special URLs); Node leaves none when the path was
// already empty, and only for non-special URLs.
const NodeDivergence kNodeDivergences[] = {
    {"vantor-desktop://game/..", "vantor-desktop://game/", "/"},
};

TEST(UrlNode, PartsMatchNodesUrl) {
    SKIP_WITHOUT_NODE();
    json::array inputs;
    for (const auto& c : kNodeUrlCases) inputs.emplace_back(c);
    auto expected = run_node(node, kNodeUrl, inputs);
    ASSERT_EQ(expected.size(), kNodeUrlCases.size()) << "node printed a line per case";
    for (std::size_t i = 0; i < kNodeUrlCases.size(); ++i) {
        const auto& want = expected[i].as_object();
        const std::string label = json::serialize(json::value(kNodeUrlCases[i]));
        auto url = parse_url(kNodeUrlCases[i]);
        if (want.contains("failure")) {
            EXPECT_FALSE(url.has_value()) << label << " parsed as " << url->href();
            continue;
        }
        ASSERT_TRUE(url.has_value()) << label << " failed";
        json::object adjusted = want;
        for (const auto& d : kNodeDivergences) {
            if (d.input == kNodeUrlCases[i]) {
                adjusted["href"] = d.href;
                adjusted["pathname"] = d.pathname;
            }
        }
        expect_parts(adjusted, parts_of(*url), label);
    }
}

// What the checks our programs make read: whether a part is there at all,
// which the getters above cannot tell from an empty one.
TEST(Url, ReportsWhichOptionalPartsArePresent) {
    struct Case {
        std::string_view input;
        bool has_host, has_port, has_query, has_fragment;
    };
    // A lone '?' or '#' makes the part present but empty. Port 443 is the default of https and is
    // dropped in parsing, while 444 is kept. Without "//" there is no host at all.
    const Case cases[] = {
        {"vantor-desktop://library", true, false, false, false},
        {"vantor-desktop://home?", true, false, true, false},
        {"vantor-desktop://home#", true, false, false, true},
        {"vantor-desktop://home:1/?x=1#", true, true, true, true},
        {"vantor-desktop:home", false, false, false, false},
        {"https://host:443/", true, false, false, false},
        {"https://host:444/?#", true, true, true, true},
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.input);
        ASSERT_TRUE(url.has_value()) << c.input;
        EXPECT_EQ(url->host.has_value(), c.has_host) << c.input;
        EXPECT_EQ(url->port.has_value(), c.has_port) << c.input;
        EXPECT_EQ(url->query.has_value(), c.has_query) << c.input;
        EXPECT_EQ(url->fragment.has_value(), c.has_fragment) << c.input;
    }
}

// An opaque origin prints as 'null'. Comparing those strings alone would call two file URLs the
// same origin, so the script rules 'null' out first.
constexpr std::string_view kNodeSameOrigin = R"(
const inputs = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
for (const [a, b] of inputs) {
  const oa = new URL(a).origin, ob = new URL(b).origin;
  console.log(JSON.stringify(oa !== 'null' && oa === ob));
}
)";

TEST(UrlNode, SameOriginAsNodesOrigins) {
    SKIP_WITHOUT_NODE();
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"https://host/a", "https://host:443/b"},
        {"https://host/", "https://HOST./"},
        {"https://host/", "https://host./"},
        {"https://host/", "http://host/"},
        {"https://host/", "https://host:8443/"},
        {"https://host/", "wss://host/"},
        {"wss://host/", "wss://host:443/"},
        {"ws://host/", "ws://host:80/"},
        {"http://host/", "http://host:443/"},
        {"https://user:pw@host/x?y#z", "https://host/"},
        {"https://127.0.0.1/", "https://0x7f.0.0.1/"},
        {"https://[::1]/", "https://[0::1]/"},
        {"https://a.host/", "https://b.host/"},
        {"vantor-desktop://library", "vantor-desktop://library"},
        {"file:///x", "file:///x"},
        {"blob:https://host/uuid", "https://host/"},
    };
    json::array inputs;
    for (const auto& [a, b] : pairs) inputs.push_back(json::array{json::value(a), json::value(b)});
    auto expected = run_node(node, kNodeSameOrigin, inputs);
    ASSERT_EQ(expected.size(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        auto a = parse_url(pairs[i].first);
        auto b = parse_url(pairs[i].second);
        ASSERT_TRUE(a && b) << pairs[i].first << " / " << pairs[i].second;
        EXPECT_EQ(a->same_origin(*b), expected[i].as_bool()) << pairs[i].first << " / " << pairs[i].second;
        // Asked both ways round, since the relation has to be symmetric.
        EXPECT_EQ(b->same_origin(*a), expected[i].as_bool()) << pairs[i].second << " / " << pairs[i].first;
    }
}

// ---- application/x-www-form-urlencoded --------------------------------------------

// URLSearchParams drops one leading '?'; prefixing one makes it read the
// text exactly as the plain urlencoded parser does.
constexpr std::string_view kNodeSearchParams = R"(
const inputs = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
for (const {text, pairs} of inputs) {
  const parsed = [...new URLSearchParams('?' + text)];
  console.log(JSON.stringify({parsed, serialized: new URLSearchParams(pairs).toString()}));
}
)";

std::string long_prompt() {
    // The opening puts a line feed, reserved characters, and two-, three- and four-byte UTF-8
    // characters into the text.
    std::string prompt =
        "Write a story about a lighthouse.\nIt should rhyme: a+b=c & 100% true? "
        "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 ~!*'();:@$,/#[]";
    while (prompt.size() < 8000) prompt += " more words, more lines\n";
    // Cuts to exactly 8000 bytes. What is cut is the ASCII filler, so no multi-byte character is
    // split.
    prompt.resize(8000);
    return prompt;
}

TEST(UrlEncodedNode, ParseAndSerializeMatchUrlSearchParams) {
    SKIP_WITHOUT_NODE();
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Beside ordinary pairs these hold broken escapes such as "%zz", escapes that decode to
    // ill-formed UTF-8, empty names, values and segments, repeated names, and the long prompt
    // through both of our encoders.
    const std::vector<std::string> texts = {
        "",
        "a=b",
        "a=b&c=d",
        "a+b=c+d",
        "a%20b=c%20d",
        "a%2Bb=c%2bd",
        "%zz=%z&%=%%41&%4",
        "%C3%A9=%E6%97%A5&raw=caf\xc3\xa9",
        "%C3=%FF%FE&%ED%A0%80=x",
        "a&&b&&&",
        "=x",
        "=",
        "x=",
        "x",
        "a=b=c",
        "a=1&a=2&A=3",
        "?a=b",
        "%26=%3D&a%00b=%0A",
        "code=abc&state=xyz&redirect_uri=vantor-desktop%3A%2F%2Fauth%2Fcallback",
        "prompt=" + form_urlencode(long_prompt()),
        "prompt=" + percent_encode_component(long_prompt()),
    };
    // Lists for the serializer alone: nothing at all, empty names, the printable ASCII
    // punctuation, multi-byte text, and control bytes, where the explicit 7 keeps the leading NUL.
    const std::vector<Pairs> pair_lists = {
        {},
        {{"a", "b"}},
        {{"a b", "c d"}, {"+", "%"}},
        {{"", ""}, {"", "x"}},
        {{"all", " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"}},
        {{"caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"}},
        {{"ctl", std::string("\x00\x01\x1f\x7f\t\r\n", 7)}},
        {{"prompt", long_prompt()}, {"model", "small"}},
    };
    json::array inputs;
    // One input carries a text and a pair list, so a single node run serves both directions. With
    // 21 texts and 8 lists, n is 21 and the shorter side is filled up with "" or an empty list.
    const std::size_t n = std::max(texts.size(), pair_lists.size());
    for (std::size_t i = 0; i < n; ++i) {
        json::array pairs;
        if (i < pair_lists.size()) {
            for (const auto& [name, value] : pair_lists[i]) {
                pairs.push_back(json::array{json::value(name), json::value(value)});
            }
        }
        inputs.push_back(json::object{{"text", i < texts.size() ? texts[i] : ""}, {"pairs", pairs}});
    }
    auto expected = run_node(node, kNodeSearchParams, inputs);
    ASSERT_EQ(expected.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& want = expected[i].as_object();
        // Skips the filler, which has no case of ours to compare with.
        if (i < texts.size()) {
            Pairs node_pairs;
            for (const auto& pair : want.at("parsed").as_array()) {
                node_pairs.emplace_back(text_of(pair.as_array()[0]), text_of(pair.as_array()[1]));
            }
            auto ours = parse_urlencoded(texts[i]);
            EXPECT_EQ(ours, node_pairs) << "parsing " << texts[i].substr(0, 80);
            // Reading back what we write gives the same pairs.
            EXPECT_EQ(parse_urlencoded(serialize_urlencoded(ours)), ours) << texts[i].substr(0, 80);
        }
        if (i < pair_lists.size()) {
            EXPECT_EQ(serialize_urlencoded(pair_lists[i]), text_of(want.at("serialized"))) << "serializing list " << i;
        }
    }
}

// ---- our own helpers -------------------------------------------------------------

TEST(UrlPercentEncoding, ComponentSetIsTheStandardOne) {
    // The component percent-encode set's printable ASCII members.
    const std::string_view encoded = " \"#$%&+,/:;<=>?@[\\]^`{|}";
    // Checks each ASCII byte against the set: a space must give "%20", 'a' must stay 'a'. Controls
    // and 0x7f are members besides the printable ones listed above.
    for (int c = 0; c < 0x100; ++c) {
        const std::string one(1, static_cast<char>(c));
        const bool in_set = c < 0x20 || c > 0x7E || encoded.find(static_cast<char>(c)) != std::string_view::npos;
        // Room for '%', two hex digits and the closing NUL; c stays below 0x100, so two digits
        // suffice.
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        if (c >= 0x80) continue;  // alone not UTF-8; covered below
        EXPECT_EQ(percent_encode_component(one), in_set ? std::string(escaped) : one) << "byte " << c;
    }
    EXPECT_EQ(percent_encode_component("caf\xc3\xa9 \xf0\x9f\x98\x80"), "caf%C3%A9%20%F0%9F%98%80");
    EXPECT_EQ(percent_encode_component("\xff"), "%EF%BF%BD");  // ill-formed bytes as U+FFFD
    // Nothing is lost on the way there and back for this well-formed text, line feeds and '%'
    // included.
    EXPECT_EQ(percent_decode(percent_encode_component(long_prompt())), long_prompt());
}

TEST(UrlPercentEncoding, DecodesOnlyWholeEscapes) {
    // A '%' without two hex digits stays as it is and reading goes on right after it, so "%%41"
    // gives "%A". '+' is not a space here, and "%FF" gives the raw byte, unlike the encoder, which
    // turns ill-formed bytes into U+FFFD.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"%41%62", "Ab"},
        {"%", "%"},
        {"%4", "%4"},
        {"%4g", "%4g"},
        {"%%41", "%A"},
        {"a+b", "a+b"},
        {"%00", std::string_view("\0", 1)},
        {"%C3%A9", "\xc3\xa9"},
        {"%FF", "\xff"},
        {"100%", "100%"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

}  // namespace
}  // namespace vantor::text
