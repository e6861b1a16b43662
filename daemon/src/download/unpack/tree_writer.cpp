#include "download/unpack/tree_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "download/unpack/copy.h"
#include "text/utf8.h"

namespace vantor::unpack {

namespace {

using library::Problem;

std::unexpected<Problem> rejected() { return std::unexpected(Problem::archive_rejected); }

bool write_all(int fd, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

bool control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) return true;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return true;
    }
    return false;
}

}  // namespace

// The written files, made durable apart from the writing: each file's
// writeback is asked for at once on a thread of its own (on a busy disk the
// request waits in the block layer's throttling, and the unpack has better
// to do meanwhile). A tree of large files is then synced file by file, the
// oldest as soon as too many are held, rather than by one flush of the whole
// file system, which would also write whatever else waits there, such as
// the archive being unpacked, which goes once its tree stands; a tree of
// small files takes that one flush, since a sync per file costs a device
// flush each. Without its thread, the one flush.
class FileFlusher {
public:
    struct Outcome {
        int error = 0;        // the first failed sync's errno
        bool synced = false;  // every file synced; else the file system is to be
    };

    FileFlusher() {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
        }
    }
    // Files not synced yet are closed as they are.
    ~FileFlusher() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    FileFlusher(const FileFlusher&) = delete;
    FileFlusher& operator=(const FileFlusher&) = delete;

    void add(platform::UniqueFd file, std::uint64_t bytes) {
        if (!thread_.joinable()) {
            ::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
            return;
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting; });
        waiting_.push_back({std::move(file), bytes});
        lock.unlock();
        changed_.notify_all();
    }

    Outcome finish() {
        if (!thread_.joinable()) return {};
        {
            std::lock_guard lock(mutex_);
            finishing_ = true;
        }
        changed_.notify_all();
        thread_.join();
        return {error_, file_by_file_.value_or(false)};
    }

private:
    struct Written {
        platform::UniqueFd file;
        std::uint64_t bytes;
    };

    // Bounds the descriptors held: waiting, and written back but not synced.
    static constexpr std::size_t kMostWaiting = 32;
    static constexpr std::size_t kMostHeld = 224;
    // Where a file's own sync costs less than flushing everything else.
    static constexpr std::uint64_t kLargeFile = 131'072;
    static constexpr std::size_t kSyncThreads = 8;

    bool file_by_file() {
        if (!file_by_file_) file_by_file_ = files_ > 0 && bytes_ / files_ >= kLargeFile;
        return *file_by_file_;
    }

    void sync(platform::UniqueFd file) {
        if (::fsync(file.get()) != 0 && error_ == 0) error_ = errno;
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return ending_ || finishing_ || !waiting_.empty(); });
            if (ending_) return;
            if (waiting_.empty()) break;
            Written written = std::move(waiting_.front());
            waiting_.pop_front();
            lock.unlock();
            changed_.notify_all();
            ::sync_file_range(written.file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
            ++files_;
            bytes_ += written.bytes;
            held_.push_back(std::move(written.file));
            if (held_.size() > kMostHeld) {
                if (file_by_file()) sync(std::move(held_.front()));
                held_.pop_front();
            }
            lock.lock();
        }
        lock.unlock();
        if (file_by_file()) sync_held();
        held_.clear();
    }

    // The files still held, synced by a few threads at once: their waits
    // for the device's flush overlap, and the file system joins their
    // commits.
    void sync_held() {
        const std::size_t parts = std::min<std::size_t>(kSyncThreads, held_.size());
        std::vector<int> errors(parts, 0);
        std::vector<std::thread> threads;
        auto sync_part = [this, parts, &errors](std::size_t part) {
            for (std::size_t i = part; i < held_.size(); i += parts) {
                if (::fsync(held_[i].get()) != 0 && errors[part] == 0) errors[part] = errno;
                held_[i].reset();
            }
        };
        for (std::size_t part = 1; part < parts; ++part) {
            try {
                threads.emplace_back(sync_part, part);
            } catch (const std::system_error&) {
                // Fewer threads: this one takes the part.
                sync_part(part);
            }
        }
        if (parts > 0) sync_part(0);
        for (auto& thread : threads) thread.join();
        for (int error : errors) {
            if (error != 0 && error_ == 0) error_ = error;
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Written> waiting_;
    bool ending_ = false;
    bool finishing_ = false;
    // The thread's own, until it is joined.
    std::deque<platform::UniqueFd> held_;
    std::uint64_t files_ = 0;
    std::uint64_t bytes_ = 0;
    std::optional<bool> file_by_file_;
    int error_ = 0;
    std::thread thread_;
};

std::vector<std::string> path_components(std::string_view path) {
    std::vector<std::string> components;
    for (;;) {
        auto slash = path.find('/');
        components.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) return components;
        path.remove_prefix(slash + 1);
    }
}

std::expected<void, Problem> check_entry_parents(int root_fd, std::span<const std::string> components) {
    std::string partial;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        if (!partial.empty()) partial += '/';
        partial += components[i];
        struct stat st {};
        if (::fstatat(root_fd, partial.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return {};
            return std::unexpected(Problem::storage_unavailable);
        }
        if (!S_ISDIR(st.st_mode)) return rejected();
    }
    return {};
}

