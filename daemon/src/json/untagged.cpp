#include "json/untagged.h"

#include "json/source.h"
#include "json/value.h"

namespace vantor::json {

Status read_untagged(Source& source, const UntaggedSpec& spec, void* out) {
    auto value = source.take_value();
    if (!value) return std::unexpected(value.error());
    for (std::size_t i = 0; i < spec.alternatives.size(); ++i) {
        const auto& alternative = spec.alternatives[i];
        // Each attempt starts afresh: a failed one may have consumed its copy.
        Value copy = i + 1 == spec.alternatives.size() ? std::move(*value) : *value;
        ValueSource attempt(copy, source.dialect(), source.refuse_unknown_keys());
        if (alternative.codec().read(attempt, alternative.emplace(out))) return {};
    }
    return std::unexpected(source.error("data did not match any variant of untagged enum " + spec.name));
}

void write_untagged(std::string& out, const UntaggedSpec& spec, const void* in) {
    const std::size_t index = spec.index(in);
    spec.alternatives[index].codec().write(out, spec.get(in, index));
}

}  // namespace vantor::json
