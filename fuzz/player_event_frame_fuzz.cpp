// Player event frames as the host keeps them and converts them for a game:
// a frame that parses converts, and converts to the same bytes twice.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/player_events/game_event.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor::player_events;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = parse_frame(text);
    const auto first = frame_to_game_event(text);
    if (parsed.has_value() != first.has_value() || (!parsed && parsed.error() != first.error())) {
        std::fprintf(stderr, "player_event_frame_fuzz: conversion disagrees with parsing\n");
        std::abort();
    }
    if (first && *frame_to_game_event(text) != *first) {
        std::fprintf(stderr, "player_event_frame_fuzz: the same frame gave other bytes\n");
        std::abort();
    }
    return 0;
}
