#pragma once

// Owning pointers to C library objects, freed by the library's own function:
//   using CipherContext = CHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
//   using CborItem = CHandleByAddress<cbor_item_t, cbor_decref>;

#include <memory>

namespace rizi {

template <auto Free>
struct CFree {
    template <class T>
    void operator()(T* handle) const noexcept {
        Free(handle);
    }
};

template <class T, auto Free>
using CHandle = std::unique_ptr<T, CFree<Free>>;

// For libraries whose free function takes the pointer's address (and clears it).
template <auto Free>
struct CFreeByAddress {
    template <class T>
    void operator()(T* handle) const noexcept {
        Free(&handle);
    }
};

template <class T, auto Free>
using CHandleByAddress = std::unique_ptr<T, CFreeByAddress<Free>>;

}  // namespace rizi
