#include "framework/display_environment.h"

#include <cstdlib>
#include <string_view>

extern char** environ;

namespace vantor::framework {

namespace {

struct Setting {
    const char* name;
    const char* value;
};

// GDK's GL off (no GL visuals, no GLX at start) and WebKit's DMA-BUF
// renderer off: with acceleration never used, the views draw from shared
// memory either way. JavaScriptCore's optimising tiers off in the web
// process: a launcher's script never runs hot enough to pay back the 8 MiB
// that their compilers and code keep, and its first page draws no later
// (its baseline JIT stays).
constexpr Setting kSettings[] = {
    {"GDK_GL", "disable"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"JSC_useDFGJIT", "false"}};

std::vector<std::string>& set_names() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace

void set_display_environment() {
    for (const auto& setting : kSettings) {
        if (std::getenv(setting.name) != nullptr) continue;
        if (::setenv(setting.name, setting.value, 0) == 0) set_names().emplace_back(setting.name);
    }
}

const std::vector<std::string>& display_environment_set() { return set_names(); }

std::vector<std::string> child_environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        bool ours = false;
        for (const auto& name : set_names())
            if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') ours = true;
        if (!ours) entries.emplace_back(text);
    }
    return entries;
}

std::vector<char*> environment_array(std::vector<std::string>& entries) {
    std::vector<char*> array;
    array.reserve(entries.size() + 1);
    for (auto& entry : entries) array.push_back(entry.data());
    array.push_back(nullptr);
    return array;
}

}  // namespace vantor::framework
