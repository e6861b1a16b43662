/*
 * Turns the bytes of one connection into at most one request, with bounds on its parts.
 * read_request does the work over a byte source it is handed: it gathers bytes up to the blank
 * line, has parse_head cut them into views, has normalize_headers copy the fields, settles the
 * body length and reads exactly that much. Its outcome is a request, a refusal that can be
 * answered, or a drop that is not. read_host_request runs it on the live connection under one
 * deadline, while read_arrived_request first runs it over a peeked copy and takes bytes off the
 * connection only once a whole request has come of it.
 */
#include "host/http/reader.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "host/answers.h"
#include "host/contract/table.h"
#include "text/identifiers.h"
#include "text/utf8.h"

namespace vantor::host::http {

namespace {

using platform::ErrorKind;
using platform::IoError;

bool is_token_char(char c) {
    if (c >= 'a' && c <= 'z') return true;
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_token_char); }

// Takes one CR LF ended line off the front of `rest`; none when a line
// holds a bare CR or LF.
std::optional<std::string_view> next_line(std::string_view& rest) {
    // One pass: the first CR or LF either starts the line's CR LF or is bare.
    const auto end = std::ranges::find_if(rest, [](char c) { return c == '\r' || c == '\n'; });
    // On failure rest is left untouched. A lone LF, a CR at the very end and a CR before some
    // other byte all fail here, so a stray line end is never taken as part of a line.
    if (end == rest.end() || *end != '\r' || end + 1 == rest.end() || end[1] != '\n') return std::nullopt;
    const auto line = rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
    rest.remove_prefix(line.size() + 2);
    return line;
}

ReadOutcome dropped(IoError error) {
    ReadOutcome outcome;
    outcome.dropped = Dropped{std::move(error)};
    return outcome;
}
ReadOutcome dropped(std::string_view message, ErrorKind kind = ErrorKind::InvalidData) {
    return dropped(IoError::custom(kind, std::string(message)));
}
// The message is kept as a view, so it must point at text that outlives the outcome; the calls
// here pass constants from the header. A drop owns its text instead.
ReadOutcome refused(std::string_view message) {
    ReadOutcome outcome;
    outcome.refusal = Refusal{message};
    return outcome;
}

// An unsigned decimal that fits in 64 bits, a single leading '+' allowed.
std::optional<std::uint64_t> content_length(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    // from_chars takes no plus sign, which is why one is cut off first. The digit test then
    // refuses a second sign: +12 gives 12, while ++12 and a lone + give none.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow: 18446744073709551616 is one past the largest 64-bit value
    // and ends here as none, not as a small wrapped length.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

platform::IoResult<std::size_t> read_retrying(const ReadSome& read, std::span<std::uint8_t> buffer) {
    while (true) {
        auto got = read(buffer);
        if (!got && got.error().kind() == ErrorKind::Interrupted) continue;
        return got;
    }
}

}  // namespace

// The result holds views into head, so the bytes behind it must stay in place and unchanged while
// the result is in use.
std::optional<ParsedHead> parse_head(std::string_view head) {
    std::string_view rest = head;
    const auto request_line = next_line(rest);
    if (!request_line) return std::nullopt;
    ParsedHead parsed;
    const auto first_space = request_line->find(' ');
    if (first_space == std::string_view::npos) return std::nullopt;
    const auto second_space = request_line->find(' ', first_space + 1);
    if (second_space == std::string_view::npos) return std::nullopt;
    parsed.method = request_line->substr(0, first_space);
    parsed.path = request_line->substr(first_space + 1, second_space - first_space - 1);
    // A third space stays in the version: GET /a b HTTP/1.1 leaves "b HTTP/1.1", ten bytes, which
    // the length test below refuses.
    const auto version = request_line->substr(second_space + 1);
    if (!is_token(parsed.method) || parsed.path.empty()) return std::nullopt;
    if (std::ranges::any_of(parsed.path, [](char c) {
            // Where char is signed, a byte such as 0xC3 would be negative and pass for a control
            // byte; as unsigned it is 195 and allowed.
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7F;
        }))
        return std::nullopt;
    if (version.size() != 8 || !version.starts_with("HTTP/1.") || version[7] < '0' || version[7] > '9')
        return std::nullopt;
    parsed.minor_version = version[7] - '0';
    while (true) {
        const auto line = next_line(rest);
        if (!line) return std::nullopt;
        if (line->empty()) break;
        // Tested before the field is added, so 64 fields pass and a 65th fails the whole head.
        if (parsed.fields.size() == kMaxFields) return std::nullopt;
        const auto colon = line->find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const auto name = line->substr(0, colon);
        // A field name followed by white space, or a folded line, is not a
        // field we can read safely.
        if (!is_token(name)) return std::nullopt;
        // The white space around a value is not part of it (RFC 9110's OWS).
        auto value = line->substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        // Control bytes other than a tab are no field value (RFC 9110), and
        // a logged or forwarded value must not carry them.
        if (std::ranges::any_of(value, [](char c) {
                const auto byte = static_cast<unsigned char>(c);
                return (byte < 0x20 && byte != '\t') || byte == 0x7f;
            }))
            return std::nullopt;
        parsed.fields.push_back(RawField{name, value});
    }
    // The blank line must be the end of head; read_request cuts the buffer just behind it and
    // keeps body bytes apart.
    if (!rest.empty()) return std::nullopt;
    return parsed;
}

platform::IoResult<HeaderMap> normalize_headers(std::span<const RawField> fields) {
    HeaderMap map;
    for (const auto& field : fields) {
        if (field.name.size() > kMaxFieldName || field.value.size() > kMaxFieldValue)
            return std::unexpected(IoError::custom(ErrorKind::InvalidData, std::string(kFieldBoundExceeded)));
        if (!text::is_valid_utf8(field.value))
            return std::unexpected(IoError::custom(ErrorKind::InvalidData, "HTTP header value is not UTF-8"));
        std::string name(field.name);
        // Names that differ only in case share one key after this, so read_request sees a repeated
        // Content-Length however each was spelled.
        std::ranges::transform(name, name.begin(),
                               [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        map[std::move(name)].emplace_back(text::trim_white_space(field.value));
    }
    return map;
}

std::uint64_t body_bound(std::string_view path) {
    constexpr std::string_view kPrefix = "/v1/op/";
    if (!path.starts_with(kPrefix)) return kDefaultBodyBound;
    // Everything behind the prefix is looked up as the operation's name. A row can raise the bound
    // but not lower it: a row of 1000 bytes still gives 65536.
    const auto* row = contract::find(path.substr(kPrefix.size()));
    return row == nullptr ? kDefaultBodyBound : std::max(row->max_request_bytes, kDefaultBodyBound);
}

ReadOutcome read_request(const ReadSome& read, std::chrono::steady_clock::time_point accepted_at) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(kHeadRead);
    std::array<std::uint8_t, kHeadRead> scratch{};
    std::uint64_t bytes_read = 0;
    std::size_t head_end = 0;
    while (true) {
        if (buffer.size() >= 4) {
            constexpr std::array<std::uint8_t, 4> kEnd{'\r', '\n', '\r', '\n'};
            // Searched from the start each time, so an end split over two reads is found. It comes
            // before the bound test, so body bytes that arrived with the head do not count against
            // the head.
            const auto found = std::ranges::search(buffer, kEnd);
            if (!found.empty()) {
                head_end = static_cast<std::size_t>(found.end() - buffer.begin());
                break;
            }
            if (buffer.size() > kHeadBound) return dropped(kHeaderBoundExceeded);
        }
        auto got = read_retrying(read, scratch);
        if (!got) return dropped(std::move(got.error()));
        if (*got == 0) return dropped(kHeadTruncated, ErrorKind::UnexpectedEof);
        buffer.insert(buffer.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(*got));
        bytes_read += *got;
        if (buffer.size() > kExchangeBound) return dropped(kExchangeBoundExceeded);
    }
    std::vector<std::uint8_t> body(buffer.begin() + static_cast<std::ptrdiff_t>(head_end), buffer.end());
    // The views in parsed point into buffer, so buffer must not change until the method and path
    // have been copied into the request.
    const std::string_view head(reinterpret_cast<const char*>(buffer.data()), head_end);

    const auto parsed = parse_head(head);
    if (!parsed || parsed->minor_version != 1) return dropped("HTTP head is not an HTTP/1.1 request");
    if (parsed->method.size() > kMaxMethod || parsed->path.size() > kMaxPath || !parsed->path.starts_with('/'))
        return dropped("HTTP request line out of bounds");
    auto headers = normalize_headers(parsed->fields);
    if (!headers) return dropped(std::move(headers.error()));

    // Asked before the length, so a request that carries both fields gets this answer and its
    // content length is not looked at.
    if (headers->contains("transfer-encoding")) return refused(kTransferEncoding);
    std::uint64_t length = 0;
    if (const auto field = headers->find("content-length"); field != headers->end()) {
        if (field->second.size() != 1) return dropped("HTTP content length repeated");
        const auto value = content_length(field->second.front());
        if (!value || *value > body_bound(parsed->path)) return dropped("HTTP content length out of bounds");
        length = *value;
    } else if (parsed->method == "POST") {
        // Only a POST must state its length; another method without one goes on with a length of
        // 0.
        return refused(kContentLengthRequired);
    }
    if (parsed->method == "GET" && length != 0) return refused(kGetBody);
    // A connection carries one request, so bytes beyond the stated length have no place. Passing
    // this test also keeps the subtraction in the loop below from wrapping.
    if (body.size() > length) return dropped("HTTP bytes past the body");

    // The bound was checked above, so this reserve is what the route allows.
    body.reserve(static_cast<std::size_t>(length));
    std::array<std::uint8_t, kBodyRead> body_scratch{};
    while (body.size() < length) {
        // Asks for no more than the body still lacks, so bytes_read ends as exactly the head plus
        // the stated length. read_arrived_request counts on that when it takes the bytes off the
        // connection.
        const auto want = std::min<std::uint64_t>(length - body.size(), kBodyRead);
        auto got = read_retrying(read, std::span(body_scratch).first(static_cast<std::size_t>(want)));
        if (!got) return dropped(std::move(got.error()));
        if (*got == 0) return dropped("HTTP body was truncated", ErrorKind::UnexpectedEof);
        body.insert(body.end(), body_scratch.begin(), body_scratch.begin() + static_cast<std::ptrdiff_t>(*got));
        bytes_read += *got;
    }

    HostRequest request;
    request.method = std::string(parsed->method);
    request.path = std::string(parsed->path);
    request.body = std::move(body);
    request.headers = std::move(*headers);
    request.accepted_at = accepted_at;
    request.bytes_read = bytes_read;
    ReadOutcome outcome;
    outcome.request = std::move(request);
    return outcome;
}

std::optional<HostRequest> read_host_request(const game::transport::Connection& connection,
                                             std::chrono::steady_clock::time_point accepted_at) {
    // One deadline for the whole head and body, from the acceptance.
    const auto deadline = accepted_at + connection.timeout();
    auto outcome = read_request(
        [&](std::span<std::uint8_t> buffer) { return game::transport::read_before(connection, buffer, deadline); },
        accepted_at);
    // The connection stays open on this path, since the answer still has to be written on it.
    if (outcome.request) return std::move(outcome.request);
    if (outcome.refusal) {
        channel::write_problem(connection, 400, "invalid_shape", outcome.refusal->message, false);
    }
    game::transport::close(connection);
    return std::nullopt;
}

std::optional<HostRequest> read_arrived_request(const game::transport::Connection& connection,
                                                std::chrono::steady_clock::time_point accepted_at) {
    // A small request is what comes whole at once; a larger one is read as it comes.
    std::array<std::uint8_t, kHeadBound + 1> arrived{};
    auto peeked = game::transport::peek_now(connection, arrived);
    if (!peeked || *peeked == 0) return std::nullopt;
    std::span<const std::uint8_t> left = std::span(arrived).first(*peeked);
    // Read as the connection would give them, the end of what came standing
    // for the end of input: a request cut there is no request yet.
    auto outcome = read_request(
        [&](std::span<std::uint8_t> buffer) -> platform::IoResult<std::size_t> {
            // Once left is used up this gives 0, which read_request takes for the end of input.
            // With a body of 100 bytes stated and 40 arrived, it drops the request as truncated
            // and nothing is taken.
            const std::size_t n = std::min(buffer.size(), left.size());
            std::copy_n(left.begin(), n, buffer.begin());
            left = left.subspan(n);
            return n;
        },
        accepted_at);
    if (!outcome.request) return std::nullopt;
    std::size_t taken = 0;
    // bytes_read cannot exceed what was peeked, so first stays within arrived. The array is only a
    // sink by now, because the request owns copies of its texts.
    while (taken < outcome.request->bytes_read) {
        auto got = game::transport::read_with_deadline(
            connection, std::span(arrived).first(static_cast<std::size_t>(outcome.request->bytes_read - taken)));
        // Bytes that were there a moment ago can only fail to come with the connection itself.
        if (!got || *got == 0) return std::nullopt;
        taken += *got;
    }
    return std::move(outcome.request);
}

}  // namespace vantor::host::http
