#pragma once

// Identifiers the backup service tests speak with: the fake's signed-in account, uploads and
// object names of the right form.

#include <string>

namespace rizi::backup::testing {

inline const std::string kServiceAccount = "8d3f2a61-4c7e-4b1a-9f0e-2a6c5d7e9b14";
inline const std::string kUpload = "0b6f3c1e-2d4a-4c8b-9e7f-1a2b3c4d5e6f";
inline const std::string kSecondUpload = "5a4b3c2d-1e0f-4a9b-8c7d-6e5f4a3b2c1d";
inline const std::string kObjectName(64, 'c');
inline const std::string kOtherObjectName = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

}  // namespace rizi::backup::testing
