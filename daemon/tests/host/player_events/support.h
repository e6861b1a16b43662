#pragma once

// What the event feed's tests share: frame texts built from a header and a
// payload member, and protoc's own reading of the bytes made for a game.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::player_events_test {

// A frame with a valid header and the given members after it.
inline std::string frame(std::string_view type, std::string_view members = {}) {
    std::string out = R"({"v":1,"type":")";
    out += type;
    out += R"(","cursor":"e1_5","playerId":"p1","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1700000000000,)"
           R"("projectionVersion":5)";
    if (!members.empty()) {
        out += ',';
        out += members;
    }
    out += '}';
    return out;
}

inline std::string run(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << out;
    return out;
}

// A file of its own per call: tests run side by side.
inline std::string write_temp(std::string_view name, const void* data, std::size_t size) {
    std::string path = ::testing::TempDir() + std::string(name) + "-XXXXXX";
    const int fd = ::mkstemp(path.data());
    EXPECT_GE(fd, 0);
    std::FILE* file = ::fdopen(fd, "wb");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}

// `protoc --decode` of a `PlayerEvent`: the peer's reading, by field name.
inline std::string protoc_decode(const std::vector<std::uint8_t>& bytes,
                                 std::string_view type = "vantor.platform.v1.PlayerEvent",
                                 std::string_view file = "player_event.proto") {
    const std::string path = write_temp("player_event.bin", bytes.data(), bytes.size());
    auto decoded = run("protoc --decode=" + std::string(type) + " -I" VANTOR_PROTO_DIR " " + std::string(file) + " < " +
                       path + " 2>&1");
    std::remove(path.c_str());
    return decoded;
}

inline std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace vantor::player_events_test
