/*
 * Keeps typed preference values in a map behind one mutex and, in the file-backed class, mirrors
 * that map to a JSON file. Reads are served from memory. Each setter or effective removal changes
 * the map and then calls didChange() with the lock still held, where FileUserDefaults writes out
 * the whole set. Its constructor fills the map through replaceAll(), which skips that hook, so
 * loading does not write the file again.
 */
#include "store/user_defaults.hpp"

#include <utility>

#include "base/encoding.hpp"
#include "base/files.hpp"
#include "base/json.hpp"
#include "base/log.hpp"

namespace rizi::store {

std::optional<std::string> InMemoryUserDefaults::string(std::string_view key) const {
    std::scoped_lock lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    // A value of another type counts as absent and is not converted. The result is a copy made
    // under the lock, so later changes cannot touch it.
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> InMemoryUserDefaults::data(std::string_view key) const {
    std::scoped_lock lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&found->second)) return *bytes;
    return std::nullopt;
}

std::optional<bool> InMemoryUserDefaults::boolean(std::string_view key) const {
    std::scoped_lock lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    if (const auto* flag = std::get_if<bool>(&found->second)) return *flag;
    return std::nullopt;
}

void InMemoryUserDefaults::store(std::string_view key, Value value) {
    std::scoped_lock lock(mutex_);
    values_.insert_or_assign(std::string(key), std::move(value));
    // Calling the hook under the lock keeps saves in the same order as the changes. An override
    // must not call the public methods of this object: the mutex is not recursive and the call
    // would deadlock.
    didChange(values_);
}

void InMemoryUserDefaults::setString(std::string_view key, std::string value) {
    store(key, Value(std::move(value)));
}

void InMemoryUserDefaults::setData(std::string_view key, std::vector<std::uint8_t> value) {
    store(key, Value(std::move(value)));
}

void InMemoryUserDefaults::setBoolean(std::string_view key, bool value) {
    store(key, Value(value));
}

void InMemoryUserDefaults::remove(std::string_view key) {
    std::scoped_lock lock(mutex_);
    const auto found = values_.find(key);
    // Removing an absent key changes nothing, so the hook does not run and the file is not
    // rewritten.
    if (found == values_.end()) return;
    values_.erase(found);
    didChange(values_);
}

void InMemoryUserDefaults::replaceAll(Values values) {
    std::scoped_lock lock(mutex_);
    values_ = std::move(values);
}

std::vector<std::string> InMemoryUserDefaults::keys() const {
    std::scoped_lock lock(mutex_);
    std::vector<std::string> result;
    result.reserve(values_.size());
    for (const auto& [key, value] : values_) result.push_back(key);
    return result;
}

namespace {

// On disk a text is a JSON string, a Boolean a JSON Boolean, and bytes {"data": base64}.
std::optional<InMemoryUserDefaults::Values> decodeValues(std::string_view text) {
    auto parsed = json::parse(text);
    // Anything but a JSON object at the top level is refused, as is text that does not parse.
    if (!parsed || !parsed->is_object()) return std::nullopt;
    InMemoryUserDefaults::Values values;
    for (const auto& [key, node] : parsed->items()) {
        if (node.is_string()) {
            values.emplace(key, node.get<std::string>());
        } else if (node.is_boolean()) {
            values.emplace(key, node.get<bool>());
        } else if (node.is_object() && node.size() == 1 && node.contains("data") && node["data"].is_string()) {
            auto bytes = encoding::base64Decode(node["data"].get<std::string>());
            // One bad entry rejects the whole file, so that a partly understood set is not later
            // saved over the original. For example, {"a": "x", "b": 3} yields nothing, because a
            // number is none of the stored kinds.
            if (!bytes) return std::nullopt;
            values.emplace(key, std::move(*bytes));
        } else {
            return std::nullopt;
        }
    }
    return values;
}

}  // namespace

FileUserDefaults::FileUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    // Permissions are tightened before the contents are read. A failure is logged and the reading
    // goes on.
    if (auto protectedFile = files::protectOwnerOnly(file_); !protectedFile) {
        log::warning("preferences", "could not protect the preferences",
                     {log::field("reason", protectedFile.error().description())});
    }
    auto read = files::readFileIfPresent(file_);
    if (!read) {
        log::warning("preferences", "could not read the preferences",
                     {log::field("reason", read.error().description())});
        return;
    }
    // The outer result says whether reading worked, the inner optional whether there was a file. A
    // missing file is the normal first start: the values stay empty and nothing is logged.
    if (!*read) return;
    const std::string text(read->value().begin(), read->value().end());
    if (auto values = decodeValues(text)) {
        replaceAll(std::move(*values));
        return;
    }
    // Keep the unreadable file for inspection instead of writing over it with defaults.
    std::error_code ignored;
    // The suffix is added to the full name, so preferences.json becomes
    // preferences.json.unreadable, replacing one set aside earlier. The error_code form keeps a
    // failed rename from throwing out of the constructor.
    std::filesystem::rename(file_, std::filesystem::path(file_).concat(".unreadable"), ignored);
    log::warning("preferences", "the preferences file was unreadable and was set aside");
}

void FileUserDefaults::didChange(const Values& values) {
    // Runs with the base class's lock held, so it works from the map it is given and not through
    // the getters.
    json::Json object = json::Json::object();
    for (const auto& [key, value] : values) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            object[key] = *text;
        } else if (const auto* flag = std::get_if<bool>(&value)) {
            object[key] = *flag;
        } else {
            // The wrapper object is what lets decodeValues() tell bytes from text: the bytes 1, 2,
            // 3 under k become {"k":{"data":"AQID"}}.
            json::Json wrapped = json::Json::object();
            wrapped["data"] = encoding::base64Encode(std::get<std::vector<std::uint8_t>>(value));
            object[key] = std::move(wrapped);
        }
    }
    auto text = json::dumpCompact(object);
    // From here on a failure leaves the change in memory alone. The setters report nothing to
    // their caller, but the next change writes the full set and so includes this one.
    if (!text) return;
    // The folder may not exist yet on the first save, and the replacement below needs it.
    if (auto made = files::ensureDirectory(file_.parent_path()); !made) {
        log::error("preferences", "could not save the preferences", {log::field("reason", made.error().description())});
        return;
    }
    if (auto written = files::atomicReplace(file_, *text, 0600); !written) {
        log::error("preferences", "could not save the preferences",
                   {log::field("reason", written.error().description())});
    }
}

}  // namespace rizi::store
