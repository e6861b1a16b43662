#pragma once

// The payload records of the catalogue, idea, store-front, commerce, social,
// account, onboarding, settings, assistant, library, mods and web-game
// families, each by name: how to read one as a client and write it again,
// and values of each as the daemon writes them. Shared by the peer tests and
// the records fuzzer.

#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"

namespace vantor::testing::desktop_records {

// Reads the text as the record and writes the record again.
using Reread = json::Result<std::string> (*)(std::string_view text, const json::ReadOptions& options);

struct Kind {
    std::string_view name;
    Reread reread;
};
const std::vector<Kind>& kinds();
const Kind* find_kind(std::string_view name);

// A record as the daemon writes it: every optional value present, so that
// the array form holds every key in its place; numbers below 2^53.
struct Sample {
    std::string_view kind;
    std::string text;
    // It holds numbers kept as read (2.50) that JavaScript would write anew.
    bool numbers_as_read = false;
};
std::vector<Sample> samples();

}  // namespace vantor::testing::desktop_records
