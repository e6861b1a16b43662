#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vantor::platform {

// The kinds an I/O failure can have. Their names are part of the control
// tool's output ("Kind(TimedOut)"), so they are spelled as printed.
enum class ErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    ConnectionRefused,
    ConnectionReset,
    HostUnreachable,
    NetworkUnreachable,
    ConnectionAborted,
    NotConnected,
    AddrInUse,
    AddrNotAvailable,
    NetworkDown,
    BrokenPipe,
    AlreadyExists,
    WouldBlock,
    NotADirectory,
    IsADirectory,
    DirectoryNotEmpty,
    ReadOnlyFilesystem,
    FilesystemLoop,
    StaleNetworkFileHandle,
    InvalidInput,
    InvalidData,
    TimedOut,
    WriteZero,
    StorageFull,
    NotSeekable,
    FilesystemQuotaExceeded,
    FileTooLarge,
    ResourceBusy,
    ExecutableFileBusy,
    Deadlock,
    CrossesDevices,
    TooManyLinks,
    InvalidFilename,
    ArgumentListTooLong,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    OutOfMemory,
    Other,
    Uncategorized,
};

std::string_view kind_name(ErrorKind kind) noexcept;

// Which kind an operating-system error number belongs to.
ErrorKind kind_of_errno(int code) noexcept;

// An I/O failure: a kind and, besides, either a fixed message, the
// operating system's error number, or nothing.
class IoError {
public:
    static IoError from_kind(ErrorKind kind) { return IoError(kind, 0, {}); }
    static IoError custom(ErrorKind kind, std::string message) { return IoError(kind, 0, std::move(message), true); }
    static IoError from_errno(int code) { return IoError(kind_of_errno(code), code, {}); }
    // The current errno.
    static IoError last_os_error();

    ErrorKind kind() const noexcept { return kind_; }
    // The operating system's error number, or 0 when the error has none.
    int os_code() const noexcept { return os_code_; }
    bool has_message() const noexcept { return custom_; }
    // The fixed message; empty for an OS error or a bare kind.
    const std::string& message() const noexcept { return message_; }

    // Human text: the message, the system's text for the code, or the kind.
    std::string to_string() const;
    // The debug form printed by the control tool:
    //   Custom { kind: InvalidData, error: "invalid desktop message" }
    //   Kind(TimedOut)
    //   Os { code: 2, kind: NotFound, message: "No such file or directory" }
    std::string report() const;

    friend bool operator==(const IoError&, const IoError&) = default;

private:
    IoError(ErrorKind kind, int os_code, std::string message, bool custom = false)
        : kind_(kind), os_code_(os_code), custom_(custom), message_(std::move(message)) {}

    ErrorKind kind_;
    int os_code_;
    bool custom_;
    std::string message_;
};

template <typename T>
using IoResult = std::expected<T, IoError>;

inline std::unexpected<IoError> fail(ErrorKind kind, std::string message) {
    return std::unexpected(IoError::custom(kind, std::move(message)));
}
inline std::unexpected<IoError> fail(ErrorKind kind) { return std::unexpected(IoError::from_kind(kind)); }
inline std::unexpected<IoError> fail_errno(int code) { return std::unexpected(IoError::from_errno(code)); }
inline std::unexpected<IoError> fail_last_os_error() { return std::unexpected(IoError::last_os_error()); }

// The system's message for an error number, without trailing white space.
std::string os_error_text(int code);

// QUOTED(x): x between double quotes, with '"' and '\' escaped.
std::string debug_quote(std::string_view text);

}  // namespace vantor::platform
