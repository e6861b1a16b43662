#include "json/secret_text.h"

#include <sodium.h>

#include "json/secret_writer.h"
#include "json/writer.h"

namespace vantor::json {
namespace {

// Zeros every byte the buffer owns, then hands back any heap block. Growing
// the size to the capacity first makes the whole block part of the string, so
// writing it through data() is defined; resize() within the capacity never
// reallocates. sodium_memzero is used because a plain memset right before the
// memory dies is a dead store the optimiser may drop.
void wipe_and_release(std::string& s) noexcept {
    s.resize(s.capacity());
    sodium_memzero(s.data(), s.size());
    s.clear();
    // Swapping with an empty string frees the (now zero) heap block and
    // leaves s in its small-string area, which holds only zeros.
    std::string().swap(s);
}

// The room of the SecretsMeasured alive on this thread; 0: none is.
thread_local std::size_t measuring_room = 0;

}  // namespace

SecretText::SecretText(std::string_view text) : buf_(text) {}

SecretText::~SecretText() { wipe_and_release(buf_); }

// Moving a std::string steals a heap block or copies the small-string bytes;
// either way the source keeps bytes of its own to wipe.
SecretText::SecretText(SecretText&& other) noexcept : buf_(std::move(other.buf_)) { wipe_and_release(other.buf_); }

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        wipe_and_release(buf_);
        buf_ = std::move(other.buf_);
        wipe_and_release(other.buf_);
    }
    return *this;
}

void SecretText::clear() noexcept { wipe_and_release(buf_); }

std::string& SecretText::buffer_for_writing(std::size_t exact_size) {
    wipe_and_release(buf_);
    buf_.reserve(exact_size);
    return buf_;
}

bool operator==(const SecretText& a, const SecretText& b) noexcept {
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.buf_.data(), b.buf_.data(), a.size()) == 0;
}

void write_secret(std::string& out, const SecretText& secret) {
    if (measuring_room == 0) {
        write_string(out, secret.view());
        return;
    }
    if (secret.size() + 2 > measuring_room) {
        out.append(secret.size() + 2, '*');
        return;
    }
    // Written in room for the longest form it can take (six bytes for each
    // byte, and the quotes), so that the scratch never grows.
    std::string scratch;
    scratch.reserve(6 * secret.size() + 2);
    write_string(scratch, secret.view());
    const std::size_t size = scratch.size();
    wipe_and_release(scratch);
    out.append(size, '*');
}

SecretsMeasured::SecretsMeasured(std::size_t room) noexcept : previous_(measuring_room) {
    measuring_room = room == 0 ? 1 : room;
}
SecretsMeasured::~SecretsMeasured() { measuring_room = previous_; }

}  // namespace vantor::json
