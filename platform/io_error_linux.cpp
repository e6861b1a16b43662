/*
 * Turns error numbers into kinds and renders an IoError as text in two forms. An errno enters
 * through last_os_error or from_errno, is classified once by kind_of_errno, and keeps its number
 * beside the kind, so the system's message is looked up only when text is asked for. to_string and
 * report test the same things in the same order: a custom message first, then a non-zero number,
 * then the bare kind. Both take kind names from one table that has to run parallel to the enum.
 */
#include "platform/io_error.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace vantor::platform {

namespace {
// Indexed by the enum's numeric value, so the order here must match ErrorKind exactly: WouldBlock
// is 13 and has to be entry 13. The size comes from Uncategorized, which must therefore stay the
// last enumerator. A surplus name fails to compile, but a forgotten one compiles and leaves an
// empty string at the end.
constexpr std::array<std::string_view, static_cast<std::size_t>(ErrorKind::Uncategorized) + 1> kKindNames{
    "NotFound",
    "PermissionDenied",
    "ConnectionRefused",
    "ConnectionReset",
    "HostUnreachable",
    "NetworkUnreachable",
    "ConnectionAborted",
    "NotConnected",
    "AddrInUse",
    "AddrNotAvailable",
    "NetworkDown",
    "BrokenPipe",
    "AlreadyExists",
    "WouldBlock",
    "NotADirectory",
    "IsADirectory",
    "DirectoryNotEmpty",
    "ReadOnlyFilesystem",
    "FilesystemLoop",
    "StaleNetworkFileHandle",
    "InvalidInput",
    "InvalidData",
    "TimedOut",
    "WriteZero",
    "StorageFull",
    "NotSeekable",
    "FilesystemQuotaExceeded",
    "FileTooLarge",
    "ResourceBusy",
    "ExecutableFileBusy",
    "Deadlock",
    "CrossesDevices",
    "TooManyLinks",
    "InvalidFilename",
    "ArgumentListTooLong",
    "Interrupted",
    "Unsupported",
    "UnexpectedEof",
    "OutOfMemory",
    "Other",
    "Uncategorized",
};
}  // namespace

std::string_view kind_name(ErrorKind kind) noexcept {
    auto index = static_cast<std::size_t>(kind);
    // The bound matters only for a value cast into the enum from outside its list; it gets a name
    // instead of a read past the table.
    return index < kKindNames.size() ? kKindNames[index] : "Uncategorized";
}

ErrorKind kind_of_errno(int code) noexcept {
    switch (code) {
    case E2BIG: return ErrorKind::ArgumentListTooLong;
    case EADDRINUSE: return ErrorKind::AddrInUse;
    case EADDRNOTAVAIL: return ErrorKind::AddrNotAvailable;
    case EBUSY: return ErrorKind::ResourceBusy;
    case ECONNABORTED: return ErrorKind::ConnectionAborted;
    case ECONNREFUSED: return ErrorKind::ConnectionRefused;
    case ECONNRESET: return ErrorKind::ConnectionReset;
    case EDEADLK: return ErrorKind::Deadlock;
    case EDQUOT: return ErrorKind::FilesystemQuotaExceeded;
    case EEXIST: return ErrorKind::AlreadyExists;
    case EFBIG: return ErrorKind::FileTooLarge;
    case EHOSTUNREACH: return ErrorKind::HostUnreachable;
    case EINTR: return ErrorKind::Interrupted;
    case EINVAL: return ErrorKind::InvalidInput;
    case EISDIR: return ErrorKind::IsADirectory;
    case ELOOP: return ErrorKind::FilesystemLoop;
    case ENOENT: return ErrorKind::NotFound;
    case ENOMEM: return ErrorKind::OutOfMemory;
    case ENOSPC: return ErrorKind::StorageFull;
    case ENOSYS: return ErrorKind::Unsupported;
    case EMLINK: return ErrorKind::TooManyLinks;
    case ENAMETOOLONG: return ErrorKind::InvalidFilename;
    case ENETDOWN: return ErrorKind::NetworkDown;
    case ENETUNREACH: return ErrorKind::NetworkUnreachable;
    case ENOTCONN: return ErrorKind::NotConnected;
    case ENOTDIR: return ErrorKind::NotADirectory;
    case ENOTEMPTY: return ErrorKind::DirectoryNotEmpty;
    case EPIPE: return ErrorKind::BrokenPipe;
    case EROFS: return ErrorKind::ReadOnlyFilesystem;
    case ESPIPE: return ErrorKind::NotSeekable;
    case ESTALE: return ErrorKind::StaleNetworkFileHandle;
    case ETIMEDOUT: return ErrorKind::TimedOut;
    case ETXTBSY: return ErrorKind::ExecutableFileBusy;
    case EXDEV: return ErrorKind::CrossesDevices;
    // Both refusals fold into one kind; os_code() still tells them apart.
    case EACCES:
    case EPERM: return ErrorKind::PermissionDenied;
    // EWOULDBLOCK is the same number on Linux, so a case of its own would be a duplicate label.
    case EAGAIN: return ErrorKind::WouldBlock;
    // Zero and any number not listed end here; from_errno keeps the number, so the report can
    // still show it.
    default: return ErrorKind::Uncategorized;
    }
}

// Call it right after the failure: any library or system call in between may overwrite errno.
IoError IoError::last_os_error() { return from_errno(errno); }

std::string os_error_text(int code) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not be in buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    // Copied at once, since the text may sit in the local buffer.
    std::string out(text);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\r' || out.back() == '\t')) {
        out.pop_back();
    }
    return out;
}

// Only the quote and the backslash gain a backslash: a"b becomes "a\"b". Other characters, line
// breaks included, pass unchanged.
std::string debug_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string IoError::to_string() const {
    // The flag decides, not the text, so a custom error with an empty message gives an empty
    // string rather than its kind.
    if (custom_) return message_;
    // For code 2 this gives "No such file or directory (os error 2)".
    if (os_code_ != 0) return os_error_text(os_code_) + " (os error " + std::to_string(os_code_) + ")";
    return std::string(kind_name(kind_));
}

std::string IoError::report() const {
    if (custom_) {
        return "Custom { kind: " + std::string(kind_name(kind_)) + ", error: " + debug_quote(message_) + " }";
    }
    if (os_code_ != 0) {
        return "Os { code: " + std::to_string(os_code_) + ", kind: " + std::string(kind_name(kind_)) +
               ", message: " + debug_quote(os_error_text(os_code_)) + " }";
    }
    // An error built from errno 0 also arrives here, as Kind(Uncategorized), because 0 means that
    // there is no number.
    return "Kind(" + std::string(kind_name(kind_)) + ")";
}

}  // namespace vantor::platform
