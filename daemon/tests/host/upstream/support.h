#pragma once

// What the upstream codec's tests share: requests from JSON text, protoc's
// raw reading of a body, and bodies written from protobuf text format.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/model/upstream_request.h"
#include "json/value.h"

namespace vantor::upstream_test {

inline json::Value parse(std::string_view text) {
    auto value = json::parse_content(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

inline model::UpstreamRequest request(std::string method, std::string path,
                                      std::optional<std::string_view> body = std::nullopt) {
    model::UpstreamRequest r;
    r.method = std::move(method);
    r.path = std::move(path);
    if (body) r.body = parse(*body);
    return r;
}

inline std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// `protoc --decode_raw` of the bytes: the peer's own reading of the wire.
inline std::string decode_raw(const std::vector<std::uint8_t>& bytes) {
    char path[] = "/tmp/upstream_raw_XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    std::FILE* file = ::fdopen(fd, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    std::string command = std::string("protoc --decode_raw < ") + path + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << out;
    ::unlink(path);
    return out;
}

// A message of the package written from protobuf text format.
std::vector<std::uint8_t> body_from_text(std::string_view type, std::string_view text);

}  // namespace vantor::upstream_test
