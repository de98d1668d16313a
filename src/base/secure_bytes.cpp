/*
 * Manages one heap block whose bytes are overwritten before it is given back. The destructor and
 * move assignment both go through release(), which wipes by way of clear(). Growing past the
 * capacity fills a new block and move-assigns it, so the old block is wiped on that same path.
 * size_ never exceeds capacity_, the length of the block.
 */
#include "base/secure_bytes.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <utility>

namespace rizi {

// make_unique zeroes the array. A size of 0 allocates nothing, so data() is then null.
SecureBytes::SecureBytes(std::size_t size)
    : storage_(size == 0 ? nullptr : std::make_unique<std::uint8_t[]>(size)), size_(size), capacity_(size) {}

SecureBytes::SecureBytes(std::span<const std::uint8_t> bytes) : SecureBytes(bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), storage_.get());
}

SecureBytes::~SecureBytes() {
    release();
}

// Moving hands the block over; nothing stays behind in `other` to wipe.
SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : storage_(std::move(other.storage_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
    if (this != &other) {
        release();
        storage_ = std::move(other.storage_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void SecureBytes::resize(std::size_t size) {
    if (size <= capacity_) {
        if (size < size_) {
            // Shrinking from 10 bytes to 4 wipes the 6 bytes from offset 4 on.
            OPENSSL_cleanse(storage_.get() + size, size_ - size);
        }
        // Bytes past size_ were wiped when they were dropped, so growing in place shows zeros.
        size_ = size;
        return;
    }
    SecureBytes grown(size);
    std::copy(storage_.get(), storage_.get() + size_, grown.storage_.get());
    *this = std::move(grown);
}

void SecureBytes::clear() noexcept {
    if (storage_) {
        // Covers the whole block, not just size_. A plain memset before freeing could be optimised
        // away; this call is not.
        OPENSSL_cleanse(storage_.get(), capacity_);
    }
    size_ = 0;
}

void SecureBytes::release() noexcept {
    clear();
    storage_.reset();
    capacity_ = 0;
}

bool operator==(const SecureBytes& left, const SecureBytes& right) noexcept {
    if (left.size_ != right.size_) return false;
    if (left.size_ == 0) return true;
    // Takes the same time wherever the first difference lies, unlike memcmp.
    return CRYPTO_memcmp(left.data(), right.data(), left.size_) == 0;
}

}  // namespace rizi
