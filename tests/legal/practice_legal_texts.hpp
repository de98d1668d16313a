#pragma once

// The practice's texts as the program ships them, and a receipt that fits a given agreement
// text (whole, of one account, its hash its text's).

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "legal/practice_legal_documents.hpp"

namespace rizi::legal::testing {

inline constexpr const char* kSubject = "8d3f2a61-4c7e-4b1a-9f0e-2a6c5d7e9b14";

inline std::optional<std::string> shippedResource(std::string_view name) {
    std::ifstream file(std::string(RIZI_LEGAL_RESOURCES_DIR) + "/" + std::string(name) + ".txt", std::ios::binary);
    if (!file) return std::nullopt;
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline BAAReceipt receiptFor(std::string text) {
    BAAReceipt receipt{.accountId = kSubject,
                       .receiptId = "1F0E2D3C-4B5A-4968-8776-655443322110",
                       .version = std::string(kAgreementVersion),
                       .documentText = std::move(text),
                       .signerName = "Ana Ruiz",
                       .practiceName = "Ruiz Therapy",
                       .appVersion = "1.0",
                       .acceptedAt = "2026-10-09T14:03:00Z"};
    receipt.documentHash = practiceDocumentHash(receipt.documentText);
    return receipt;
}

}  // namespace rizi::legal::testing