TreeWriter::TreeWriter(int root_fd, StopCheck stop, Limits limits)
    : root_fd_(root_fd), stop_(std::move(stop)), limits_(limits) {}

TreeWriter::~TreeWriter() = default;

std::expected<void, Problem> TreeWriter::check_stop() const {
    if (stop_ && stop_()) return std::unexpected(Problem::cancelled);
    return {};
}

std::expected<void, Problem> TreeWriter::count_entry() {
    if (++entries_ > limits_.max_entries) return rejected();
    return {};
}

std::expected<void, Problem> TreeWriter::add_bytes(std::uint64_t n) {
    if (n > limits_.max_bytes - bytes_) return rejected();
    bytes_ += n;
    return {};
}

std::expected<void, Problem> TreeWriter::skipped(std::uint64_t declared_size) {
    if (auto r = count_entry(); !r) return r;
    return add_bytes(declared_size);
}

std::expected<int, Problem> TreeWriter::open_folder(std::span<const std::string> components) {
    if (open_fd_ && std::equal(components.begin(), components.end(), open_path_.begin(), open_path_.end()))
        return open_fd_.get();
    open_fd_.reset();
    open_path_.clear();
    platform::UniqueFd current(::fcntl(root_fd_, F_DUPFD_CLOEXEC, 0));
    if (!current) return std::unexpected(storage_problem_of(errno));
    std::string below;
    for (const auto& name : components) {
        if (!below.empty()) below += '/';
        below += name;
        if (::mkdirat(current.get(), name.c_str(), 0700) == 0) {
            made_folders_.push_back(below);
        } else if (errno != EEXIST) {
            return std::unexpected(storage_problem_of(errno));
        }
        platform::UniqueFd next(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // Something other than a real folder is in the way.
            if (errno == ENOTDIR || errno == ELOOP) return rejected();
            return std::unexpected(storage_problem_of(errno));
        }
        current = std::move(next);
    }
    open_path_.assign(components.begin(), components.end());
    open_fd_ = std::move(current);
    return open_fd_.get();
}

std::expected<void, Problem> TreeWriter::directory(std::span<const std::string> path) {
    if (auto r = check_stop(); !r) return r;
    if (auto r = count_entry(); !r) return r;
    if (auto r = check_entry_parents(root_fd_, path); !r) return r;
    ++written_;
    auto folder = open_folder(path);
    if (!folder) return std::unexpected(folder.error());
    return {};
}

std::expected<void, Problem> TreeWriter::file(std::span<const std::string> path, ByteSource& content) {
    if (auto r = check_stop(); !r) return r;
    if (auto r = count_entry(); !r) return r;
    if (auto r = check_entry_parents(root_fd_, path); !r) return r;
    ++written_;
    auto folder = open_folder(path.first(path.size() - 1));
    if (!folder) return std::unexpected(folder.error());
    platform::UniqueFd out(
        ::openat(*folder, path.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) {
        if (errno == EEXIST || errno == ELOOP) return rejected();
        return std::unexpected(storage_problem_of(errno));
    }
    if (block_.empty()) block_.resize(copy_block_size);
    std::uint64_t length = 0;
    for (;;) {
        if (auto r = check_stop(); !r) return r;
        auto got = read_full(content, block_);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
        if (auto r = add_bytes(*got); !r) return r;
        length += *got;
        if (!write_all(out.get(), std::span(block_).first(*got))) return std::unexpected(storage_problem_of(errno));
        // A short block means the source has ended (and passed its checks).
        if (*got < block_.size()) break;
    }
    // Its writeback starts now, off this thread, so that the sync at the
    // end finds little left to write.
    if (!flusher_) flusher_ = std::make_unique<FileFlusher>();
    flusher_->add(std::move(out), length);
    return {};
}

std::expected<void, Problem> TreeWriter::link(std::string_view target) {
    if (auto r = check_stop(); !r) return r;
    if (auto r = count_entry(); !r) return r;
    if (target.empty() || target.size() > 1024 || target.front() == '/' ||
        target.find('\\') != std::string_view::npos || !text::is_valid_utf8(target) || control_character(target))
        return rejected();
    ++links_;
    return {};
}

std::expected<void, Problem> TreeWriter::finish() {
    if (written_ == 0 || links_ != 0) return rejected();
    open_fd_.reset();
    // The whole tree durable before anything can be committed: every file,
    // then every folder made (the root is the commit's to sync), or the
    // file system whole.
    FileFlusher::Outcome flushed;
    if (flusher_) {
        flushed = flusher_->finish();
        flusher_.reset();
    }
    if (flushed.error != 0) return std::unexpected(storage_problem_of(flushed.error));
    if (!flushed.synced) {
        if (::syncfs(root_fd_) != 0) return std::unexpected(storage_problem_of(errno));
        return {};
    }
    for (const std::string& folder : made_folders_) {
        platform::UniqueFd fd(::openat(root_fd_, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) return std::unexpected(Problem::storage_unavailable);
        if (::fsync(fd.get()) != 0) return std::unexpected(storage_problem_of(errno));
    }
    return {};
}

}  // namespace vantor::unpack
