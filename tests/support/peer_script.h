#pragma once

// Running a script of a real peer (Node, Python) over many inputs in one
// process: inputs and outputs travel as one hex line each, so no byte of
// either needs quoting or can split a line.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vantor::testing {

inline std::string to_hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
    return out;
}

inline std::string from_hex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// `program script-file input-file`; the script prints one hex line per input.
inline std::vector<std::string> run_peer(const std::string& program, std::string_view script,
                                         const std::vector<std::string>& inputs,
                                         std::string_view script_name = "run.js") {
    TempDir dir;
    const std::filesystem::path script_file = dir.path() / script_name;
    const std::filesystem::path input_file = dir.path() / "inputs.txt";
    std::ofstream(script_file) << script;
    {
        std::ofstream out(input_file, std::ios::binary);
        for (const auto& input : inputs) out << to_hex(input) << '\n';
    }
    std::string printed = shell_output(shell_quote(program) + " " + shell_quote(script_file.string()) + " " +
                                       shell_quote(input_file.string()));
    std::vector<std::string> outputs;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) outputs.push_back(from_hex(line));
    return outputs;
}

// Node prints JSON.stringify(JSON.parse(input)) for each input, or why it
// refused it.
inline constexpr std::string_view kNodeStringifyParsed = R"(
const fs = require('fs');
const lines = fs.readFileSync(process.argv[2], 'latin1').split('\n').filter((l) => l.length > 0);
for (const line of lines) {
  let out;
  try {
    out = JSON.stringify(JSON.parse(Buffer.from(line, 'hex').toString('utf8')));
  } catch (e) {
    out = 'node refused: ' + e.message;
  }
  process.stdout.write(Buffer.from(out, 'utf8').toString('hex') + '\n');
}
)";

}  // namespace vantor::testing
