/*
 * Picks the program to start for an installed game, by searching its folder or by checking a
 * target that was named. The search lists the folder in one pass and descends while the sole shown
 * entry is a real folder, opening each next one through the descriptor of the one just listed. In
 * the last folder an earlier choice wins, then a lone candidate, then a unique title match;
 * failing these, the caller gets the list. A named target is joined to the installation folder,
 * resolved and compared with the resolved root. Nothing is kept between calls.
 */
#include "game/discovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "paths/paths.h"
#include "text/utf8.h"

namespace vantor::game {

namespace {

namespace fs = std::filesystem;

// Wrapper folders entered at most.
constexpr int kMaxUnwrap = 3;

// Links have a kind of their own so that they are neither unwrapped nor taken as candidates,
// whatever they point to.
enum class EntryKind : std::uint8_t { folder, file, link, other };

struct Entry {
    std::string name;
    EntryKind kind;
};

// closedir also closes the descriptor that fdopendir took over, so a Folder owns both.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Folder = std::unique_ptr<DIR, DirCloser>;

// One pass over a folder: what the unwrapping needs (how many entries are
// not hidden, and the one when there is only one) and the candidates, in no
// order yet.
struct Listing {
    // Keeps counting past one: only_shown means something only when this ends at exactly 1.
    std::size_t shown = 0;
    std::optional<Entry> only_shown;
    std::vector<std::string> candidates;
};

// ASCII only and independent of the locale; the bytes of a multi-byte UTF-8 character pass
// unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

// The length comes first because the last four bytes are read by index: "Play.ExE" passes, "exe"
// does not.
bool ends_with_exe(std::string_view name) {
    return name.size() >= 4 && name[name.size() - 4] == '.' && lower(name[name.size() - 3]) == 'e' &&
           lower(name[name.size() - 2]) == 'x' && lower(name[name.size() - 1]) == 'e';
}

// Crash reporters, uninstallers and redistributable installers sit beside
// games and must never be started.
bool is_helper_program(std::string_view lowered_name) {
    std::string_view stem = lowered_name;
    while (stem.ends_with(".exe")) stem.remove_suffix(4);
    // These count anywhere in the name: "mycrashhandler64.exe" has the stem "mycrashhandler64" and
    // is refused.
    for (std::string_view part : {"crashhandler", "crashreport", "crashpad", "redist", "prereq"}) {
        if (stem.find(part) != std::string_view::npos) return true;
    }
    // These count only at the start: "unins000" is refused, "reunins" is not.
    for (std::string_view start : {"unins", "dxsetup", "dotnet"}) {
        if (stem.starts_with(start)) return true;
    }
    return false;
}

bool is_candidate(std::string_view name, EntryKind kind) {
    // Only regular files: a link is never launched, and nothing else can run.
    if (kind != EntryKind::file || name.starts_with('.') || !ends_with_exe(name)) return false;
    // The helper check compares with lower-case words, so the name has to be lowered first.
    return !is_helper_program(lowered(name));
}

// Hidden entries and "__MACOSX" do not count, so a folder holding "Game" and "__MACOSX" is still
// unwrapped into "Game".
bool is_shown(std::string_view name) { return !name.starts_with('.') && name != "__MACOSX"; }

EntryKind kind_of_mode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::folder;
    if (S_ISLNK(mode)) return EntryKind::link;
    if (S_ISREG(mode)) return EntryKind::file;
    return EntryKind::other;
}

// `name` is looked up below `parent`, and O_DIRECTORY makes the open fail for anything but a
// folder. `flags` lets the caller add O_NOFOLLOW.
std::expected<Folder, library::Problem> open_folder(int parent, const char* name, int flags) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    if (fd < 0) return std::unexpected(library::Problem::storage_unavailable);
    Folder folder(::fdopendir(fd));
    // fdopendir owns the descriptor only once it succeeds; after a failure it must be closed here.
    if (!folder) {
        ::close(fd);
        return std::unexpected(library::Problem::storage_unavailable);
    }
    return folder;
}

