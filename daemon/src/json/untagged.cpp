#include "json/untagged.h"

#include <optional>
#include <utility>

#include "json/source.h"
#include "json/value.h"

namespace vantor::json {

Status read_untagged(Source& source, const UntaggedSpec& spec, void* out) {
    auto value = source.take_value();
    if (!value) return std::unexpected(value.error());
    const std::size_t last = spec.alternatives.size() - 1;
    for (std::size_t i = 0; i <= last; ++i) {
        // Each attempt starts afresh: all but the last leave the value whole,
        // copying only the texts they keep; the last may take them.
        std::optional<ValueSource> attempt;
        if (i == last)
            attempt.emplace(*value, source.dialect(), source.refuse_unknown_keys());
        else
            attempt.emplace(std::as_const(*value), source.dialect(), source.refuse_unknown_keys(),
                            ValueSource::Borrow{});
        const auto& alternative = spec.alternatives[i];
        if (alternative.codec().read(*attempt, alternative.emplace(out))) return {};
    }
    return std::unexpected(source.error("data did not match any variant of untagged enum " + spec.name));
}

void write_untagged(std::string& out, const UntaggedSpec& spec, const void* in) {
    const std::size_t index = spec.index(in);
    spec.alternatives[index].codec().write(out, spec.get(in, index));
}

}  // namespace vantor::json
