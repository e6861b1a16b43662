/*
 * Gives a test its own scratch folder tied to the life of one object.
 */
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vantor::platform::testing {

// A fresh folder under /tmp, removed with everything in it when dropped.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantor-test-XXXXXX").string();
        // mkdtemp fills in the X's in place, so path_ can be copied from pattern only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // With an error_code a failed removal does not throw, which in a destructor would end the
        // process.
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace vantor::platform::testing