// The folder's entries as they are, links not followed; names that are not
// UTF-8 are left out.
std::expected<Listing, library::Problem> list(DIR* dir) {
    Listing listing;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (d == nullptr) {
            if (errno != 0) return std::unexpected(library::Problem::storage_unavailable);
            break;
        }
        const std::string_view name = d->d_name;
        if (name == "." || name == ".." || !text::is_valid_utf8(name)) continue;
        EntryKind kind;
        switch (d->d_type) {
        case DT_DIR: kind = EntryKind::folder; break;
        case DT_LNK: kind = EntryKind::link; break;
        case DT_REG: kind = EntryKind::file; break;
        // Some file systems do not give the type with the entry, so it is asked for. If that
        // fails, so does the whole listing, rather than being returned with an entry missing.
        case DT_UNKNOWN: {
            struct stat st {};
            if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                return std::unexpected(library::Problem::storage_unavailable);
            }
            kind = kind_of_mode(st.st_mode);
            break;
        }
        default: kind = EntryKind::other; break;
        }
        // The count rises only for shown entries, and only the first of them is stored.
        if (is_shown(name) && ++listing.shown == 1) listing.only_shown = Entry{std::string(name), kind};
        if (is_candidate(name, kind)) listing.candidates.emplace_back(name);
    }
    // With two or more shown entries the stored first one is no sole entry and is dropped.
    if (listing.shown != 1) listing.only_shown.reset();
    // readdir promises no order; sorting gives the player the same list each time.
    std::sort(listing.candidates.begin(), listing.candidates.end());
    return listing;
}

// A folder the unwrapping enters: the only shown entry, a real folder, and
// no application bundle.
const Entry* wrapper_of(const Listing& listing) {
    // The result points into `listing` and is valid only until that listing is replaced.
    if (!listing.only_shown || listing.only_shown->kind != EntryKind::folder) return nullptr;
    if (lowered(listing.only_shown->name).ends_with(".app")) return nullptr;
    return &*listing.only_shown;
}

// ASCII letters and digits, letters lower-cased.
std::string normalized(std::string_view text) {
    // "Star Quest 2" and "star-quest_2" both become "starquest2"; a title without ASCII letters or
    // digits becomes empty.
    std::string out;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) out += c;
        if (c >= 'A' && c <= 'Z') out += lower(c);
    }
    return out;
}

std::string_view title_stem(std::string_view name) {
    // Cuts at the last dot only: "My.Game.exe" gives "My.Game".
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// Component-wise: /a/bc is not inside /a/b.
bool is_inside(const fs::path& base, const fs::path& path) {
    // Compares names only, so both paths must be resolved beforehand. A path equal to `base`
    // counts as inside.
    auto p = path.begin();
    for (const auto& part : base) {
        if (p == path.end() || *p != part) return false;
        ++p;
    }
    return true;
}

fs::path join(const fs::path& base, std::string_view relative) {
    fs::path out = base;
    std::size_t start = 0;
    for (;;) {
        const auto slash = relative.find('/', start);
        out /= relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (slash == std::string_view::npos) return out;
        start = slash + 1;
    }
}

}  // namespace

