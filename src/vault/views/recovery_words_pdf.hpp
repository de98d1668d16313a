#pragma once

// The recovery words document: one US Letter page with the 24 words in a numbered grid of three
// columns (1 to 8 down the first), the account and the day it was made, a warning to keep the
// file off this computer, and how to restore. Every word cell is real text of the form
// "<number>.  <word>", which is what `recoveryPhraseFromPDF` finds again.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "base/date.hpp"
#include "base/result.hpp"
#include "sealing/vault_error.hpp"

namespace rizi::vault {

inline constexpr std::string_view kRecoveryPdfFileName = "Rizi Divirur - Recovery Words.pdf";
inline constexpr std::string_view kRecoveryPdfSaveErrorText = "The PDF could not be saved. Try another location.";

// The page's bytes; exactly 24 words or `invalidEnvelope`. `highlight` marks one word's cell
// (0-based); outside 0 to 23 it marks none.
[[nodiscard]] Result<QByteArray, sealing::VaultError> renderRecoveryPDF(const std::vector<std::string>& words,
                                                                        const std::string& account, Date created,
                                                                        std::optional<int> highlight);

// The word table of the document with every word hidden and `position`'s cell highlighted (the
// page's rectangle x 32, y 310, 548 by 285 points), drawn `scale` pixels to a point; shows the
// clinician where the word asked for stands on their saved page.
[[nodiscard]] QImage renderRecoveryExcerpt(int position, Date created, double scale);

// Writes the document to `path` owner-only from its first byte (a 0600 temporary file renamed
// over the target), so no other user can ever read it; on failure nothing of it remains.
// The failure is the save's sentence.
[[nodiscard]] Result<void, std::string> saveRecoveryPDF(const QString& path, const std::vector<std::string>& words,
                                                        const std::string& account, Date created);

}  // namespace rizi::vault
