#include "platform/data_protection.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "platform/known_folders.h"
#include "platform/try.h"
#include "platform/unique_fd.h"

namespace vantor::platform::dpapi {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDwordMax = 0xFFFF'FFFF;

// Sealed form: magic and format version, nonce, then the box (MAC and cipher
// text). A new version would mean another key derivation or cipher.
constexpr std::array<std::uint8_t, 4> kMagic{'V', 'D', 'P', 1};
constexpr std::size_t kNonceOffset = kMagic.size();
constexpr std::size_t kBoxOffset = kNonceOffset + crypto_secretbox_NONCEBYTES;
constexpr std::size_t kSealedOverhead = kBoxOffset + crypto_secretbox_MACBYTES;

// Binds the derived keys to this use of the master key.
constexpr std::string_view kContext = "vantor data protection v1";

constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
static_assert(kKeySize >= crypto_generichash_KEYBYTES_MIN && kKeySize <= crypto_generichash_KEYBYTES_MAX);
static_assert(kKeySize >= crypto_generichash_BYTES_MIN && kKeySize <= crypto_generichash_BYTES_MAX);

constexpr const char* kInvalidData = "protected data is invalid";
constexpr const char* kKeyNotPrivate = "data protection key is not private";
constexpr const char* kKeyInvalid = "data protection key is invalid";
constexpr const char* kKeyringLocked = "keyring holding the data protection key is locked";
constexpr const char* kSecretServiceFailed = "secret service request failed";

constexpr const char* kFolderName = "vantor";
constexpr const char* kKeyFileName = "data-protection.key";
constexpr const char* kLockFileName = "data-protection.lock";

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";
constexpr const char* kKeyLabel = "Vantor data protection key";
// Bounds the one bus call made before libsecret is trusted with the bus.
constexpr int kBusTimeoutMs = 5000;

constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

// Key material; wiped however the scope is left.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { sodium_memzero(bytes_.data(), bytes_.size()); }

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    static constexpr std::size_t size() { return kKeySize; }

private:
    std::array<unsigned char, kKeySize> bytes_{};
};

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

void derive_key(const Key& master, std::span<const std::uint8_t> entropy, Key& out) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, master.data(), master.size(), out.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kContext.data()), kContext.size());
    crypto_generichash_update(&state, entropy.data(), entropy.size());
    crypto_generichash_final(&state, out.data(), out.size());
    sodium_memzero(&state, sizeof state);
}

// ---- libsecret, loaded on first use ----------------------------------------

// libsecret and the GLib libraries it brings are loaded only when a Secret
// Service is looked for, not with every program that links this.
struct SecretLibrary {
    void (*object_unref)(gpointer object);
    gpointer (*object_ref)(gpointer object);
    void (*error_free)(GError* error);
    void (*hash_table_unref)(GHashTable* table);
    void (*variant_unref)(GVariant* variant);
    GVariant* (*variant_new)(const gchar* format, ...);
    void (*variant_get)(GVariant* variant, const gchar* format, ...);
    void (*list_free_full)(GList* list, GDestroyNotify free_func);
    GDBusConnection* (*bus_get_sync)(GBusType type, GCancellable* cancellable, GError** error);
    void (*dbus_connection_set_exit_on_close)(GDBusConnection* connection, gboolean exit_on_close);
    GVariant* (*dbus_connection_call_sync)(GDBusConnection* connection, const gchar* bus_name, const gchar* object_path,
                                           const gchar* interface_name, const gchar* method_name, GVariant* parameters,
                                           const GVariantType* reply_type, GDBusCallFlags flags, gint timeout_msec,
                                           GCancellable* cancellable, GError** error);
    GHashTable* (*attributes_build)(const SecretSchema* schema, ...);
    SecretService* (*service_get_sync)(SecretServiceFlags flags, GCancellable* cancellable, GError** error);
    GList* (*service_search_sync)(SecretService* service, const SecretSchema* schema, GHashTable* attributes,
                                  SecretSearchFlags flags, GCancellable* cancellable, GError** error);
    gboolean (*service_store_sync)(SecretService* service, const SecretSchema* schema, GHashTable* attributes,
                                   const gchar* collection, const gchar* label, SecretValue* value,
                                   GCancellable* cancellable, GError** error);
    gboolean (*item_get_locked)(SecretItem* item);
    SecretValue* (*item_get_secret)(SecretItem* item);
    SecretCollection* (*collection_for_alias_sync)(SecretService* service, const gchar* alias,
                                                   SecretCollectionFlags flags, GCancellable* cancellable,
                                                   GError** error);
    gboolean (*collection_get_locked)(SecretCollection* collection);
    SecretValue* (*value_new)(const gchar* secret, gssize length, const gchar* content_type);
    const gchar* (*value_get)(SecretValue* value, gsize* length);
    void (*value_unref)(gpointer value);
};

