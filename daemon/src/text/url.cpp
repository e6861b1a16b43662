#include "text/url.h"

#include <array>
#include <cstddef>

#include "text/utf8.h"

namespace vantor::text {
namespace {

// ---- characters ------------------------------------------------------------

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
int hex_value(int c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_lower(a[i]) != to_lower(b[i])) return false;
    }
    return true;
}

// ---- percent-encode sets -----------------------------------------------------
// Input is UTF-8, so encoding each byte of a code point is the same as
// encoding the code point; every byte >= 0x7F is in every set.

using EncodeSet = bool (*)(unsigned char);

bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
bool in_fragment_set(unsigned char c) {
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c) {
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
bool in_path_set(unsigned char c) {
    return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}
bool in_userinfo_set(unsigned char c) {
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
           c == '|';
}
bool in_component_set(unsigned char c) { return in_userinfo_set(c) || (c >= '$' && c <= '&') || c == '+' || c == ','; }
bool in_form_set(unsigned char c) { return in_component_set(c) || c == '!' || (c >= '\'' && c <= ')') || c == '~'; }

void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (set(c)) {
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    } else {
        out.push_back(static_cast<char>(c));
    }
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
    for (unsigned char c : text) append_encoded(out, c, set);
}

// ---- hosts -----------------------------------------------------------------

bool is_forbidden_host(unsigned char c) {
    switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
    }
}

bool is_forbidden_domain(unsigned char c) { return is_forbidden_host(c) || c < 0x20 || c == '%' || c == 0x7F; }

// Values above 2^32 only ever fail, so the number saturates instead of
// growing without bound on long digit runs.
constexpr std::uint64_t kIpv4Overflow = std::uint64_t{1} << 40;

std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    } else if (text.size() >= 2 && text[0] == '0') {
        text.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char ch : text) {
        int digit;
        if (radix == 16 && is_hex(ch))
            digit = hex_value(ch);
        else if (radix == 10 && is_digit(ch))
            digit = ch - '0';
        else if (radix == 8 && ch >= '0' && ch <= '7')
            digit = ch - '0';
        else
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > kIpv4Overflow) value = kIpv4Overflow;
    }
    return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// "1.2.3.4", "0x7f.1" and "2130706433" all read as IPv4, so whether a host
// is a domain or an address is decided by its last label alone.
bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view text) {
    auto parts = split_dots(text);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24) out.push_back('.');
        out += std::to_string((address >> shift) & 0xFF);
    }
    return out;
}

std::optional<std::string> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    auto at = [&](std::size_t i) { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && is_hex(at(p))) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // An embedded IPv4 address fills the last two pieces.
            if (length == 0) return std::nullopt;
            p -= length;
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != -1) {
                std::optional<unsigned> v4;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (!is_digit(at(p))) return std::nullopt;
                while (is_digit(at(p))) {
                    unsigned number = static_cast<unsigned>(at(p) - '0');
                    if (!v4)
                        v4 = number;
                    else if (*v4 == 0)
                        return std::nullopt;
                    else
                        v4 = *v4 * 10 + number;
                    if (*v4 > 255) return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            if (at(p) == -1) return std::nullopt;
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }

    // Serialize: the first longest run of two or more zero pieces becomes "::".
    std::optional<std::size_t> zeros_at;
    std::size_t zeros_len = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > zeros_len) {
            zeros_at = i;
            zeros_len = j - i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    for (std::size_t i = 0; i < 8; ++i) {
        if (zeros_at && i == *zeros_at) {
            out += i == 0 ? "::" : ":";
            i += zeros_len - 1;
            continue;
        }
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            int digit = (address[i] >> shift) & 0xF;
            if (digit == 0 && leading && shift != 0) continue;
            leading = false;
            out.push_back(kHex[digit]);
        }
        if (i != 7) out.push_back(':');
    }
    out.push_back(']');
    return out;
}

