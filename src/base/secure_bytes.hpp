#pragma once

// A byte buffer for secrets (keys, seeds, decrypted text). It wipes every byte it ever held:
// when destroyed, when moved from, when shrunk or cleared and when it grows into a new block.
// It cannot be copied by accident and cannot be printed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace rizi {

class SecureBytes final {
public:
    SecureBytes() noexcept = default;
    // `size` zero bytes.
    explicit SecureBytes(std::size_t size);
    explicit SecureBytes(std::span<const std::uint8_t> bytes);
    ~SecureBytes();

    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;

    // A deliberate copy, for the rare place that must keep its own.
    [[nodiscard]] SecureBytes clone() const { return SecureBytes(span()); }

    [[nodiscard]] std::uint8_t* data() noexcept { return storage_.get(); }
    [[nodiscard]] const std::uint8_t* data() const noexcept { return storage_.get(); }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] std::span<std::uint8_t> span() noexcept { return {storage_.get(), size_}; }
    [[nodiscard]] std::span<const std::uint8_t> span() const noexcept { return {storage_.get(), size_}; }

    // Keeps the leading bytes; new bytes are zero, dropped bytes are wiped.
    void resize(std::size_t size);
    // Wipes and empties; the block is kept for reuse.
    void clear() noexcept;

    // Equal sizes are compared in constant time; the size itself is not treated as secret.
    friend bool operator==(const SecureBytes& left, const SecureBytes& right) noexcept;

private:
    void release() noexcept;

    std::unique_ptr<std::uint8_t[]> storage_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace rizi