template <typename F>
bool find_function(void* handle, const char* name, F& into) {
    into = reinterpret_cast<F>(::dlsym(handle, name));
    return into != nullptr;
}

const SecretLibrary* load_secret_library() {
    // Never closed: GLib's types and threads stay for the process.
    void* handle = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static SecretLibrary library{};
    SecretLibrary& l = library;
    const bool complete =
        find_function(handle, "g_object_unref", l.object_unref) &&
        find_function(handle, "g_object_ref", l.object_ref) && find_function(handle, "g_error_free", l.error_free) &&
        find_function(handle, "g_hash_table_unref", l.hash_table_unref) &&
        find_function(handle, "g_variant_unref", l.variant_unref) &&
        find_function(handle, "g_variant_new", l.variant_new) &&
        find_function(handle, "g_variant_get", l.variant_get) &&
        find_function(handle, "g_list_free_full", l.list_free_full) &&
        find_function(handle, "g_bus_get_sync", l.bus_get_sync) &&
        find_function(handle, "g_dbus_connection_set_exit_on_close", l.dbus_connection_set_exit_on_close) &&
        find_function(handle, "g_dbus_connection_call_sync", l.dbus_connection_call_sync) &&
        find_function(handle, "secret_attributes_build", l.attributes_build) &&
        find_function(handle, "secret_service_get_sync", l.service_get_sync) &&
        find_function(handle, "secret_service_search_sync", l.service_search_sync) &&
        find_function(handle, "secret_service_store_sync", l.service_store_sync) &&
        find_function(handle, "secret_item_get_locked", l.item_get_locked) &&
        find_function(handle, "secret_item_get_secret", l.item_get_secret) &&
        find_function(handle, "secret_collection_for_alias_sync", l.collection_for_alias_sync) &&
        find_function(handle, "secret_collection_get_locked", l.collection_get_locked) &&
        find_function(handle, "secret_value_new", l.value_new) &&
        find_function(handle, "secret_value_get", l.value_get) &&
        find_function(handle, "secret_value_unref", l.value_unref);
    return complete ? &library : nullptr;
}

// None when libsecret cannot be had; then there is no Secret Service either.
const SecretLibrary* secret_library() {
    static const SecretLibrary* const library = load_secret_library();
    return library;
}

// Only after secret_library() gave one.
const SecretLibrary& gl() { return *secret_library(); }

// ---- GLib ownership -------------------------------------------------------

