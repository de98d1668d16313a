#pragma once

// Reading and writing an account's notebook files without handling keys. One process-wide slot
// remembers which account directory is mounted with which VaultAccess. Any path that runs
// through a "ViviRudadavEzuzivir" directory is sealed on write and opened on read, under a label
// made from the mounted account and the file's path relative to the mounted directory; every
// other path is read and written as a plain file. Any thread may call these.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/files.hpp"
#include "base/result.hpp"
#include "base/secure_bytes.hpp"
#include "sealing/sealed_data.hpp"
#include "sealing/vault_access.hpp"
#include "sealing/vault_error.hpp"

namespace rizi::sealing {

// The directory name that marks a path as belonging to a notebook.
inline constexpr std::string_view kVaultDirectoryName = "ViviRudadavEzuzivir";

// Why a vault file operation failed: the vault refused (locked), the sealed data did not open
// (no magic, wrong key, wrong label), or the file system failed.
struct VaultFileError {
    std::variant<VaultError, SealError, files::FileError> cause;

    // The vault's sentence for vault cases, else the cause's own text.
    [[nodiscard]] std::string description() const;
    // True for that vault error, whether the vault refused or the sealed data had no magic.
    [[nodiscard]] bool is(VaultError error) const;
    [[nodiscard]] const files::FileError* fileError() const { return std::get_if<files::FileError>(&cause); }
};

// ---- The mounted account directory -------------------------------------------------------------

struct MountedVault {
    std::filesystem::path root;
    std::shared_ptr<VaultAccess> access;
};

// Mounting another directory replaces the one mounted before.
void mountVault(std::filesystem::path root, std::shared_ptr<VaultAccess> access);
void unmountVault();
[[nodiscard]] std::optional<MountedVault> mountedVault();

// ---- Paths ---------------------------------------------------------------------------------------

// The absolute, lexically normal form of `path` ("." and ".." removed, no trailing separator);
// symbolic links are not resolved. A relative path is taken from the working directory.
[[nodiscard]] std::filesystem::path standardizedPath(const std::filesystem::path& path);

// One component of the standardized path is exactly "ViviRudadavEzuzivir" (case-sensitive).
[[nodiscard]] bool isVaultPath(const std::filesystem::path& path);

// Files below an account root that stay unsealed, by name at any depth: the record database
// "clinical.vault" and its lock "clinical.vault.lock", the passkey envelope "notebook-key.vault"
// and names beginning with ".".
// For whoever walks an account directory to seal it; reads and writes here do not consult it.
[[nodiscard]] bool isExemptFromSealing(const std::filesystem::path& file);

// ---- Files ---------------------------------------------------------------------------------------

struct VaultFileTarget {
    std::shared_ptr<VaultAccess> access;
    std::string label;
    // The standardized path the label was made from; the only place the file is read or written.
    std::filesystem::path path;
};

// The mounted access and the file's label; locked when nothing is mounted or the file does not
// lie strictly below the mounted root.
[[nodiscard]] Result<VaultFileTarget, VaultFileError> vaultAccessForFile(const std::filesystem::path& file);

// A vault path is read and opened; the access must still be unlocked afterwards, else the
// plaintext is dropped and the result is locked. Other paths are returned as stored. A symbolic
// link at the file is refused either way.
[[nodiscard]] Result<SecureBytes, VaultFileError> readVaultFile(const std::filesystem::path& file);

// A vault path is sealed and replaced atomically (mode 0600); an access that ended meanwhile
// makes the result locked, though the file stays written. Other paths are written plain, also
// atomically with mode 0600.
[[nodiscard]] Result<void, VaultFileError> writeVaultFile(std::span<const std::uint8_t> bytes,
                                                          const std::filesystem::path& file);

// Sealing and opening under a file's label without touching the file; no vault-path test.
[[nodiscard]] Result<std::vector<std::uint8_t>, VaultFileError> sealVaultFileData(std::span<const std::uint8_t> bytes,
                                                                                  const std::filesystem::path& file);
[[nodiscard]] Result<SecureBytes, VaultFileError> openVaultFileData(std::span<const std::uint8_t> sealed,
                                                                    const std::filesystem::path& file);

// A sequential reader over one file through a descriptor (a symbolic link at the file is
// refused). A vault file is opened as it is read, a piece at a time, under the key it was opened
// with while the access stays unlocked; its last piece comes only once the whole file proved
// authentic, so what a reader that reads to the end kept is what was sealed.
class VaultFileInput final {
public:
    [[nodiscard]] static Result<VaultFileInput, VaultFileError> open(const std::filesystem::path& file);

    VaultFileInput(VaultFileInput&& other) noexcept;
    VaultFileInput& operator=(VaultFileInput&& other) noexcept;
    VaultFileInput(const VaultFileInput&) = delete;
    VaultFileInput& operator=(const VaultFileInput&) = delete;
    ~VaultFileInput();

    // At most `count` further bytes; empty at the end, nullopt once closed. A vault file fails
    // with locked once its access ended, and with the seal's error when it proves altered.
    [[nodiscard]] Result<std::optional<SecureBytes>, VaultFileError> read(std::size_t count);
    // The file's length in bytes: the opened plaintext's for a vault file, else what the open
    // descriptor says now, so a size check and the reads that follow see the same file.
    [[nodiscard]] Result<std::uint64_t, VaultFileError> size() const;
    // Drops the plaintext and closes the descriptor; a failed close is reported.
    [[nodiscard]] Result<void, VaultFileError> close();

private:
    VaultFileInput() = default;
    [[nodiscard]] Result<void, VaultFileError> readExactly(std::uint8_t* into, std::size_t count);
    [[nodiscard]] Result<std::optional<SecureBytes>, VaultFileError> readSealed(std::size_t count);

    int handle_ = -1;
    std::filesystem::path path_;
    // A vault file's opening: its access, the cipher under its key, the plaintext still to come.
    std::shared_ptr<VaultAccess> access_;
    std::optional<crypto::GcmStream> stream_;
    std::uint64_t plaintextSize_ = 0;
    std::uint64_t remaining_ = 0;
    bool verified_ = false;  // the tag was checked (only once nothing remains)
};

// A file written in pieces to where writeVaultFile writes it whole, in the same form: a vault
// file is sealed as it comes, under the key it was created with while the access stays
// unlocked. Nothing is at the file until `commit`, which replaces it atomically (mode 0600); an
// output that fails or goes without a commit leaves nothing behind.
class VaultFileOutput final {
public:
    [[nodiscard]] static Result<VaultFileOutput, VaultFileError> create(const std::filesystem::path& file);

    [[nodiscard]] Result<void, VaultFileError> write(std::span<const std::uint8_t> bytes);
    [[nodiscard]] Result<void, VaultFileError> commit();

private:
    explicit VaultFileOutput(files::AtomicFileWriter writer) : writer_(std::move(writer)) {}

    files::AtomicFileWriter writer_;
    std::shared_ptr<VaultAccess> access_;
    std::optional<crypto::GcmStream> stream_;
    std::vector<std::uint8_t> sealed_;
};

// Copies `source` to `destination` a piece of at most `pieceSize` bytes at a time, each side
// opened or sealed as its path requires; the destination is replaced only once the whole source
// was read (and, sealed, proved authentic), and nothing is left there on failure.
[[nodiscard]] Result<void, VaultFileError> copyVaultFile(const std::filesystem::path& source,
                                                         const std::filesystem::path& destination,
                                                         std::size_t pieceSize = 1'048'576);

}  // namespace rizi::sealing
