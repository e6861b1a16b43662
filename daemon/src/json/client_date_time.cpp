#include "json/client_date_time.h"

#include <string>

#include "json/codec.h"
#include "json/source.h"

namespace vantor::json {

namespace {

constexpr std::string_view kPremature = "premature end of input";
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kTrailing = "trailing input";
constexpr std::string_view kOutOfRange = "input is out of range";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Walks the lenient form and writes the strict one beside it, which the
// strict parser then checks for ranges and converts.
class Normalizer {
public:
    explicit Normalizer(std::string_view text) : text_(text) {}

    std::expected<std::string, std::string_view> run() {
        if (auto ok = digits(4); !ok) return std::unexpected(ok.error());
        if (auto ok = exact('-'); !ok) return std::unexpected(ok.error());
        if (auto ok = digits(2); !ok) return std::unexpected(ok.error());
        if (auto ok = exact('-'); !ok) return std::unexpected(ok.error());
        if (auto ok = digits(2); !ok) return std::unexpected(ok.error());
        if (at_end()) return std::unexpected(kPremature);
        if (char c = text_[pos_]; c != 'T' && c != 't' && c != ' ') return std::unexpected(kInvalid);
        ++pos_;
        out_ += 'T';
        for (int part = 0; part < 3; ++part) {
            if (part != 0) {
                if (auto ok = exact(':'); !ok) return std::unexpected(ok.error());
            }
            if (auto ok = digits(2); !ok) return std::unexpected(ok.error());
        }
        if (!at_end() && text_[pos_] == '.') {
            out_ += text_[pos_++];
            if (at_end()) return std::unexpected(kPremature);
            if (!is_digit(text_[pos_])) return std::unexpected(kInvalid);
            while (!at_end() && is_digit(text_[pos_])) out_ += text_[pos_++];
        }
        while (!at_end() && is_space(text_[pos_])) ++pos_;
        if (at_end()) return std::unexpected(kPremature);
        char c = text_[pos_];
        if (c == 'Z' || c == 'z') {
            ++pos_;
            out_ += 'Z';
        } else if (c == '+' || c == '-') {
            out_ += text_[pos_++];
            if (auto ok = digits(2); !ok) return std::unexpected(ok.error());
            if (auto ok = exact(':'); !ok) return std::unexpected(ok.error());
            if (auto ok = digits(2); !ok) return std::unexpected(ok.error());
        } else if (lower(c) == 'u') {
            for (char want : std::string_view("utc")) {
                if (at_end()) return std::unexpected(kPremature);
                if (lower(text_[pos_]) != want) return std::unexpected(kInvalid);
                ++pos_;
            }
            out_ += 'Z';
        } else {
            return std::unexpected(kInvalid);
        }
        while (!at_end() && is_space(text_[pos_])) ++pos_;
        if (!at_end()) return std::unexpected(kTrailing);
        return std::move(out_);
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }

    std::expected<void, std::string_view> digits(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (at_end()) return std::unexpected(kPremature);
            if (!is_digit(text_[pos_])) return std::unexpected(kInvalid);
            out_ += text_[pos_++];
        }
        return {};
    }

    std::expected<void, std::string_view> exact(char c) {
        if (at_end()) return std::unexpected(kPremature);
        if (text_[pos_] != c) return std::unexpected(kInvalid);
        out_ += text_[pos_++];
        return {};
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string out_;
};

}  // namespace

std::expected<DateTime, std::string_view> parse_client_date_time(std::string_view text) {
    auto strict = Normalizer(text).run();
    if (!strict) return std::unexpected(strict.error());
    // The form is sound here, so a refusal is a field out of its range.
    auto parsed = DateTime::parse_rfc3339(*strict);
    if (!parsed) return std::unexpected(kOutOfRange);
    return *parsed;
}

const Codec& CodecFor<DateTime>::get() {
    static const Codec codec{[](Source& source, void* out) -> Status {
                                 if (!source.dialect().client_date_time) return codecs::date_time().read(source, out);
                                 std::string text;
                                 if (auto ok = codecs::text().read(source, &text); !ok) {
                                     // "invalid type: <found>, expected a string", named as a date.
                                     std::string message = std::move(ok.error().message);
                                     constexpr std::string_view kString = "a string";
                                     if (message.ends_with(kString)) {
                                         message.replace(message.size() - kString.size(), kString.size(),
                                                         "an RFC 3339 formatted date and time string");
                                     }
                                     return std::unexpected(source.error(std::move(message)));
                                 }
                                 auto parsed = parse_client_date_time(text);
                                 if (!parsed) return std::unexpected(source.error(std::string(parsed.error())));
                                 *static_cast<DateTime*>(out) = *parsed;
                                 return {};
                             },
                             codecs::date_time().write, codecs::date_time().is_absent, codecs::date_time().is_empty};
    return codec;
}

}  // namespace vantor::json