struct ObjectUnref {
    void operator()(gpointer object) const { gl().object_unref(object); }
};
template <typename T>
using GRef = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { gl().error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { gl().hash_table_unref(table); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const { gl().variant_unref(variant); }
};
// libsecret keeps secrets in memory it wipes when the value is freed.
struct SecretValueUnref {
    void operator()(SecretValue* value) const { gl().value_unref(value); }
};
struct ItemListFree {
    void operator()(GList* list) const { gl().list_free_full(list, gl().object_unref); }
};

// ---- Secret Service -------------------------------------------------------

const SecretSchema* key_schema() {
    static const SecretSchema schema = [] {
        SecretSchema value{};
        value.name = "org.vantor.DataProtection";
        value.flags = SECRET_SCHEMA_NONE;
        value.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return value;
    }();
    return &schema;
}

std::unique_ptr<GHashTable, HashTableUnref> key_attributes() {
    return std::unique_ptr<GHashTable, HashTableUnref>(
        gl().attributes_build(key_schema(), "purpose", "master-key", nullptr));
}

// Whether a Secret Service owns its name on the session bus right now. Asked
// without auto-starting one, so nothing is launched and nobody is prompted;
// libsecret is used only after this says yes.
bool secret_service_running() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || address[0] == '\0') return false;
    if (secret_library() == nullptr) return false;

    GError* raw_error = nullptr;
    GRef<GDBusConnection> bus(gl().bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    ErrorPtr connect_error(raw_error);
    if (!bus) return false;
    // The shared connection (libsecret's too) would otherwise end the whole
    // process when the bus goes away.
    gl().dbus_connection_set_exit_on_close(bus.get(), FALSE);

    raw_error = nullptr;
    std::unique_ptr<GVariant, VariantUnref> reply(gl().dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        gl().variant_new("(s)", kSecretsBusName), reinterpret_cast<const GVariantType*>("(b)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr, &raw_error));
    ErrorPtr call_error(raw_error);
    if (!reply) return false;
    gboolean owned = FALSE;
    gl().variant_get(reply.get(), "(b)", &owned);
    return owned != FALSE;
}

IoResult<GRef<SecretService>> connect_secret_service() {
    GError* raw_error = nullptr;
    GRef<SecretService> service(gl().service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw_error));
    ErrorPtr error(raw_error);
    if (!service) return fail(ErrorKind::Other, kSecretServiceFailed);
    return service;
}

// Our item, locked or not. Searching never unlocks, so it never prompts.
IoResult<GRef<SecretItem>> find_key_item(SecretService* service) {
    auto attributes = key_attributes();
    GError* raw_error = nullptr;
    std::unique_ptr<GList, ItemListFree> items(gl().service_search_sync(
        service, key_schema(), attributes.get(), SECRET_SEARCH_LOAD_SECRETS, nullptr, &raw_error));
    ErrorPtr error(raw_error);
    if (error) return fail(ErrorKind::Other, kSecretServiceFailed);
    if (!items) return GRef<SecretItem>();
    return GRef<SecretItem>(static_cast<SecretItem*>(gl().object_ref(items->data)));
}

IoResult<void> read_key_item(SecretItem* item, Key& key) {
    if (gl().item_get_locked(item)) return fail(ErrorKind::PermissionDenied, kKeyringLocked);
    std::unique_ptr<SecretValue, SecretValueUnref> value(gl().item_get_secret(item));
    if (!value) return fail(ErrorKind::PermissionDenied, kKeyringLocked);
    gsize length = 0;
    const gchar* text = gl().value_get(value.get(), &length);
    std::size_t decoded = 0;
    if (text == nullptr ||
        sodium_base642bin(key.data(), key.size(), text, length, nullptr, &decoded, nullptr, kBase64) != 0 ||
        decoded != key.size()) {
        sodium_memzero(key.data(), key.size());
        return fail(ErrorKind::InvalidData, kKeyInvalid);
    }
    return {};
}

// Storing into a locked or missing default collection would make libsecret
// prompt (unlock, or create a keyring), which a background program must not.
IoResult<bool> default_collection_writable(SecretService* service) {
    GError* raw_error = nullptr;
    GRef<SecretCollection> collection(gl().collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                     SECRET_COLLECTION_NONE, nullptr, &raw_error));
    ErrorPtr error(raw_error);
    if (error) return fail(ErrorKind::Other, kSecretServiceFailed);
    return collection && !gl().collection_get_locked(collection.get());
}