std::expected<ExecutableSearch, library::Problem> find_game_executable(const fs::path& install_dir,
                                                                       const std::optional<std::string>& chosen,
                                                                       std::string_view title) {
    // No O_NOFOLLOW here: the installation folder itself may be reached through a link.
    auto folder = open_folder(AT_FDCWD, install_dir.c_str(), 0);
    if (!folder) return std::unexpected(folder.error());
    auto listing = list(folder->get());
    if (!listing) return std::unexpected(listing.error());
    fs::path current = install_dir;
    std::string prefix;
    // A folder that gets unwrapped has no candidates of its own, since its one shown entry is a
    // folder, so descending loses none. With a/b/c/d/game.exe the search stops in c and finds
    // nothing.
    for (int depth = 0; depth < kMaxUnwrap; ++depth) {
        const Entry* wrapper = wrapper_of(*listing);
        if (wrapper == nullptr) break;
        // Opened below the folder just listed, never through a link put in
        // its place since.
        auto inner = open_folder(::dirfd(folder->get()), wrapper->name.c_str(), O_NOFOLLOW);
        if (!inner) return std::unexpected(inner.error());
        // `wrapper` points into the current listing, so its name is used up before that listing is
        // replaced below.
        current /= wrapper->name;
        prefix += wrapper->name + "/";
        folder = std::move(inner);
        listing = list(folder->get());
        if (!listing) return std::unexpected(listing.error());
    }

    const std::vector<std::string>& names = listing->candidates;
    auto found = [&](const std::string& name) { return FoundExecutable{prefix + name, current / name, current}; };
    if (chosen) {
        for (const auto& name : names) {
            // Equal lengths, the prefix in front and the name behind mean equality with prefix +
            // name: "Game/" (5) and "play.exe" (8) match the 13 characters of "Game/play.exe". A
            // choice that matches nothing falls through to the rules below.
            if (prefix.size() + name.size() == chosen->size() && chosen->starts_with(prefix) &&
                chosen->ends_with(name)) {
                return found(name);
            }
        }
    }
    if (names.size() == 1) return found(names.front());
    // An empty title is skipped, as it would match a name such as "--.exe", which normalizes to
    // nothing too.
    if (const std::string wanted = normalized(title); !wanted.empty()) {
        const std::string* match = nullptr;
        std::size_t matches = 0;
        for (const auto& name : names) {
            if (normalized(title_stem(name)) == wanted) {
                match = &name;
                ++matches;
            }
        }
        // Two matches, such as "StarQuest.exe" and "star-quest.exe", decide nothing, and the
        // player is asked.
        if (matches == 1) return found(*match);
    }
    if (names.empty()) return NoExecutable{};
    Candidates candidates;
    candidates.programs.reserve(names.size());
    for (const auto& name : names) candidates.programs.push_back(prefix + name);
    return candidates;
}

std::expected<FoundExecutable, library::Problem> resolve_launch_target(const fs::path& install_dir,
                                                                       std::string_view entry,
                                                                       std::string_view executable) {
    // Checked before any joining, so that no unchecked text becomes part of a path.
    if (!paths::is_safe_relative_path(entry) || !paths::is_safe_relative_path(executable)) {
        return std::unexpected(library::Problem::invalid_release);
    }
    const fs::path entry_path = join(install_dir, entry);
    const fs::path executable_path = join(install_dir, executable);
    const fs::path working_dir = entry_path.parent_path();
    if (working_dir.empty()) return std::unexpected(library::Problem::invalid_release);

    constexpr auto kMissing = library::Problem::program_missing;
    struct stat st {};
    // lstat does not follow a link in the last place, so a linked executable is refused even if
    // its target lies inside.
    if (::lstat(executable_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(kMissing);
    // A link on the way may point anywhere: what counts is where the paths
    // resolve to.
    std::error_code error;
    // The root is resolved as well: if the installation folder is reached through a link, resolved
    // paths would not begin with its unresolved form.
    const fs::path root = fs::canonical(install_dir, error);
    if (error) return std::unexpected(kMissing);
    fs::path resolved_executable = fs::canonical(executable_path, error);
    if (error || !is_inside(root, resolved_executable)) return std::unexpected(kMissing);
    fs::path resolved_working_dir = fs::canonical(working_dir, error);
    if (error || !is_inside(root, resolved_working_dir)) return std::unexpected(kMissing);
    return FoundExecutable{std::string(entry), std::move(resolved_executable), std::move(resolved_working_dir)};
}

}  // namespace vantor::game
