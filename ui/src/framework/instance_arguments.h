#pragma once

// What a later start of the program hands the first one over its socket:
// its argument list and working directory. Pure, apart from the socket
// code, so that it can be fuzzed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::framework {

struct InstanceArguments {
    std::vector<std::string> args;  // the later start's argv, program path first
    std::string cwd;
};

// The wire form: the working directory and each argument, each ended by NUL.
// Decoding turns bytes that are not UTF-8 into U+FFFD.
std::string encode_instance_arguments(const InstanceArguments& arguments);
std::optional<InstanceArguments> decode_instance_arguments(std::string_view bytes);

}  // namespace vantor::framework
