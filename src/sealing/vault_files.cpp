/*
 * Reads, writes and copies files, sealing those whose path lies in a vault directory and passing
 * others through as plain bytes. A vault path is resolved against the one mounted account, which
 * yields the access, the label and the normalized path; the label binds the content to its place.
 * Whole-file calls share withFileKey, while VaultFileInput and VaultFileOutput stream the same
 * format in pieces. A vault must be mounted and unlocked first, otherwise vault paths fail as
 * locked and never fall back to plain files.
 */
#include "sealing/vault_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>

#include "sealing/seal_labels.hpp"

namespace rizi::sealing {
namespace {

namespace fs = std::filesystem;

// The one process-wide mount. Readers copy the pair out, so an operation under way keeps its
// access alive through the shared pointer even if the vault is unmounted meanwhile.
struct Registry {
    std::mutex mutex;  // held only to copy or replace the pair, never during file I/O
    std::optional<MountedVault> mounted;
};

Registry& registry() {
    // A function-local static is built on first use, and the language makes that initialization
    // thread-safe.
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
    // The reference stays valid because target holds a shared pointer to the access until this
    // function returns.
    const VaultAccess& access = *target->access;

    auto key = [&] {
        // currentKey locks the same mutex again, which works only because it is recursive.
        const auto held = access.hold();
        return access.currentKey();
    }();
    if (!key) return fail(VaultFileError{key.error()});

    Result<T, VaultFileError> outcome = work(*key, target->label, target->path);
    // The work's own failure is returned as it is, so a read or cipher error is not masked by a
    // lock that happened in the meantime.
    if (!outcome) return outcome;

    const auto held = access.hold();
    // A vault locked during the work drops the result, so plaintext does not reach the caller
    // after the lock. For a write, the file has already been replaced when this error is returned.
    if (!access.isUnlocked()) return fail(VaultFileError{VaultError::locked});
    return outcome;
}

Result<SecureBytes, VaultFileError> readAndOpen(const fs::path& file) {
    return withFileKey<SecureBytes>(file,
                                    [](const crypto::SymmetricKey& key, const std::string& label,
                                       const fs::path& path) -> Result<SecureBytes, VaultFileError> {
                                        // Reads the normalized path that the label was made from,
                                        // so the name on disk and the name in the label cannot
                                        // differ.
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

// Looks inside a SealError too: invalidEnvelope from a failed open is nested one level down, while
// locked from a path lookup is held directly. File errors and cipher errors match no VaultError.
bool VaultFileError::is(VaultError error) const {
    if (const auto* vault = std::get_if<VaultError>(&cause)) return *vault == error;
    if (const auto* seal = std::get_if<SealError>(&cause)) return seal->is(error);
    return false;
}

// ---- The mounted account directory -------------------------------------------------------------

void mountVault(fs::path root, std::shared_ptr<VaultAccess> access) {
    RIZI_EXPECTS(access != nullptr);
    // Mounting over an earlier vault replaces it without invalidating its access; whoever still
    // holds that access can go on using it until it is locked.
    auto& slot = registry();
    std::lock_guard lock(slot.mutex);
    slot.mounted = MountedVault{std::move(root), std::move(access)};
}

void unmountVault() {
    auto& slot = registry();
    std::lock_guard lock(slot.mutex);
    // Only forgets the pair. The key is not dropped here; that takes VaultAccess::invalidate.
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
    // An empty path stays empty and has no components, so isVaultPath is false for it.
    if (path.empty()) return path;
    fs::path absolute = path;
    if (!absolute.is_absolute()) {
        std::error_code ignored;  // without a working directory the path stays relative and matches nothing
        absolute = fs::absolute(path, ignored);
    }
    // Resolves "." and ".." by text alone: "/a/root/x/../y" becomes "/a/root/y" without looking at
    // the disk.
    fs::path normal = absolute.lexically_normal();
    // "/a/root/" and "/a/root" name the same directory.
    if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
    return normal;
}

// Compares whole components after normalizing, so a longer name that merely contains the directory
// name does not count, nor does a directory that a following ".." takes away again. This decides
// sealed or plain; whether the path belongs to the mounted account is settled later by
// vaultAccessForFile.
bool isVaultPath(const fs::path& path) {
    const fs::path standard = standardizedPath(path);
    return std::any_of(standard.begin(), standard.end(),
                       [](const fs::path& component) { return component.native() == kVaultDirectoryName; });
}

// Judges by the last component only, wherever the file lies. The read and write functions below do
// not consult it, so a caller that handles these files has to ask first.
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
    // A reference into standard, so it must not be used once standard has been moved into the
    // result.
    const std::string& filePath = standard.native();
    // The added slash makes the prefix end at a component boundary. With the root "/a/root",
    // "/a/root2/x" does not start with "/a/root/" and is refused.
    const std::string rootPath = standardizedPath(mounted->root).native() + "/";
    // Strictly below the root: the root itself, a sibling whose name extends the root's, and
    // another account's directory all fail here.
    if (filePath.size() <= rootPath.size() || !filePath.starts_with(rootPath)) {
        return fail(VaultFileError{VaultError::locked});
    }
    // For the root "/a/root" and the file "/a/root/x/b.txt", the first 8 characters are cut and
    // the label ends in "|file|x/b.txt". Moving a sealed file to another name therefore makes it
    // unreadable there; copyVaultFile seals it anew instead.
    std::string label = labels::file(mounted->access->accountID(), std::string_view(filePath).substr(rootPath.size()));
    return VaultFileTarget{std::move(mounted->access), std::move(label), std::move(standard)};
}

Result<SecureBytes, VaultFileError> readVaultFile(const fs::path& file) {
    if (isVaultPath(file)) return readAndOpen(file);
    // Plain files need no mounted vault and keep no label; the bytes are still returned in a
    // SecureBytes, so callers handle both kinds alike.
    auto bytes = files::readFileNoFollow(standardizedPath(file));
    if (!bytes) return fail(VaultFileError{std::move(bytes).error()});
    return SecureBytes(std::span<const std::uint8_t>(*bytes));
}

Result<void, VaultFileError> writeVaultFile(std::span<const std::uint8_t> bytes, const fs::path& file) {
    if (!isVaultPath(file)) {
        // Mode 0600 lets only the owner read or write the file, the same as for sealed files.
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

// Seals for a given file without touching the disk: the path supplies only the label, so the file
// need not exist, but it must lie below the mounted root.
Result<std::vector<std::uint8_t>, VaultFileError> sealVaultFileData(std::span<const std::uint8_t> bytes,
                                                                    const fs::path& file) {
    return withFileKey<std::vector<std::uint8_t>>(
        file,
        [bytes](const crypto::SymmetricKey& key, const std::string& label, const fs::path&)
            -> Result<std::vector<std::uint8_t>, VaultFileError> { return sealVaultData(bytes, key, label); });
}

// The counterpart of sealVaultFileData: it opens the bytes only when given the same relative path
// and account they were sealed for.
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

namespace {

// A view, not a copy: the string must stay alive and unchanged while the span is in use.
std::span<const std::uint8_t> labelBytes(const std::string& label) {
    return {reinterpret_cast<const std::uint8_t*>(label.data()), label.size()};
}

// The returned key is a copy that a later lock does not take back. The streaming classes therefore
// ask isUnlocked again after taking it and before each sealed piece.
Result<crypto::SymmetricKey, VaultFileError> keyOf(const VaultAccess& access) {
    const auto held = access.hold();
    auto key = access.currentKey();
    if (!key) return fail(VaultFileError{key.error()});
    return std::move(key).value();
}

}  // namespace

Result<VaultFileInput, VaultFileError> VaultFileInput::open(const fs::path& file) {
    VaultFileInput input;
    std::optional<VaultFileTarget> target;
    if (isVaultPath(file)) {
        auto found = vaultAccessForFile(file);
        if (!found) return fail(std::move(found).error());
        target = std::move(found).value();
    }
    input.path_ = target ? target->path : standardizedPath(file);
    // O_NONBLOCK keeps a FIFO planted at the name from hanging the open; only a regular file passes.
    const int fd = ::open(input.path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return fail(VaultFileError{fileErrorAt("open", input.path_, errno)});
    input.handle_ = fd;  // closed by the destructor on the failures below
    struct stat status {};
    // Measured through the descriptor rather than the path, so the checks and all later reads
    // concern the same file even if the name is replaced meanwhile.
    if (::fstat(fd, &status) != 0) return fail(VaultFileError{fileErrorAt("open", input.path_, errno)});
    // Opening a directory read-only succeeds on Linux, so it has to be turned away here.
    if (!S_ISREG(status.st_mode)) {
        return fail(VaultFileError{fileErrorAt("open", input.path_, S_ISDIR(status.st_mode) ? EISDIR : EINVAL)});
    }
    // Without a stream_ or access_ the object is a plain reader, and read and size take their
    // plain branches.
    if (!target) return input;

    auto key = keyOf(*target->access);
    if (!key) return fail(std::move(key).error());
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
    std::array<std::uint8_t, kVaultMagic.size()> magic{};
    // The magic is judged before the length: a 9-byte file is invalidEnvelope, while one with the
    // right magic but less than kSealedOverhead is reported as truncated. VaultDataOpener::open
    // also checks the magic first.
    if (size < kVaultMagic.size() || !input.readExactly(magic.data(), magic.size()) || magic != kVaultMagic) {
        return fail(VaultFileError{SealError{VaultError::invalidEnvelope}});
    }
    if (size < kSealedOverhead) {
        return fail(VaultFileError{
            SealError{crypto::CryptoError{crypto::CryptoErrorKind::kTruncatedInput, "The sealed data is too short."}}});
    }
    crypto::GcmNonce nonce{};
    if (auto read = input.readExactly(nonce.data(), nonce.size()); !read) return fail(std::move(read).error());
    input.stream_ = crypto::GcmStream::opening(*key, nonce, {kVaultMagic, labelBytes(target->label)});
    input.access_ = std::move(target->access);
    // The length check above keeps this unsigned subtraction from wrapping. A file of
    // kSealedOverhead + 100 bytes holds 100 bytes of plaintext; one of exactly kSealedOverhead
    // holds none.
    input.plaintextSize_ = size - kSealedOverhead;
    input.remaining_ = input.plaintextSize_;
    // Declared after input, so the mutex is released before input can drop its reference to the
    // access that owns it.
    const auto held = input.access_->hold();
    if (!input.access_->isUnlocked()) return fail(VaultFileError{VaultError::locked});
    return input;
}

// Uses exchange because a moved-from descriptor or optional keeps its old state: without it both
// objects would close the same descriptor, and the source would still look like a sealed reader.
VaultFileInput::VaultFileInput(VaultFileInput&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      path_(std::move(other.path_)),
      access_(std::move(other.access_)),
      stream_(std::exchange(other.stream_, std::nullopt)),
      plaintextSize_(std::exchange(other.plaintextSize_, 0)),
      remaining_(std::exchange(other.remaining_, 0)),
      verified_(std::exchange(other.verified_, false)) {}

VaultFileInput& VaultFileInput::operator=(VaultFileInput&& other) noexcept {
    // Self-assignment would otherwise close the descriptor and then keep its stale number.
    if (this != &other) {
        if (handle_ >= 0) ::close(handle_);
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
        access_ = std::move(other.access_);
        stream_ = std::exchange(other.stream_, std::nullopt);
        plaintextSize_ = std::exchange(other.plaintextSize_, 0);
        remaining_ = std::exchange(other.remaining_, 0);
        verified_ = std::exchange(other.verified_, false);
    }
    return *this;
}

VaultFileInput::~VaultFileInput() {
    // An error from closing is lost here; a caller that needs to know calls close() first.
    if (handle_ >= 0) ::close(handle_);
}

// Loops because read may deliver fewer bytes than asked. It advances the file position, on which
// the sealed format depends: magic, nonce, ciphertext and tag are taken strictly in that order,
// with no seeking.
Result<void, VaultFileError> VaultFileInput::readExactly(std::uint8_t* into, std::size_t count) {
    std::size_t used = 0;
    while (used < count) {
        const ssize_t got = ::read(handle_, into + used, count - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(VaultFileError{fileErrorAt("read", path_, errno)});
        }
        // A sealed file that ends early was cut short after it was measured.
        if (got == 0) {
            return fail(VaultFileError{SealError{
                crypto::CryptoError{crypto::CryptoErrorKind::kTruncatedInput, "The sealed data is too short."}}});
        }
        used += static_cast<std::size_t>(got);
    }
    return {};
}

// Pieces before the last come back before the tag has been checked, so a caller must treat them as
// provisional until the read that brings remaining_ to zero succeeds.
Result<std::optional<SecureBytes>, VaultFileError> VaultFileInput::readSealed(std::size_t count) {
    {
        const auto held = access_->hold();
        // The lock is held for the check only, not during file I/O; a lock that comes later stops
        // the next piece.
        if (!access_->isUnlocked()) return fail(VaultFileError{VaultError::locked});
    }
    // Never reaches into the tag: with 10 bytes left and a count of 4, the calls take 4, 4 and 2.
    // The minimum is taken in 64 bits, before narrowing to size_t.
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(count, remaining_));
    std::vector<std::uint8_t> sealed(taken);
    if (auto read = readExactly(sealed.data(), taken); !read) return fail(std::move(read).error());
    SecureBytes plaintext(taken);
    stream_->update(sealed, plaintext.data());
    remaining_ -= taken;
    // Also holds on the first read of an empty sealed file, so its tag is checked too. verified_
    // keeps later reads from looking for a second tag.
    if (remaining_ == 0 && !verified_) {
        crypto::GcmTag tag{};
        if (auto read = readExactly(tag.data(), tag.size()); !read) return fail(std::move(read).error());
        if (auto verified = stream_->finishOpening(tag); !verified) {
            return fail(VaultFileError{SealError{std::move(verified).error()}});
        }
        verified_ = true;
    }
    return std::optional<SecureBytes>(std::move(plaintext));
}

Result<std::optional<SecureBytes>, VaultFileError> VaultFileInput::read(std::size_t count) {
    // No value means the input is closed or moved from; the end of the file is an empty buffer
    // instead.
    if (handle_ < 0) return std::optional<SecureBytes>();
    if (stream_) return readSealed(count);
    SecureBytes chunk(count);
    std::size_t used = 0;
    while (used < count) {
        const ssize_t got = ::read(handle_, chunk.data() + used, count - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(VaultFileError{fileErrorAt("read", path_, errno)});
        }
        // At the end the chunk is cut to what was read, so a short piece may precede the empty
        // one.
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    chunk.resize(used);
    return std::optional<SecureBytes>(std::move(chunk));
}

Result<std::uint64_t, VaultFileError> VaultFileInput::size() const {
    // Fixed when the file was opened and known before the tag is verified. A plain file is
    // measured anew on each call.
    if (stream_) return plaintextSize_;
    struct stat status {};
    if (handle_ < 0 || ::fstat(handle_, &status) != 0) {
        // With no descriptor fstat is not called and errno would be left over from something else,
        // hence EBADF.
        return fail(VaultFileError{fileErrorAt("measure", path_, handle_ < 0 ? EBADF : errno)});
    }
    return static_cast<std::uint64_t>(status.st_size);
}

Result<void, VaultFileError> VaultFileInput::close() {
    // The stream and the reference to the access go first, so they are released even if closing
    // fails. A second call finds no descriptor and succeeds.
    stream_.reset();
    access_.reset();
    remaining_ = 0;
    if (handle_ < 0) return {};
    const int fd = std::exchange(handle_, -1);
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    if (::close(fd) != 0) return fail(VaultFileError{fileErrorAt("close", path_, errno)});
    return {};
}

// ---- VaultFileOutput -------------------------------------------------------------------------------

Result<VaultFileOutput, VaultFileError> VaultFileOutput::create(const fs::path& file) {
    std::optional<VaultFileTarget> target;
    if (isVaultPath(file)) {
        auto found = vaultAccessForFile(file);
        if (!found) return fail(std::move(found).error());
        target = std::move(found).value();
    }
    std::optional<crypto::SymmetricKey> key;
    // The key is taken before the writer begins, so a locked vault fails before any output is
    // started.
    if (target) {
        auto taken = keyOf(*target->access);
        if (!taken) return fail(std::move(taken).error());
        key = std::move(taken).value();
    }
    // Written where the label was made from, never at the raw path given.
    auto writer = files::AtomicFileWriter::begin(target ? target->path : standardizedPath(file), 0600);
    if (!writer) return fail(VaultFileError{std::move(writer).error()});
    VaultFileOutput output(std::move(writer).value());
    if (!target) return output;
    output.stream_ = crypto::GcmStream::sealing(*key, {kVaultMagic, labelBytes(target->label)});
    output.access_ = std::move(target->access);
    // The nonce goes out in the clear right after the magic, where VaultFileInput::open expects
    // it; the tag can follow only at commit.
    std::vector<std::uint8_t> head(kVaultMagic.begin(), kVaultMagic.end());
    head.insert(head.end(), output.stream_->nonce().begin(), output.stream_->nonce().end());
    if (auto written = output.writer_.write(head); !written) return fail(VaultFileError{std::move(written).error()});
    return output;
}

Result<void, VaultFileError> VaultFileOutput::write(std::span<const std::uint8_t> bytes) {
    if (!stream_) {
        if (auto written = writer_.write(bytes); !written) return fail(VaultFileError{std::move(written).error()});
        return {};
    }
    {
        const auto held = access_->hold();
        if (!access_->isUnlocked()) return fail(VaultFileError{VaultError::locked});
    }
    // Ciphertext is as long as its plaintext in GCM. The buffer is a member, so its storage can be
    // reused from piece to piece.
    sealed_.resize(bytes.size());
    stream_->update(bytes, sealed_.data());
    if (auto written = writer_.write(sealed_); !written) return fail(VaultFileError{std::move(written).error()});
    return {};
}

// Call it once, after the last write: it ends the stream, and a sealed file without the tag
// written here does not open.
Result<void, VaultFileError> VaultFileOutput::commit() {
    if (stream_) {
        const auto tag = stream_->finishSealing();
        stream_.reset();
        if (auto written = writer_.write(tag); !written) return fail(VaultFileError{std::move(written).error()});
    }
    if (auto committed = writer_.commit(); !committed) return fail(VaultFileError{std::move(committed).error()});
    // The file is already in place at this point; locked tells the caller that the vault closed
    // during the write, not that nothing was written.
    if (access_) {
        const auto held = access_->hold();
        if (!access_->isUnlocked()) return fail(VaultFileError{VaultError::locked});
    }
    return {};
}

Result<void, VaultFileError> copyVaultFile(const fs::path& source, const fs::path& destination, std::size_t pieceSize) {
    // A piece size of zero would make the first read return an empty piece, which the loop takes
    // for the end of the source.
    RIZI_EXPECTS(pieceSize > 0);
    // Each side is sealed or plain according to its own path, so the content is opened under the
    // source's label and sealed anew under the destination's.
    auto input = VaultFileInput::open(source);
    if (!input) return fail(std::move(input).error());
    auto output = VaultFileOutput::create(destination);
    if (!output) return fail(std::move(output).error());
    for (;;) {
        auto piece = input->read(pieceSize);
        // Returns without commit. For a sealed source this includes a tag that fails on the last
        // piece, after earlier pieces have already gone to the output.
        if (!piece) return fail(std::move(piece).error());
        if (!*piece || (*piece)->empty()) break;
        if (auto written = output->write((*piece)->span()); !written) return written;
    }
    // Closed before the commit, so an error here also keeps the destination from being committed.
    if (auto closed = input->close(); !closed) return closed;
    return output->commit();
}

}  // namespace rizi::sealing
