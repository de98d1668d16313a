#include "sealing/vault_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>

#include "sealing/seal_labels.hpp"

namespace rizi::sealing {
namespace {

namespace fs = std::filesystem;

struct Registry {
    std::mutex mutex;  // held only to copy or replace the pair, never during file I/O
    std::optional<MountedVault> mounted;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

files::FileError fileErrorAt(std::string operation, const fs::path& path, int errorNumber) {
    return files::FileError{std::move(operation), path.string(), errorNumber};
}

// The keyed step shared by every sealed operation: resolve the file, take the key under the
// access's lock, do the work outside it, then require the access to be still unlocked. A key
// copy lives only for this one call.
template <class T, class Work>
Result<T, VaultFileError> withFileKey(const fs::path& file, Work&& work) {
    auto target = vaultAccessForFile(file);
    if (!target) return fail(std::move(target).error());
    const VaultAccess& access = *target->access;

    auto key = [&] {
        const auto held = access.hold();
        return access.currentKey();
    }();
    if (!key) return fail(VaultFileError{key.error()});

    Result<T, VaultFileError> outcome = work(*key, target->label, target->path);
    if (!outcome) return outcome;

    const auto held = access.hold();
    if (!access.isUnlocked()) return fail(VaultFileError{VaultError::locked});
    return outcome;
}

Result<SecureBytes, VaultFileError> readAndOpen(const fs::path& file) {
    return withFileKey<SecureBytes>(file,
                                    [](const crypto::SymmetricKey& key, const std::string& label,
                                       const fs::path& path) -> Result<SecureBytes, VaultFileError> {
                                        auto sealed = files::readFileNoFollow(path);
                                        if (!sealed) return fail(VaultFileError{std::move(sealed).error()});
                                        auto opened = openVaultData(*sealed, key, label);
                                        if (!opened) return fail(VaultFileError{std::move(opened).error()});
                                        return std::move(opened).value();
                                    });
}

}  // namespace

std::string VaultFileError::description() const {
    if (const auto* vault = std::get_if<VaultError>(&cause)) return std::string(sealing::description(*vault));
    if (const auto* seal = std::get_if<SealError>(&cause)) return seal->description();
    return std::get<files::FileError>(cause).description();
}

bool VaultFileError::is(VaultError error) const {
    if (const auto* vault = std::get_if<VaultError>(&cause)) return *vault == error;
    if (const auto* seal = std::get_if<SealError>(&cause)) return seal->is(error);
    return false;
}

// ---- The mounted account directory -------------------------------------------------------------

void mountVault(fs::path root, std::shared_ptr<VaultAccess> access) {
    RIZI_EXPECTS(access != nullptr);
    auto& slot = registry();
    std::lock_guard lock(slot.mutex);
    slot.mounted = MountedVault{std::move(root), std::move(access)};
}

void unmountVault() {
    auto& slot = registry();
    std::lock_guard lock(slot.mutex);
    slot.mounted.reset();
}

std::optional<MountedVault> mountedVault() {
    auto& slot = registry();
    std::lock_guard lock(slot.mutex);
    return slot.mounted;
}

// ---- Paths ---------------------------------------------------------------------------------------

// Lexical on purpose: the label must be a function of the name the caller gave, not of where
// links happen to point at the moment, and the file is then touched at exactly that name. A link
// at the file itself is refused when reading; the folders above it belong to the account.
fs::path standardizedPath(const fs::path& path) {
    if (path.empty()) return path;
    fs::path absolute = path;
    if (!absolute.is_absolute()) {
        std::error_code ignored;  // without a working directory the path stays relative and matches nothing
        absolute = fs::absolute(path, ignored);
    }
    fs::path normal = absolute.lexically_normal();
    // "/a/root/" and "/a/root" name the same directory.
    if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
    return normal;
}

bool isVaultPath(const fs::path& path) {
    const fs::path standard = standardizedPath(path);
    return std::any_of(standard.begin(), standard.end(),
                       [](const fs::path& component) { return component.native() == kVaultDirectoryName; });
}

bool isExemptFromSealing(const fs::path& file) {
    const std::string name = file.filename().native();
    return name == "clinical.vault" || name == "clinical.vault.lock" || name == "notebook-key.vault" ||
           name.starts_with('.');
}

// ---- Files ---------------------------------------------------------------------------------------

Result<VaultFileTarget, VaultFileError> vaultAccessForFile(const fs::path& file) {
    auto mounted = mountedVault();
    if (!mounted) return fail(VaultFileError{VaultError::locked});

    fs::path standard = standardizedPath(file);
    const std::string& filePath = standard.native();
    const std::string rootPath = standardizedPath(mounted->root).native() + "/";
    // Strictly below the root: the root itself, a sibling whose name extends the root's, and
    // another account's directory all fail here.
    if (filePath.size() <= rootPath.size() || !filePath.starts_with(rootPath)) {
        return fail(VaultFileError{VaultError::locked});
    }
    std::string label = labels::file(mounted->access->accountID(), std::string_view(filePath).substr(rootPath.size()));
    return VaultFileTarget{std::move(mounted->access), std::move(label), std::move(standard)};
}

Result<SecureBytes, VaultFileError> readVaultFile(const fs::path& file) {
    if (isVaultPath(file)) return readAndOpen(file);
    auto bytes = files::readFileNoFollow(standardizedPath(file));
    if (!bytes) return fail(VaultFileError{std::move(bytes).error()});
    return SecureBytes(std::span<const std::uint8_t>(*bytes));
}

Result<void, VaultFileError> writeVaultFile(std::span<const std::uint8_t> bytes, const fs::path& file) {
    if (!isVaultPath(file)) {
        auto written = files::atomicReplace(standardizedPath(file), bytes, 0600);
        if (!written) return fail(VaultFileError{std::move(written).error()});
        return {};
    }
    return withFileKey<void>(file,
                             [bytes](const crypto::SymmetricKey& key, const std::string& label,
                                     const fs::path& path) -> Result<void, VaultFileError> {
                                 // Written where the label was made from, never at the raw path given.
                                 auto written = files::atomicReplace(path, sealVaultData(bytes, key, label), 0600);
                                 if (!written) return fail(VaultFileError{std::move(written).error()});
                                 return {};
                             });
}

Result<std::vector<std::uint8_t>, VaultFileError> sealVaultFileData(std::span<const std::uint8_t> bytes,
                                                                    const fs::path& file) {
    return withFileKey<std::vector<std::uint8_t>>(
        file,
        [bytes](const crypto::SymmetricKey& key, const std::string& label, const fs::path&)
            -> Result<std::vector<std::uint8_t>, VaultFileError> { return sealVaultData(bytes, key, label); });
}

Result<SecureBytes, VaultFileError> openVaultFileData(std::span<const std::uint8_t> sealed, const fs::path& file) {
    return withFileKey<SecureBytes>(file,
                                    [sealed](const crypto::SymmetricKey& key, const std::string& label,
                                             const fs::path&) -> Result<SecureBytes, VaultFileError> {
                                        auto opened = openVaultData(sealed, key, label);
                                        if (!opened) return fail(VaultFileError{std::move(opened).error()});
                                        return std::move(opened).value();
                                    });
}

// ---- VaultFileInput --------------------------------------------------------------------------------

Result<VaultFileInput, VaultFileError> VaultFileInput::open(const fs::path& file) {
    VaultFileInput input;
    input.path_ = standardizedPath(file);
    if (isVaultPath(file)) {
        auto opened = readAndOpen(file);
        if (!opened) return fail(std::move(opened).error());
        input.data_ = std::move(opened).value();
        return input;
    }
    // O_NONBLOCK keeps a FIFO planted at the name from hanging the open; only a regular file passes.
    const int fd = ::open(input.path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return fail(VaultFileError{fileErrorAt("open", input.path_, errno)});
    input.handle_ = fd;  // closed by the destructor on the failures below
    struct stat status {};
    if (::fstat(fd, &status) != 0) return fail(VaultFileError{fileErrorAt("open", input.path_, errno)});
    if (!S_ISREG(status.st_mode)) {
        return fail(VaultFileError{fileErrorAt("open", input.path_, S_ISDIR(status.st_mode) ? EISDIR : EINVAL)});
    }
    return input;
}

VaultFileInput::VaultFileInput(VaultFileInput&& other) noexcept
    : data_(std::exchange(other.data_, std::nullopt)),
      offset_(std::exchange(other.offset_, 0)),
      handle_(std::exchange(other.handle_, -1)),
      path_(std::move(other.path_)) {}

VaultFileInput& VaultFileInput::operator=(VaultFileInput&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(handle_);
        data_ = std::exchange(other.data_, std::nullopt);
        offset_ = std::exchange(other.offset_, 0);
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

VaultFileInput::~VaultFileInput() {
    if (handle_ >= 0) ::close(handle_);
}

Result<std::optional<SecureBytes>, VaultFileError> VaultFileInput::read(std::size_t count) {
    if (data_) {
        const std::size_t start = std::min(offset_, data_->size());
        const std::size_t taken = std::min(count, data_->size() - start);
        offset_ = start + taken;
        return std::optional<SecureBytes>(SecureBytes(data_->span().subspan(start, taken)));
    }
    if (handle_ < 0) return std::optional<SecureBytes>();
    SecureBytes chunk(count);
    std::size_t used = 0;
    while (used < count) {
        const ssize_t got = ::read(handle_, chunk.data() + used, count - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(VaultFileError{fileErrorAt("read", path_, errno)});
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    chunk.resize(used);
    return std::optional<SecureBytes>(std::move(chunk));
}

Result<std::uint64_t, VaultFileError> VaultFileInput::size() const {
    if (data_) return static_cast<std::uint64_t>(data_->size());
    struct stat status {};
    if (handle_ < 0 || ::fstat(handle_, &status) != 0) {
        return fail(VaultFileError{fileErrorAt("measure", path_, handle_ < 0 ? EBADF : errno)});
    }
    return static_cast<std::uint64_t>(status.st_size);
}

Result<void, VaultFileError> VaultFileInput::close() {
    data_.reset();
    offset_ = 0;
    if (handle_ < 0) return {};
    const int fd = std::exchange(handle_, -1);
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    if (::close(fd) != 0) return fail(VaultFileError{fileErrorAt("close", path_, errno)});
    return {};
}

}  // namespace rizi::sealing
