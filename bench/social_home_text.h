// The largest social home answer the benchmarks work on: 1,000 friends, 100
// friend requests each way, 100 blocked players (ten of them friends) and
// 200 conversations, every list whole in its embedded first page.

#pragma once

#include <cstdio>
#include <string>

namespace bench {

inline std::string id(const char* prefix, int n) {
    char text[48];
    std::snprintf(text, sizeof text, "%s-%08d", prefix, n);
    return text;
}

inline std::string person(const char* id_name, const std::string& player, int n) {
    return std::string("\"") + id_name + "\":\"" + player + "\",\"displayName\":\"Player \\\"" + std::to_string(n) +
           "\\\" Ōkami\",\"handle\":\"player_" + std::to_string(n) + "\"";
}

inline std::string page(const std::string& items) { return R"({"items":[)" + items + "]}"; }

inline std::string home_text() {
    const std::string time = "2026-03-01T12:00:00.000Z";
    std::string friends, incoming, outgoing, blocks, conversations;
    for (int i = 0; i < 1000; ++i) {
        if (i) friends += ",";
        const char* state = i % 3 == 0 ? "offline" : i % 3 == 1 ? "playing" : "online";
        friends += "{" + person("playerId", id("friend", i), i) + R"(,"presence":{"state":")" + state +
                   R"(","gameId":"game-)" + std::to_string(i % 40) + R"(","gameTitle":"Game"},"updatedAt":")" + time +
                   "\"}";
    }
    for (int i = 0; i < 100; ++i) {
        const std::string sep = i ? "," : "";
        incoming += sep + "{" + person("playerId", id("in", i), i) + R"(,"updatedAt":")" + time + "\"}";
        outgoing += sep + "{" + person("playerId", id("out", i), i) + R"(,"updatedAt":")" + time + "\"}";
        // Every tenth blocked player is also a friend, and leaves the friends.
        blocks += sep + "{" + person("playerId", i % 10 == 0 ? id("friend", i) : id("blocked", i), i) +
                  R"(,"blockedAt":")" + time + "\"}";
    }
    for (int i = 0; i < 200; ++i) {
        if (i) conversations += ",";
        conversations +=
            "{" + person("playerId", id("friend", i + 1), i) + R"(,"lastMessage":{"id":"dm-)" + std::to_string(i) +
            R"(","sequence":)" + std::to_string(100 + i) + R"(,"senderId":")" + id("friend", i + 1) +
            R"(","text":"See you at eight?\nBring the 🚀 map.","createdAt":"2026-03-01T12:)" + (i % 60 < 10 ? "0" : "") +
            std::to_string(i % 60) + R"(:00.000Z"},"lastReadSequence":)" + std::to_string(99 + i) + R"(,"unread":1})";
    }
    std::string conversation_page = page(conversations);
    conversation_page.insert(conversation_page.size() - 1, R"(,"unread":200)");
    return R"({"messagingState":{"revision":17,"cursor":"m-17"},"presenceSettings":{"shareActivity":true,"revision":7},)"
           R"("party":null,"conversations":)" +
           conversation_page + R"(,"notifications":{"unread":3},"friends":)" + page(friends) +
           R"(,"friendRequests":{"incoming":)" + page(incoming) + R"(,"outgoing":)" + page(outgoing) +
           R"(},"blocks":)" + page(blocks) +
           R"(,"partyInvitations":{"incoming":{"items":[]},"outgoing":{"items":[]}}})";
}

}  // namespace bench
