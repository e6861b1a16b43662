#pragma once

// What the unpack tests compare: a folder tree as a map, and the temporary
// folders left beside an install folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace vantor::unpack::testing_support {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every entry below `root`: files with their content, folders as "<dir>",
// anything else (links included) as "<other>".
inline std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        auto relative = fs::relative(it->path(), root).string();
        if (it->is_symlink())
            tree[relative] = "<other>";
        else if (it->is_directory())
            tree[relative] = "<dir>";
        else if (it->is_regular_file())
            tree[relative] = read_file(it->path());
        else
            tree[relative] = "<other>";
    }
    return tree;
}

// The "<hex>.unpack-" folders in `content`.
inline std::size_t unpack_folders(const fs::path& content, const std::string& hex) {
    std::size_t n = 0;
    for (const auto& item : fs::directory_iterator(content))
        if (item.path().filename().string().starts_with(hex + ".unpack-")) ++n;
    return n;
}

// Archives made once per test program, each group when first needed: the
// groups of a fixture script ("hostile", "hostile-many", "valid",
// "valid-many"), picked by the name, and "peers", made by `make_peers`.
class Fixtures {
public:
    using Maker = void (*)(const fs::path& folder);
    // `valid_many`: the start of the names in "valid-many".
    Fixtures(std::string script, std::string valid_many, Maker make_peers)
        : script_(std::move(script)), valid_many_(std::move(valid_many)), make_peers_(make_peers) {}

    const fs::path& path() const { return dir_.path(); }
    fs::path get(const std::string& name) {
        make(name.starts_with("hostile-200001") ? "hostile-many"
             : name.starts_with("hostile-")     ? "hostile"
             : name.starts_with(valid_many_)    ? "valid-many"
             : name.starts_with("valid-")       ? "valid"
                                                : "peers");
        return dir_.path() / name;
    }
    void make(const std::string& group) {
        if (!made_.insert(group).second) return;
        if (group == "peers") return make_peers_(dir_.path());
        testing::shell_output("/usr/bin/python3 " + testing::shell_quote(script_) + " " +
                              testing::shell_quote(dir_.path().string()) + " " + group + " 2>/dev/null");
    }

private:
    testing::TempDir dir_;
    std::string script_;
    std::string valid_many_;
    Maker make_peers_;
    std::set<std::string> made_;
};

// A test suite over one set of fixtures, made by `Self::make_fixtures()`
// and removed after the suite.
template <typename Self>
class FixtureTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { fixtures_.reset(); }
    static Fixtures& fixtures() {
        if (!fixtures_) fixtures_ = Self::make_fixtures();
        return *fixtures_;
    }
    static fs::path fixture(const std::string& name) { return fixtures().get(name); }
    static void make(const std::string& group) { fixtures().make(group); }

private:
    static inline std::unique_ptr<Fixtures> fixtures_;
};

}  // namespace vantor::unpack::testing_support
