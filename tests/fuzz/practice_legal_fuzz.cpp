// What the practice's legal documents read: a kept receipt ("rerurud.baa.receipt"), the legal
// service's status and acceptance replies, and the therapist profile ("rerurud.profile"). A
// receipt that reads writes back and reads the same; a receipt the service sends is trusted
// only when its own text hashes to its hash; a profile that loads is normalised.

#include "fuzz_support.hpp"
#include "legal/practice_legal_service.hpp"
#include "model/therapist_profile.hpp"

namespace {

using namespace rizi;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(fuzz::asText(data, size));
    if (const auto receipt = legal::decodeReceipt(body)) {
        const auto text = legal::encodeReceipt(*receipt);
        fuzz::require(text.hasValue(), "a receipt that reads writes back");
        const auto again = legal::decodeReceipt(*text);
        fuzz::require(again.hasValue() && *again == *receipt, "a written receipt reads the same");
    }
    if (const auto status = legal::PracticeLegalService::decodeStatus(body); status && status->receipt) {
        if (status->receipt->verify(status->receipt->accountId)) {
            fuzz::require(legal::practiceDocumentHash(status->receipt->documentText) == status->receipt->documentHash,
                          "a trusted receipt's text hashes to its hash");
        }
    }
    static_cast<void>(legal::PracticeLegalService::decodeAcceptance(body));

    model::InMemoryPreferencesStore preferences;
    preferences.setData(model::kTherapistProfileKey, std::vector<std::uint8_t>(data, data + size));
    const auto profile = model::TherapistProfile::load(preferences);
    fuzz::require(model::TherapistProfile::normalized(profile) == profile, "a loaded profile is normalised");
    static_cast<void>(model::TherapistProfile::normalizeStored(preferences));
    return 0;
}