IoResult<void> store_key_item(SecretService* service, const Key& key) {
    std::array<char, sodium_base64_ENCODED_LEN(kKeySize, kBase64)> text{};
    sodium_bin2base64(text.data(), text.size(), key.data(), key.size(), kBase64);
    std::unique_ptr<SecretValue, SecretValueUnref> value(gl().value_new(text.data(), -1, "text/plain"));
    sodium_memzero(text.data(), text.size());

    auto attributes = key_attributes();
    GError* raw_error = nullptr;
    gboolean stored = gl().service_store_sync(service, key_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                              kKeyLabel, value.get(), nullptr, &raw_error);
    ErrorPtr error(raw_error);
    if (!stored) return fail(ErrorKind::Other, kSecretServiceFailed);
    return {};
}

// ---- Key file -------------------------------------------------------------

IoResult<fs::path> key_folder() {
    auto config = VANTOR_TRY(roaming_app_data_dir());
    return config / kFolderName;
}

// Something at the key file's place counts even when it is unusable: it is
// then refused, never replaced, since replacing it would lose every record
// sealed under it.
IoResult<bool> key_file_present(const fs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return fail_last_os_error();
}

IoResult<void> read_key_file(const fs::path& file, Key& key) {
    // O_NONBLOCK: a FIFO in the key's place must not hang the open.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        if (errno == ELOOP) return fail(ErrorKind::PermissionDenied, kKeyNotPrivate);
        return fail_last_os_error();
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail_last_os_error();
    if (!S_ISREG(st.st_mode)) return fail(ErrorKind::InvalidData, kKeyInvalid);
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return fail(ErrorKind::PermissionDenied, kKeyNotPrivate);
    if (st.st_size != static_cast<off_t>(key.size())) return fail(ErrorKind::InvalidData, kKeyInvalid);

    std::size_t done = 0;
    while (done < key.size()) {
        ssize_t n = ::read(fd.get(), key.data() + done, key.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int code = n < 0 ? errno : 0;
            sodium_memzero(key.data(), key.size());
            if (code != 0) return fail_errno(code);
            return fail(ErrorKind::InvalidData, kKeyInvalid);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

IoResult<void> make_private_dir(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail_last_os_error();
    return {};
}

// Makes the config folder chain as needed (0700, as XDG asks) and checks that
// ours is a real folder of ours that others cannot write to.
IoResult<fs::path> prepare_key_folder() {
    auto folder = key_folder();
    if (!folder) return folder;
    fs::path partial;
    for (const auto& part : *folder) {
        partial /= part;
        if (partial == partial.root_path()) continue;
        if (auto made = make_private_dir(partial); !made) return std::unexpected(made.error());
    }
    struct stat st {};
    if (::lstat(folder->c_str(), &st) != 0) return fail_last_os_error();
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & S_IWOTH) != 0) {
        return fail(ErrorKind::PermissionDenied, kKeyNotPrivate);
    }
    return folder;
}

IoResult<void> write_all(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail_last_os_error();
        if (n == 0) return fail(ErrorKind::WriteZero);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

IoResult<void> sync_dir(const fs::path& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0) return fail_last_os_error();
    return {};
}

// Moves the finished temporary file into place unless something is there.
// Returns false when another writer got there first.
IoResult<bool> install_without_replacing(const fs::path& temp, const fs::path& file) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) return fail_last_os_error();
    // File systems without RENAME_NOREPLACE: link() refuses to replace as well.
    if (::link(temp.c_str(), file.c_str()) != 0) {
        if (errno == EEXIST) return false;
        return fail_last_os_error();
    }
    ::unlink(temp.c_str());
    return true;
}

