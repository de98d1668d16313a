/*
 * Holds an account's insight templates in memory and keeps them in step with a JSON file. The list
 * starts as the built-in templates, and a load replaces it with what the file holds. Reading,
 * checking and writing back touch no member, so they can run on a worker while the coroutine
 * awaiting them publishes the outcome. A generation counter, raised by loads and resets, decides
 * whether a finished load may still publish.
 */
#include "settings/insight_template_store.hpp"

#include <set>

#include "base/json_fields.hpp"
#include "sealing/vault_files.hpp"

namespace rizi::settings {
namespace {

using model::InsightBuiltin;
using model::InsightTemplate;

constexpr std::string_view kFileName = "insight-templates.json";

std::vector<InsightTemplate> builtIns() {
    return {InsightTemplate::builtin(InsightBuiltin::summary), InsightTemplate::builtin(InsightBuiltin::dueDates),
            InsightTemplate::builtin(InsightBuiltin::actionItems)};
}

struct Document {
    std::int64_t version = 1;
    std::vector<InsightTemplate> templates;
};

constexpr auto kDocumentFields = json::fields<Document>(json::required("version", &Document::version),
                                                        json::required("templates", &Document::templates));

store::StoreFailure fromVaultFile(const sealing::VaultFileError& error) {
    return std::visit([](const auto& cause) { return store::StoreFailure{cause}; }, error.cause);
}

// An empty list passes, and so does one that lacks a built-in; what fails is a repeated id, a
// template with a validation message, or a built-in that appears twice or under an id other than
// its fixed one.
bool valid(const std::vector<InsightTemplate>& templates) {
    std::set<Uuid> ids;
    std::set<InsightBuiltin> kinds;
    for (const auto& item : templates) {
        if (!ids.insert(item.id).second) return false;
        if (item.validationMessage()) return false;
        if (item.builtinKind) {
            if (!kinds.insert(*item.builtinKind).second) return false;
            if (item.id != InsightTemplate::builtinID(*item.builtinKind)) return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace rizi::settings

namespace rizi::json {
// The specialization must come before the first decodeText or encodeText of a Document, since
// those instantiate it.
template <>
struct Codec<settings::Document> {
    static Json encode(const settings::Document& document) { return settings::kDocumentFields.encode(document); }
    static settings::Document decode(const Json& node, DecodeContext& context) {
        return settings::kDocumentFields.decode(node, context);
    }
};
}  // namespace rizi::json

namespace rizi::settings {

InsightTemplateStore::InsightTemplateStore() : templates_(builtIns()) {}

InsightTemplateStore& InsightTemplateStore::shared() {
    static InsightTemplateStore store;
    return store;
}

void InsightTemplateStore::reset() {
    ++generation_;
    templates_ = builtIns();
    filePath_.reset();
    errorMessage_.reset();
    changed.emit();
}

Result<std::vector<InsightTemplate>, store::StoreFailure> InsightTemplateStore::readAndRewrite(
    const std::filesystem::path& file) {
    // Stands when there is no file yet: the built-ins are then written out as the account's first
    // file.
    Document document{1, builtIns()};
    std::error_code missing;
    // The link itself is examined, not its target, so a dangling link counts as present and goes
    // to the read instead of being replaced with the built-ins.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, missing))) {
        auto bytes = sealing::readVaultFile(file);
        if (!bytes) return fail(fromVaultFile(bytes.error()));
        const auto span = bytes->span();
        auto decoded =
            json::decodeText<Document>(std::string_view(reinterpret_cast<const char*>(span.data()), span.size()));
        if (!decoded) return fail(store::StoreFailure{std::move(decoded).error()});
        // Refused before the write below, so a file of another version or with broken rules stays
        // as it is on disk.
        if (decoded->version != 1 || !valid(decoded->templates)) {
            return fail(store::StoreFailure{sealing::VaultError::invalidStore});
        }
        document = std::move(decoded).value();
    }
    auto text = json::encodeText(document);
    if (!text) return fail(store::StoreFailure{std::move(text).error()});
    const auto& written = text.value();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(written.data()), written.size());
    if (sealing::isVaultPath(file)) {
        if (auto stored = sealing::writeVaultFile(bytes, file); !stored) return fail(fromVaultFile(stored.error()));
    } else if (auto stored = files::atomicReplace(file, bytes); !stored) {
        return fail(store::StoreFailure{std::move(stored).error()});
    }
    return std::move(document.templates);
}

Task<Result<void, store::StoreFailure>> InsightTemplateStore::load(std::filesystem::path accountDirectory,
                                                                   Executor& worker) {
    const auto file = accountDirectory / kFileName;
    // Only the newest load publishes: one overtaken by a later load or a reset belongs to an
    // opening that has been replaced, and its account's templates must not outlive it.
    const auto generation = ++generation_;
    auto read = [file] { return readAndRewrite(file); };
    auto templates = co_await runOn(worker, std::move(read));
    // A failure leaves the published list and path as they were, and is returned even when a newer
    // load has begun, because this test comes first.
    if (!templates) co_return fail(std::move(templates).error());
    // For example, a first load takes 1 and a reset raises the counter to 2: the load resumes with
    // 1, publishes nothing and still reports success.
    if (generation != generation_) co_return Result<void, store::StoreFailure>{};
    templates_ = std::move(templates).value();
    filePath_ = file;
    errorMessage_.reset();
    changed.emit();
    co_return Result<void, store::StoreFailure>{};
}

std::vector<InsightTemplate> InsightTemplateStore::defaultTemplates() const {
    std::vector<InsightTemplate> defaults;
    for (const auto& item : templates_) {
        if (item.runsByDefault) defaults.push_back(item);
    }
    return defaults;
}

// Returns a copy, so it stays usable after a later load replaces the list.
std::optional<InsightTemplate> InsightTemplateStore::templateWithID(const std::optional<Uuid>& id) const {
    if (!id) return std::nullopt;
    for (const auto& item : templates_) {
        if (item.id == *id) return item;
    }
    return std::nullopt;
}

}  // namespace rizi::settings
