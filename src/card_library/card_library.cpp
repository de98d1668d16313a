#include "card_library/card_library.hpp"

#include <algorithm>
#include <cstdio>
#include <set>

#include "base/json.hpp"
#include "base/unicode.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/preferences_store.hpp"
#include "model/session_insight_kind.hpp"

namespace rizi::card_library {
namespace {

constexpr std::string_view kCardLibraryPrefix = "com.varnel.zudovadudod.card-library.";

// "CB000000-0000-0000-0000-<number in 12 digits>": the sample cards' identifiers.
Uuid cardLibrarySampleID(int number) {
    char text[37];
    std::snprintf(text, sizeof text, "CB000000-0000-0000-0000-%012d", number);
    return *Uuid::parse(text);
}

std::optional<model::SessionInsightKind> cardLibrarySessionKind(const Uuid& id) {
    for (const auto kind : model::kSessionInsightKinds) {
        if (model::defaultTemplate(kind).id == id) return kind;
    }
    return std::nullopt;
}

// The hidden identifiers; unreadable or absent text hides nothing.
std::set<std::string> cardLibraryHiddenIDs(const std::optional<std::string>& owner,
                                           const model::PreferencesStore& preferences) {
    const auto stored = preferences.stringForKey(hiddenTemplatesKey(owner));
    if (!stored) return {};
    auto decoded = json::decodeText<std::vector<std::string>>(*stored);
    if (!decoded) return {};
    return {decoded->begin(), decoded->end()};
}

}  // namespace

std::string cardLibraryKey(std::optional<std::string_view> account) {
    return std::string(kCardLibraryPrefix) + (account && !account->empty() ? unicode::lowercased(*account) : "local");
}

std::string hiddenTemplatesKey(std::optional<std::string_view> account) {
    return cardLibraryKey(account) + ".deleted";
}

const std::vector<Uuid>& retiredTemplateIDs() {
    static const std::vector<Uuid> ids = [] {
        std::vector<Uuid> result;
        for (int number = 1; number <= 8; ++number) result.push_back(cardLibrarySampleID(number));
        return result;
    }();
    return ids;
}

const std::vector<model::InsightTemplate>& defaultStoredTemplates() {
    static const std::vector<model::InsightTemplate> templates = [] {
        model::InsightTemplate intake;
        intake.id = cardLibrarySampleID(9);
        intake.title = "Intake";
        intake.prompt =
            "Produce a detailed initial intake record from this first-session transcript for the therapist to review. "
            "Organize the record with clear headings and concise paragraphs or bullets. Capture relevant details, "
            "chronology, frequency, duration, severity, functional impact, and the client's own stated goals where "
            "discussed.\n\n"
            "Include: presenting concerns and reason for seeking care; history and course of current concerns; current "
            "symptoms and impact on daily functioning; prior mental health treatment, hospitalizations, and reported "
            "diagnoses; medical history, current medications, and allergies; substance use; family and developmental "
            "history; relationships, household, and social supports; education, employment, finances, and housing; "
            "cultural, identity, spiritual, and contextual factors raised by the client; trauma or significant life "
            "events; strengths, coping strategies, and protective factors; safety concerns and any explicitly "
            "discussed risk assessment; client goals, preferences, and expectations; interventions, consent or "
            "confidentiality discussions, and agreed next steps.\n\n"
            "Include only information supported by the transcript. Label unaddressed sections \u201cNot "
            "discussed\u201d; do not turn silence into a denial or a negative finding. Distinguish client reports, "
            "therapist observations, historical information, and third-party reports. Retain important uncertainties "
            "or conflicting statements. Do not infer diagnoses, mental status findings, risk levels, trauma history, "
            "consent, or treatment recommendations. Include sensitive details only when relevant to the intake, and "
            "avoid unnecessary identifying information. End with a short list of gaps or clarifying questions for the "
            "therapist, clearly separated from the factual intake record."
            " Use only transcript evidence. Refer to the person receiving care as the client. Preserve uncertainty; do "
            "not invent clinical findings or diagnoses.";
        intake.format = model::InsightFormat::text;
        intake.color = model::InsightColor::purple;
        intake.runsByDefault = false;
        return std::vector{intake};
    }();
    return templates;
}

std::vector<model::InsightTemplate> loadTemplates(const std::optional<std::string>& owner,
                                                  std::optional<std::string_view> data,
                                                  model::PreferencesStore& preferences) {
    std::string stored;
    if (data) {
        stored = std::string(*data);
    } else {
        stored = preferences.stringForKey(cardLibraryKey(owner)).value_or(std::string());
    }
    auto decoded = json::decodeText<std::vector<model::InsightTemplate>>(stored);
    const auto custom = decoded ? std::move(*decoded) : defaultStoredTemplates();

    std::vector<model::InsightTemplate> all;
    for (const auto kind : model::kSessionInsightKinds)
        all.push_back(model::resolvedTemplate(kind, owner, preferences));
    all.insert(all.end(), custom.begin(), custom.end());

    const auto hidden = cardLibraryHiddenIDs(owner, preferences);
    const auto& retired = retiredTemplateIDs();
    std::erase_if(all, [&](const model::InsightTemplate& entry) {
        return std::find(retired.begin(), retired.end(), entry.id) != retired.end() ||
               hidden.contains(entry.id.toString());
    });
    return all;
}

std::vector<model::InsightTemplate> availableInsightTemplates(const std::vector<model::InsightTemplate>& templates,
                                                              const std::vector<std::string>& tileIDs) {
    const std::set<std::string> onBoard(tileIDs.begin(), tileIDs.end());
    std::vector<model::InsightTemplate> result;
    for (const auto& entry : templates) {
        if (!onBoard.contains(insights::insightTileID(entry))) result.push_back(entry);
    }
    return result;
}

Result<void, SaveTemplateError> saveTemplate(const model::InsightTemplate& insightTemplate,
                                             const std::optional<std::string>& owner,
                                             model::PreferencesStore& preferences) {
    if (insightTemplate.validationMessage()) return fail(SaveTemplateError::invalid);
    if (const auto kind = cardLibrarySessionKind(insightTemplate.id)) {
        if (!model::saveTemplate(insightTemplate, *kind, owner, preferences)) return fail(SaveTemplateError::invalid);
        return {};
    }
    // An unreadable list is never written over: the cards it holds would be lost.
    if (const auto stored = preferences.stringForKey(cardLibraryKey(owner)); stored && !stored->empty()) {
        if (!json::decodeText<std::vector<model::InsightTemplate>>(*stored)) return fail(SaveTemplateError::notWritten);
    }
    // Rebuilt from what the library shows: hidden and retired cards drop out of the stored list.
    auto custom = loadTemplates(owner, std::nullopt, preferences);
    std::erase_if(custom, [](const model::InsightTemplate& entry) { return cardLibrarySessionKind(entry.id); });
    const auto same = std::find_if(custom.begin(), custom.end(),
                                   [&](const model::InsightTemplate& entry) { return entry.id == insightTemplate.id; });
    if (same != custom.end()) {
        *same = insightTemplate;
    } else {
        custom.push_back(insightTemplate);
    }
    auto encoded = json::encodeText(custom);
    if (!encoded) return fail(SaveTemplateError::notWritten);
    preferences.setString(cardLibraryKey(owner), std::move(*encoded));
    return {};
}

}  // namespace rizi::card_library