// Writes a fresh key to a temporary file beside the target and moves it into
// place; if another writer won, their key is read instead.
IoResult<void> create_key_file(const fs::path& folder, Key& key) {
    const fs::path file = folder / kKeyFileName;
    std::string temp = (folder / ("." + std::string(kKeyFileName) + ".XXXXXX")).string();
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) return fail_last_os_error();

    struct RemoveTemp {
        const std::string& path;
        bool keep = false;
        ~RemoveTemp() {
            if (!keep) ::unlink(path.c_str());
        }
    } cleanup{temp};

    randombytes_buf(key.data(), key.size());
    if (::fchmod(fd.get(), 0600) != 0) return fail_last_os_error();
    if (auto written = write_all(fd.get(), key.data(), key.size()); !written) return written;
    if (::fsync(fd.get()) != 0) return fail_last_os_error();
    if (::close(fd.release()) != 0) return fail_last_os_error();

    auto installed = VANTOR_TRY(install_without_replacing(temp, file));
    if (!installed) {
        sodium_memzero(key.data(), key.size());
        return read_key_file(file, key);
    }
    cleanup.keep = true;
    return sync_dir(folder);
}

// ---- Choosing the key -----------------------------------------------------

// Serialises making a key across processes, so two first calls agree on one.
IoResult<UniqueFd> lock_key_creation(const fs::path& folder) {
    UniqueFd fd(::open((folder / kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
    if (!fd) return fail_last_os_error();
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return fail_last_os_error();
    }
    return fd;
}

// No key anywhere yet. Everything is looked at again under the lock; the
// new key goes to the keyring when it can take one without a prompt.
IoResult<KeyStore> create_master_key(SecretService* service, Key& key) {
    auto folder = VANTOR_TRY(prepare_key_folder());
    auto lock = VANTOR_TRY(lock_key_creation(folder));

    if (service != nullptr) {
        auto item = VANTOR_TRY(find_key_item(service));
        if (item) {
            if (auto read = read_key_item(item.get(), key); !read) return std::unexpected(read.error());
            return KeyStore::secret_service;
        }
    }
    const fs::path file = folder / kKeyFileName;
    auto present = VANTOR_TRY(key_file_present(file));
    if (present) {
        if (auto read = read_key_file(file, key); !read) return std::unexpected(read.error());
        return KeyStore::key_file;
    }
    if (service != nullptr) {
        auto writable = VANTOR_TRY(default_collection_writable(service));
        if (writable) {
            randombytes_buf(key.data(), key.size());
            if (auto stored = store_key_item(service, key); !stored) {
                sodium_memzero(key.data(), key.size());
                return std::unexpected(stored.error());
            }
            return KeyStore::secret_service;
        }
    }
    if (auto made = create_key_file(folder, key); !made) return std::unexpected(made.error());
    return KeyStore::key_file;
}

enum class Mode {
    peek,            // only say which store would be used
    read,            // load an existing key
    read_or_create,  // load one, making it if there is none
};

// Which store holds (or would hold) the master key, loading it into `key`
// unless peeking. nullopt: no key exists and none was to be made.
//
// The keyring's key wins; a keyring without one leaves an existing key file in
// use, so data sealed before the keyring was around stays readable.
IoResult<std::optional<KeyStore>> resolve_master_key(Mode mode, Key& key) {
    auto folder = VANTOR_TRY(key_folder());
    const fs::path file = folder / kKeyFileName;

    GRef<SecretService> service;
    if (secret_service_running()) {
        auto connected = VANTOR_TRY(connect_secret_service());
        service = std::move(connected);
        auto item = VANTOR_TRY(find_key_item(service.get()));
        if (item) {
            if (mode != Mode::peek) {
                if (auto read = read_key_item(item.get(), key); !read) return std::unexpected(read.error());
            }
            return KeyStore::secret_service;
        }
    }

    auto present = VANTOR_TRY(key_file_present(file));
    if (present) {
        if (mode != Mode::peek) {
            if (auto read = read_key_file(file, key); !read) return std::unexpected(read.error());
        }
        return KeyStore::key_file;
    }

    switch (mode) {
    case Mode::peek: {
        if (!service) return KeyStore::key_file;
        auto writable = VANTOR_TRY(default_collection_writable(service.get()));
        return writable ? KeyStore::secret_service : KeyStore::key_file;
    }
    case Mode::read: return std::nullopt;
    case Mode::read_or_create: break;
    }
    return VANTOR_TRY(create_master_key(service.get(), key));
}

// ---- Sealing --------------------------------------------------------------

IoResult<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> input, std::span<const std::uint8_t> entropy) {
    Key master;
    VANTOR_TRY(resolve_master_key(Mode::read_or_create, master));
    Key key;
    derive_key(master, entropy, key);

    std::vector<std::uint8_t> sealed(kSealedOverhead + input.size());
    std::copy(kMagic.begin(), kMagic.end(), sealed.begin());
    randombytes_buf(sealed.data() + kNonceOffset, crypto_secretbox_NONCEBYTES);
    if (crypto_secretbox_easy(sealed.data() + kBoxOffset, input.data(), input.size(), sealed.data() + kNonceOffset,
                              key.data()) != 0) {
        return fail(ErrorKind::InvalidInput, "data is too long to protect");
    }
    return sealed;
}

IoResult<std::vector<std::uint8_t>> unseal(std::span<const std::uint8_t> sealed,
                                           std::span<const std::uint8_t> entropy) {
    // Checked before the key is looked up: foreign data costs no keyring call.
    if (sealed.size() < kSealedOverhead || !std::equal(kMagic.begin(), kMagic.end(), sealed.begin())) {
        return fail(ErrorKind::InvalidData, kInvalidData);
    }
    Key master;
    auto store = VANTOR_TRY(resolve_master_key(Mode::read, master));
    // No key at all: nothing sealed here can exist.
    if (!store) return fail(ErrorKind::InvalidData, kInvalidData);
    Key key;
    derive_key(master, entropy, key);

    std::vector<std::uint8_t> plain(sealed.size() - kSealedOverhead);
    unsigned char none = 0;
    unsigned char* out = plain.empty() ? &none : plain.data();
    if (crypto_secretbox_open_easy(out, sealed.data() + kBoxOffset, sealed.size() - kBoxOffset,
                                   sealed.data() + kNonceOffset, key.data()) != 0) {
        sodium_memzero(plain.data(), plain.size());
        return fail(ErrorKind::InvalidData, kInvalidData);
    }
    return plain;
}

}  // namespace

