#pragma once

// Putting a copy of a folder tree in place of an install folder: a fresh
// temporary folder beside it, filled without following any link, every file
// and folder synced, then swapped in so that the target is only ever the old
// tree or the new one. Blocking file work, for the blocking pool.

#include <atomic>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "library/records.h"
#include "platform/unique_fd.h"

namespace vantor {

using library::Problem;

// Creates the folder and its missing parents (0700); an existing folder is
// fine, anything else in its place is not.
std::optional<Problem> create_dir_checked(const std::filesystem::path& path);

}  // namespace vantor

namespace vantor::unpack {

// Read by the jobs between entries and blocks; true: stop.
using StopFlag = std::atomic<bool>;

// not_enough_space for a full disk or an exceeded quota, else
// storage_unavailable.
Problem storage_problem_of(int error);

// A temporary folder "NAME.unpack-XXXXXX" in a folder that is held open, so
// that the work goes on in the folder first opened whatever its name comes
// to point at. Removed with everything in it unless committed.
class UnpackDir {
public:
    UnpackDir(platform::UniqueFd parent, std::string name, platform::UniqueFd self)
        : parent_(std::move(parent)), name_(std::move(name)), self_(std::move(self)) {}
    UnpackDir(UnpackDir&&) = default;
    UnpackDir& operator=(UnpackDir&&) = delete;
    UnpackDir(const UnpackDir&) = delete;
    ~UnpackDir();

    int parent_fd() const { return parent_.get(); }
    int fd() const { return self_.get(); }
    const std::string& name() const { return name_; }
    // Taken over: no longer removed when dropped.
    void release() { released_ = true; }

private:
    platform::UniqueFd parent_;
    std::string name_;
    platform::UniqueFd self_;
    bool released_ = false;
};

// "NAME.unpack-" and six random letters and digits inside `folder`; a name
// already taken is drawn again.
std::expected<UnpackDir, Problem> create_unpack_dir(const std::filesystem::path& folder, std::string_view name);
// The same inside an opened folder.
std::expected<UnpackDir, Problem> create_unpack_dir_at(int folder_fd, std::string_view name);

// Copies the tree under `source` into the temporary folder: at most 64
// levels, a link or anything but a file or folder refused, the stop flag
// read before every entry and every 256 KiB block. Files come out 0600 and
// folders 0700, each synced.
std::optional<Problem> copy_tree(const std::filesystem::path& source, const UnpackDir& target, const StopFlag& stop);

// Puts the temporary folder in place of `installed` (`folder`/HEX.game):
// exchanged with an existing folder in one rename where the file system can,
// else the old folder set aside under a retired name first and put back when
// the second rename fails. A link or file in the way is storage_unavailable
// and stays. The temporary folder is gone afterwards either way.
std::optional<Problem> commit_unpacked_dir(const std::filesystem::path& folder, std::string_view hex, UnpackDir temp,
                                           const std::filesystem::path& installed);

// The whole sequence: a temporary folder beside `target`, the copy, a stop
// check, the swap. On failure `target` is as it was.
std::optional<Problem> copy_into_place(const std::filesystem::path& source, const std::filesystem::path& target,
                                       const StopFlag& stop);

namespace detail {
// Letters and digits drawn evenly from the system's random source.
std::string random_letters_and_digits(std::size_t length);
// How a commit swaps: the exchange when the file system has it, or the two
// renames alone (tests take both roads).
enum class Swap { exchange, renames };
// `base` names the retired folder: BASE.unpack-retired-...
std::optional<Problem> commit_at(UnpackDir temp, std::string_view base, std::string_view installed_name, Swap swap);
// Removes an entry of an opened folder with everything below it, never
// following a link; true when nothing is left.
bool remove_tree_at(int parent_fd, const std::string& name);
}  // namespace detail

}  // namespace vantor::unpack
