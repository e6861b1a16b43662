#pragma once

// A password, token, CAPTCHA answer or invitation. Its bytes are overwritten
// with zeros before its memory is given back or reused, on every path:
// destruction, assignment over it, clear(), being moved from, and
// buffer_for_writing(). It never converts to std::string and cannot be
// streamed, so it cannot reach a log by accident.
//
// The storage is a plain std::string so that the JSON reader can decode
// straight into it (TextReader::read_string takes a std::string&). The wipe
// covers the whole capacity, the small-string area inside the object included,
// since bytes left over from a longer earlier value may sit past size().

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vantor::json {

class SecretText {
public:
    SecretText() noexcept = default;
    explicit SecretText(std::string_view text);
    ~SecretText();

    // The source is wiped and left empty.
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    // A copy made on purpose, where one is really needed.
    SecretText clone() const { return SecretText(view()); }

    std::string_view view() const noexcept { return buf_; }
    std::size_t size() const noexcept { return buf_.size(); }
    bool empty() const noexcept { return buf_.empty(); }
    void clear() noexcept;

    // For decoding in place: wipes and releases the old value, then reserves
    // at least `exact_size` bytes. Writes must stay within that size: growing
    // past it would let std::string free a copy that was never wiped.
    std::string& buffer_for_writing(std::size_t exact_size);

    // Time depends on the sizes only, never on where the bytes differ.
    friend bool operator==(const SecretText& a, const SecretText& b) noexcept;

    template <typename Char, typename Traits>
    friend std::basic_ostream<Char, Traits>& operator<<(std::basic_ostream<Char, Traits>&, const SecretText&) = delete;

private:
    std::string buf_;
};

}  // namespace vantor::json
