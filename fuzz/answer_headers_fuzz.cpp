// The readers of platform answers' header lines: status and header lines as
// libcurl hands them over, the declared length, Retry-After and
// cache-control. Each input is split at newlines into lines; none of the
// readers may fail, and their results stay inside their ranges. Each line is
// also a cache-control value: no-store is never seen where the text does not
// hold it, always once it is listed after the value, and letter case never
// changes the answer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/answer_headers.h"
#include "provider/answer_headers.h"
#include "social/wire.h"

namespace {
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "answer_headers_fuzz: %s\n", what);
    std::abort();
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void check_cache_control(std::string_view value) {
    using vantor::http::cache_control_no_store;
    using vantor::http::HeaderList;
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
    const bool seen = cache_control_no_store(HeaderList{{"Cache-Control", std::string(value)}});
    auto lower = ascii_lower(value);
    if (lower.find("no-store") == std::string::npos) check(!seen, "no-store seen where the text has none");
    std::string upper(value);
    for (auto& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    check(cache_control_no_store(HeaderList{{"cache-control", upper}}) == seen, "letter case changed the answer");
    const bool visible = std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (visible)
        check(cache_control_no_store(HeaderList{{"CACHE-CONTROL", std::string(value) + ", No-Store"}}),
              "a listed no-store not seen");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    http::HeaderList headers;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        if (auto status = http::parse_status_line(line)) check(*status >= 100 && *status <= 999, "status range");
        if (auto header = http::parse_header_line(line)) {
            check(http::is_token(header->first), "a header name that is no token");
            headers.push_back(std::move(*header));
        }
        if (auto seconds = http::retry_after_value(line)) (void)*seconds;
        check_cache_control(line);
    }
    auto platform = provider::retry_after_seconds(headers);
    check(platform >= 1 && platform <= 3600, "platform delay range");
    auto social = social::wire::social_retry_after(headers);
    check(social >= 1 && social <= 300, "social delay range");
    (void)http::cache_control_no_store(headers);
    bool malformed = false;
    (void)http::declared_length(headers, malformed);
    return 0;
}
