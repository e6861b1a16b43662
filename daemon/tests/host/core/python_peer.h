#pragma once

// Runs a short Python script over lines of input (one case per line, written
// to a file whose path is the script's argv[1]) and hands back its output
// lines, one per case.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vantor::test {

inline std::vector<std::string> python_lines(const std::string& script, const std::vector<std::string>& inputs,
                                             const std::string& name) {
    // A folder of the call's own: two runs of one test never share the
    // files, and none is left.
    const vantor::testing::TempDir dir;
    const std::string input = (dir.path() / (name + ".in")).string();
    const std::string program = (dir.path() / (name + ".py")).string();
    {
        std::ofstream out(input, std::ios::binary);
        for (const auto& line : inputs) out << line << '\n';
        std::ofstream code(program);
        code << script;
    }
    FILE* pipe = popen((std::string(VANTOR_PYTHON) + " " + program + " " + input).c_str(), "r");
    std::vector<std::string> lines;
    if (pipe == nullptr) return lines;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    pclose(pipe);
    return lines;
}

}  // namespace vantor::test