std::optional<std::string> parse_opaque_host(std::string_view in) {
    for (unsigned char c : in) {
        if (is_forbidden_host(c)) return std::nullopt;
    }
    std::string out;
    append_encoded(out, in, in_c0_control_set);
    return out;
}

std::optional<std::string> parse_host(std::string_view in, bool not_special) {
    if (!in.empty() && in.front() == '[') {
        if (in.back() != ']') return std::nullopt;
        return parse_ipv6(in.substr(1, in.size() - 2));
    }
    if (not_special) return parse_opaque_host(in);
    std::string domain = percent_decode(in);
    // Domain to ASCII: for ASCII labels without "xn--" it is lower-casing;
    // anything else needs IDNA, which is outside what we accept.
    for (auto& c : domain) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        c = to_lower(c);
    }
    for (auto label : split_dots(domain)) {
        if (label.starts_with("xn--")) return std::nullopt;
    }
    for (unsigned char c : domain) {
        if (is_forbidden_domain(c)) return std::nullopt;
    }
    if (ends_in_a_number(domain)) return parse_ipv4(domain);
    return domain;
}

// ---- the state machine -------------------------------------------------------

constexpr int kEof = -1;

enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

std::optional<std::uint16_t> default_port_of(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

bool is_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|'); }
bool is_normalized_drive_letter(std::string_view s) { return is_drive_letter(s) && s[1] == ':'; }
bool starts_with_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_drive_letter(s.substr(0, 2))) return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
    return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// The URL while it is being built: the path as its list of segments.
struct Record {
    std::string scheme, username, password;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    bool opaque = false;
    std::string opaque_path;
    std::vector<std::string> segments;
    std::optional<std::string> query, fragment;

    bool special() const { return is_special_scheme(scheme); }

    void shorten_path() {
        if (scheme == "file" && segments.size() == 1 && is_normalized_drive_letter(segments[0])) return;
        if (!segments.empty()) segments.pop_back();
    }
};

