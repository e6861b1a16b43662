#include "framework/instance_arguments.h"

#include "text/utf8.h"

namespace vantor::framework {

std::string encode_instance_arguments(const InstanceArguments& arguments) {
    std::string out = arguments.cwd;
    out.push_back('\0');
    for (const auto& arg : arguments.args) {
        out += arg;
        out.push_back('\0');
    }
    return out;
}

std::optional<InstanceArguments> decode_instance_arguments(std::string_view bytes) {
    if (bytes.empty() || bytes.back() != '\0') return std::nullopt;
    InstanceArguments out;
    bool first = true;
    while (!bytes.empty()) {
        auto end = bytes.find('\0');
        // Arguments go on as text (to pages, into links): what is not UTF-8
        // is made so here, at the edge, as a Unicode command line would be.
        std::string part = text::to_utf8_lossy(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
        if (first)
            out.cwd = std::move(part);
        else
            out.args.push_back(std::move(part));
        first = false;
    }
    return out;
}

}  // namespace vantor::framework