IoResult<std::vector<std::uint8_t>> transform(std::span<const std::uint8_t> input,
                                              std::span<const std::uint8_t> entropy, Direction direction) {
    if (input.size() > kDwordMax || entropy.size() > kDwordMax) {
        return fail(ErrorKind::InvalidInput, "DPAPI input exceeds DWORD size");
    }
    if (input.empty()) return std::vector<std::uint8_t>{};
    if (!sodium_ready()) return fail(ErrorKind::Other, "libsodium could not be initialised");
    try {
        return direction == Direction::protect ? seal(input, entropy) : unseal(input, entropy);
    } catch (const std::bad_alloc&) {
        return fail(ErrorKind::OutOfMemory);
    }
}

IoResult<std::vector<std::uint8_t>> protect(std::span<const std::uint8_t> input,
                                            std::span<const std::uint8_t> entropy) {
    return transform(input, entropy, Direction::protect);
}

IoResult<std::vector<std::uint8_t>> unprotect(std::span<const std::uint8_t> input,
                                              std::span<const std::uint8_t> entropy) {
    return transform(input, entropy, Direction::unprotect);
}

IoResult<KeyStore> active_key_store() {
    try {
        Key unused;
        auto store = VANTOR_TRY(resolve_master_key(Mode::peek, unused));
        return *store;
    } catch (const std::bad_alloc&) {
        return fail(ErrorKind::OutOfMemory);
    }
}

}  // namespace vantor::platform::dpapi