Record record_of(const Url& url) {
    Record r;
    r.scheme = url.scheme;
    r.username = url.username;
    r.password = url.password;
    r.host = url.host;
    r.port = url.port;
    r.query = url.query;
    r.fragment = url.fragment;
    r.opaque = url.opaque_path;
    if (url.opaque_path) {
        r.opaque_path = url.path;
    } else if (!url.path.empty()) {
        // A segment never holds a raw '/', so the serialized path splits back.
        std::size_t start = url.path.front() == '/' ? 1 : 0;
        for (;;) {
            std::size_t slash = url.path.find('/', start);
            r.segments.push_back(url.path.substr(start, slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    return r;
}

Url url_of(Record&& r) {
    Url url;
    url.scheme = std::move(r.scheme);
    url.username = std::move(r.username);
    url.password = std::move(r.password);
    url.host = std::move(r.host);
    url.port = r.port;
    url.opaque_path = r.opaque;
    if (r.opaque) {
        url.path = std::move(r.opaque_path);
    } else {
        for (const auto& segment : r.segments) {
            url.path.push_back('/');
            url.path += segment;
        }
    }
    url.query = std::move(r.query);
    url.fragment = std::move(r.fragment);
    return url;
}

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string clean_input(std::string_view raw) {
    while (!raw.empty() && is_c0_or_space(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && is_c0_or_space(raw.back())) raw.remove_suffix(1);
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) {
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
    // The standard reads code points: make the bytes well-formed UTF-8 so
    // that byte-wise percent-encoding equals encoding each code point.
    return to_utf8_lossy(out);
}

std::optional<Record> run_parser(std::string_view input, const Record* base) {
    Record url;
    State state = State::scheme_start;
    std::string buffer;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;

    const auto n = static_cast<std::ptrdiff_t>(input.size());
    std::ptrdiff_t p = 0;
    auto at = [&](std::ptrdiff_t i) {
        return (i >= 0 && i < n) ? static_cast<int>(static_cast<unsigned char>(input[static_cast<std::size_t>(i)]))
                                 : kEof;
    };
    // The bytes after the current one.
    auto remaining = [&]() { return p + 1 < n ? input.substr(static_cast<std::size_t>(p + 1)) : std::string_view{}; };
    auto from_here = [&]() { return p < n ? input.substr(static_cast<std::size_t>(p)) : std::string_view{}; };

    for (;; ++p) {
        const int c = at(p);
        const bool slash_like = c == '/' || (url.special() && c == '\\');
        switch (state) {
        case State::scheme_start:
            if (is_alpha(c)) {
                buffer.push_back(to_lower(static_cast<char>(c)));
                state = State::scheme;
            } else {
                state = State::no_scheme;
                --p;
            }
            break;

        case State::scheme:
            if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                buffer.push_back(to_lower(static_cast<char>(c)));
            } else if (c == ':') {
                url.scheme = std::move(buffer);
                buffer.clear();
                if (url.scheme == "file") {
                    state = State::file;
                } else if (url.special() && base && base->scheme == url.scheme) {
                    state = State::special_relative_or_authority;
                } else if (url.special()) {
                    state = State::special_authority_slashes;
                } else if (remaining().starts_with('/')) {
                    state = State::path_or_authority;
                    ++p;
                } else {
                    url.opaque = true;
                    state = State::opaque_path;
                }
            } else {
                // Not a scheme after all: read the whole input again as relative.
                buffer.clear();
                url.scheme.clear();
                state = State::no_scheme;
                p = -1;
            }
            break;

        case State::no_scheme:
            if (!base || (base->opaque && c != '#')) return std::nullopt;
            if (base->opaque) {
                url.scheme = base->scheme;
                url.opaque = true;
                url.opaque_path = base->opaque_path;
                url.query = base->query;
                url.fragment = "";
                state = State::fragment;
            } else if (base->scheme != "file") {
                state = State::relative;
                --p;
            } else {
                state = State::file;
                --p;
            }
            break;

        case State::special_relative_or_authority:
            if (c == '/' && remaining().starts_with('/')) {
                state = State::special_authority_ignore_slashes;
                ++p;
            } else {
                state = State::relative;
                --p;
            }
            break;

        case State::path_or_authority:
            if (c == '/') {
                state = State::authority;
            } else {
                state = State::path;
                --p;
            }
            break;

        case State::relative:
            url.scheme = base->scheme;
            if (c == '/' || (url.special() && c == '\\')) {
                state = State::relative_slash;
            } else {
                url.username = base->username;
                url.password = base->password;
                url.host = base->host;
                url.port = base->port;
                url.segments = base->segments;
                url.query = base->query;
                if (c == '?') {
                    url.query = "";
                    state = State::query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                } else if (c != kEof) {
                    url.query.reset();
                    url.shorten_path();
                    state = State::path;
                    --p;
                }
            }
            break;

        case State::relative_slash:
            if (url.special() && (c == '/' || c == '\\')) {
                state = State::special_authority_ignore_slashes;
            } else if (c == '/') {
                state = State::authority;
            } else {
                url.username = base->username;
                url.password = base->password;
                url.host = base->host;
                url.port = base->port;
                state = State::path;
                --p;
            }
            break;

        case State::special_authority_slashes:
            state = State::special_authority_ignore_slashes;
            if (c == '/' && remaining().starts_with('/'))
                ++p;
            else
                --p;
            break;

        case State::special_authority_ignore_slashes:
            if (c != '/' && c != '\\') {
                state = State::authority;
                --p;
            }
            break;

        case State::authority:
            if (c == '@') {
                if (at_sign_seen) buffer.insert(0, "%40");
                at_sign_seen = true;
                for (unsigned char b : buffer) {
                    if (b == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    append_encoded(password_token_seen ? url.password : url.username, b, in_userinfo_set);
                }
                buffer.clear();
            } else if (c == kEof || slash_like || c == '?' || c == '#') {
                if (at_sign_seen && buffer.empty()) return std::nullopt;
                p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::host;
            } else {
                buffer.push_back(static_cast<char>(c));
            }
            break;

        case State::host:
            if (c == ':' && !inside_brackets) {
                if (buffer.empty()) return std::nullopt;
                auto host = parse_host(buffer, !url.special());
                if (!host) return std::nullopt;
                url.host = std::move(host);
                buffer.clear();
                state = State::port;
            } else if (c == kEof || slash_like || c == '?' || c == '#') {
                --p;
                if (url.special() && buffer.empty()) return std::nullopt;
                auto host = parse_host(buffer, !url.special());
                if (!host) return std::nullopt;
                url.host = std::move(host);
                buffer.clear();
                state = State::path_start;
            } else {
                if (c == '[') inside_brackets = true;
                if (c == ']') inside_brackets = false;
                buffer.push_back(static_cast<char>(c));
            }
            break;

        case State::port:
            if (is_digit(c)) {
                buffer.push_back(static_cast<char>(c));
            } else if (c == kEof || slash_like || c == '?' || c == '#') {
                if (!buffer.empty()) {
                    std::uint32_t port = 0;
                    for (char d : buffer) {
                        port = port * 10 + static_cast<std::uint32_t>(d - '0');
                        if (port > 0xFFFF) return std::nullopt;
                    }
                    if (port == default_port_of(url.scheme))
                        url.port.reset();
                    else
                        url.port = static_cast<std::uint16_t>(port);
                    buffer.clear();
                }
                state = State::path_start;
                --p;
            } else {
                return std::nullopt;
            }
            break;

        case State::file:
            url.scheme = "file";
            url.host = "";
            if (c == '/' || c == '\\') {
                state = State::file_slash;
            } else if (base && base->scheme == "file") {
                url.host = base->host;
                url.segments = base->segments;
                url.query = base->query;
                if (c == '?') {
                    url.query = "";
                    state = State::query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                } else if (c != kEof) {
                    url.query.reset();
                    if (!starts_with_drive_letter(from_here()))
                        url.shorten_path();
                    else
                        url.segments.clear();
                    state = State::path;
                    --p;
                }
            } else {
                state = State::path;
                --p;
            }
            break;

        case State::file_slash:
            if (c == '/' || c == '\\') {
                state = State::file_host;
            } else {
                if (base && base->scheme == "file") {
                    url.host = base->host;
                    if (!starts_with_drive_letter(from_here()) && !base->segments.empty() &&
                        is_normalized_drive_letter(base->segments[0])) {
                        url.segments.push_back(base->segments[0]);
                    }
                }
                state = State::path;
                --p;
            }
            break;

        case State::file_host:
            if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --p;
                if (is_drive_letter(buffer)) {
                    // "file://C:/x": the drive letter is the first segment, and
                    // the path state takes the buffer as it is.
                    state = State::path;
                } else if (buffer.empty()) {
                    url.host = "";
                    state = State::path_start;
                } else {
                    auto host = parse_host(buffer, false);
                    if (!host) return std::nullopt;
                    if (*host == "localhost") host = "";
                    url.host = std::move(host);
                    buffer.clear();
                    state = State::path_start;
                }
            } else {
                buffer.push_back(static_cast<char>(c));
            }
            break;

        case State::path_start:
            if (url.special()) {
                state = State::path;
                if (c != '/' && c != '\\') --p;
            } else if (c == '?') {
                url.query = "";
                state = State::query;
            } else if (c == '#') {
                url.fragment = "";
                state = State::fragment;
            } else if (c != kEof) {
                state = State::path;
                if (c != '/') --p;
            }
            break;

        case State::path:
            if (c == kEof || slash_like || c == '?' || c == '#') {
                if (is_double_dot(buffer)) {
                    url.shorten_path();
                    if (!slash_like) url.segments.emplace_back();
                } else if (is_single_dot(buffer)) {
                    if (!slash_like) url.segments.emplace_back();
                } else {
                    if (url.scheme == "file" && url.segments.empty() && is_drive_letter(buffer)) buffer[1] = ':';
                    url.segments.push_back(std::move(buffer));
                }
                buffer.clear();
                if (c == '?') {
                    url.query = "";
                    state = State::query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                }
            } else {
                append_encoded(buffer, static_cast<unsigned char>(c), in_path_set);
            }
            break;

        case State::opaque_path:
            if (c == '?') {
                url.query = "";
                state = State::query;
            } else if (c == '#') {
                url.fragment = "";
                state = State::fragment;
            } else if (c == ' ') {
                // An opaque path never ends in a raw space, so that dropping
                // the query or fragment later cannot change its meaning.
                auto rest = remaining();
                url.opaque_path += (rest.starts_with('?') || rest.starts_with('#')) ? "%20" : " ";
            } else if (c != kEof) {
                append_encoded(url.opaque_path, static_cast<unsigned char>(c), in_c0_control_set);
            }
            break;

        case State::query:
            if (c == '#' || c == kEof) {
                append_encoded(*url.query, buffer, url.special() ? in_special_query_set : in_query_set);
                buffer.clear();
                if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                }
            } else {
                buffer.push_back(static_cast<char>(c));
            }
            break;

        case State::fragment:
            if (c != kEof) append_encoded(*url.fragment, static_cast<unsigned char>(c), in_fragment_set);
            break;
        }
        if (p >= n) break;
    }
    return url;
}

std::string host_and_port(const Url& url) {
    std::string out = url.host.value_or("");
    if (url.port) out += ":" + std::to_string(*url.port);
    return out;
}

}  // namespace

bool Url::special() const { return is_special_scheme(scheme); }

std::uint16_t Url::default_port() const { return default_port_of(scheme).value_or(0); }

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += host_and_port(*this);
    } else if (!opaque_path && path.starts_with("//")) {
        // Without the "/." the first empty segment would read back as a host.
        out += "/.";
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::string Url::origin() const {
    if (scheme == "blob") {
        auto inner = parse_url(path);
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
        return "null";
    }
    if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
        return scheme + "://" + host_and_port(*this);
    }
    return "null";
}

bool Url::same_origin(const Url& other) const {
    std::string mine = origin();
    return mine != "null" && mine == other.origin();
}

std::optional<Url> parse_url(std::string_view input, const Url* base) {
    std::optional<Record> base_record;
    if (base) base_record = record_of(*base);
    std::string cleaned = clean_input(input);
    auto record = run_parser(cleaned, base_record ? &*base_record : nullptr);
    if (!record) return std::nullopt;
    return url_of(std::move(*record));
}

std::string percent_decode(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && is_hex(value[i + 1]) && is_hex(value[i + 2])) {
            out.push_back(static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2])));
            i += 2;
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parse_urlencoded(std::string_view input) {
    std::vector<std::pair<std::string, std::string>> out;
    auto decode = [](std::string_view part) {
        std::string plus_as_space(part);
        for (auto& c : plus_as_space) {
            if (c == '+') c = ' ';
        }
        return to_utf8_lossy(percent_decode(plus_as_space));
    };
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t amp = input.find('&', start);
        if (amp == std::string_view::npos) amp = input.size();
        std::string_view sequence = input.substr(start, amp - start);
        start = amp + 1;
        if (sequence.empty()) continue;
        std::size_t eq = sequence.find('=');
        if (eq == std::string_view::npos)
            out.emplace_back(decode(sequence), "");
        else
            out.emplace_back(decode(sequence.substr(0, eq)), decode(sequence.substr(eq + 1)));
    }
    return out;
}

std::string form_urlencode(std::string_view value) {
    std::string out;
    for (unsigned char c : to_utf8_lossy(value)) {
        if (c == ' ')
            out.push_back('+');
        else
            append_encoded(out, c, in_form_set);
    }
    return out;
}

std::string serialize_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) out.push_back('&');
        out += form_urlencode(pairs[i].first);
        out.push_back('=');
        out += form_urlencode(pairs[i].second);
    }
    return out;
}

std::string percent_encode_component(std::string_view value) {
    std::string out;
    append_encoded(out, to_utf8_lossy(value), in_component_set);
    return out;
}

}  // namespace vantor::text
