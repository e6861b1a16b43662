/*
 * Splits output between a budgeted log part and a wrapping ring: `keep` advances both for each
 * chunk, while `tail` and `ending` only read the state it leaves.
 */
#include "game/output_tail.h"

#include <algorithm>
#include <cstring>

namespace vantor::game::output {

std::string_view Keeper::keep(std::string_view chunk) {
    // `written_` never passes `kLogBytes`, so this subtraction cannot wrap around.
    const std::size_t to_log = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), kLogBytes - written_));
    written_ += to_log;
    not_saved_ += chunk.size() - to_log;

    // Only the chunk's last ring-full can survive in the ring.
    std::string_view kept = chunk.size() > kTailBytes ? chunk.substr(chunk.size() - kTailBytes) : chunk;
    while (!kept.empty()) {
        const std::size_t n = std::min(kept.size(), kTailBytes - next_);
        std::memcpy(ring_.data() + next_, kept.data(), n);
        next_ = (next_ + n) % kTailBytes;
        kept.remove_prefix(n);
    }
    size_ = std::min(size_ + std::min(chunk.size(), kTailBytes), kTailBytes);
    return chunk.substr(0, to_log);
}

std::string Keeper::tail() const {
    std::string out;
    out.reserve(size_);
    // Adding `kTailBytes` first keeps the unsigned sum from going below zero: `next_` 10 and
    // `size_` 100 give 4006, so 90 bytes precede the wrap and 10 follow it.
    const std::size_t first = (next_ + kTailBytes - size_) % kTailBytes;
    const std::size_t before_wrap = std::min(size_, kTailBytes - first);
    out.append(ring_.data() + first, before_wrap);
    out.append(ring_.data(), size_ - before_wrap);
    return out;
}

std::string Keeper::ending() const {
    std::string out;
    // With 5000 unsaved bytes and a full ring, this reports 904 and the ring supplies the other
    // 4096.
    if (not_saved_ > size_) out = "\n[" + std::to_string(not_saved_ - size_) + " bytes not saved]\n";
    const std::size_t last = static_cast<std::size_t>(std::min<std::uint64_t>(not_saved_, size_));
    out += tail().substr(size_ - last);
    return out;
}

}  // namespace vantor::game::output
