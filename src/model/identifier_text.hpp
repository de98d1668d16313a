#pragma once

// The text of record identifiers, made cheap to copy: a notebook holds hundreds of thousands of
// identifiers, a session lists hundreds of lines, and every one of them repeats the same store
// and entity name (as every record repeats its property names). Names are kept once for the life
// of the process and copied as a pointer; a key the length of a UUID text is kept inline. Both
// compare and order as their text.

#include <compare>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rizi::model {

// A store's, an entity's or a property's name. Equal names share one kept string, so equality is
// a pointer comparison.
class InternedName final {
public:
    InternedName();
    InternedName(std::string_view text);  // NOLINT: implicit, as the text it stands for
    InternedName(const std::string& text) : InternedName(std::string_view(text)) {}  // NOLINT
    InternedName(const char* text) : InternedName(std::string_view(text)) {}         // NOLINT
    // The same name, found without the short list of the last names kept: for names that come
    // by the dozen in turn (a record's properties), which would only push the store and entity
    // names out of it.
    [[nodiscard]] static InternedName uncached(std::string_view text);

    [[nodiscard]] const std::string& str() const { return *text_; }
    operator const std::string&() const { return *text_; }  // NOLINT
    operator std::string_view() const { return *text_; }    // NOLINT
    [[nodiscard]] std::size_t size() const { return text_->size(); }
    [[nodiscard]] bool empty() const { return text_->empty(); }
    [[nodiscard]] const char* c_str() const { return text_->c_str(); }
    // Stable for the process: equal names give equal values.
    [[nodiscard]] std::size_t hashValue() const { return std::hash<const void*>()(text_); }

    friend bool operator==(const InternedName& a, const InternedName& b) { return a.text_ == b.text_; }
    friend std::strong_ordering operator<=>(const InternedName& a, const InternedName& b) {
        return a.text_ == b.text_ ? std::strong_ordering::equal : a.str().compare(b.str()) <=> 0;
    }
    friend bool operator==(const InternedName& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const InternedName& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const InternedName& a, const char* b) { return a.str() == b; }
    friend std::string operator+(const InternedName& a, std::string_view b) { return a.str() + std::string(b); }

private:
    friend class OptionalName;
    explicit InternedName(const std::string* text) : text_(text) {}

    const std::string* text_;
};

// A name that may be absent (the store of a temporary identifier) in the room of one name, where
// std::optional would take two: a notebook holds an identifier for every record and reference.
// Reads and compares as std::optional<InternedName> does.
class OptionalName final {
public:
    OptionalName() noexcept = default;
    OptionalName(std::nullopt_t /*absent*/) noexcept {}                       // NOLINT: as std::optional
    OptionalName(const InternedName& name) noexcept : name_(name) {}          // NOLINT
    OptionalName(std::string_view text) : name_(text) {}                      // NOLINT
    OptionalName(const std::string& text) : name_(std::string_view(text)) {}  // NOLINT
    OptionalName(const char* text) : name_(std::string_view(text)) {}         // NOLINT

    [[nodiscard]] bool has_value() const { return kept() != nullptr; }
    explicit operator bool() const { return has_value(); }
    [[nodiscard]] const InternedName& operator*() const { return name_; }
    [[nodiscard]] const InternedName* operator->() const { return &name_; }
    void reset() { name_.text_ = nullptr; }

    friend bool operator==(const OptionalName& a, const OptionalName& b) { return a.kept() == b.kept(); }
    friend std::strong_ordering operator<=>(const OptionalName& a, const OptionalName& b) {
        if (!a.has_value() || !b.has_value()) return a.has_value() <=> b.has_value();
        return a.name_ <=> b.name_;
    }
    friend bool operator==(const OptionalName& a, const InternedName& b) { return a.has_value() && a.name_ == b; }
    friend bool operator==(const OptionalName& a, std::string_view b) { return a.has_value() && a.name_ == b; }
    friend bool operator==(const OptionalName& a, const std::string& b) { return a.has_value() && a.name_ == b; }
    friend bool operator==(const OptionalName& a, const char* b) { return a.has_value() && a.name_ == b; }

private:
    [[nodiscard]] const std::string* kept() const { return name_.text_; }

    InternedName name_{static_cast<const std::string*>(nullptr)};
};

// A record's key: the upper-case UUID text the notebook writes fits inline; a longer key (only
// ever from outside data) is kept as a name.
class RecordKey final {
public:
    RecordKey() = default;
    RecordKey(std::string_view text);                                          // NOLINT
    RecordKey(const std::string& text) : RecordKey(std::string_view(text)) {}  // NOLINT
    RecordKey(const char* text) : RecordKey(std::string_view(text)) {}         // NOLINT

    [[nodiscard]] std::string_view view() const {
        const auto size = static_cast<unsigned char>(bytes_[kInline]);
        if (size != kLong) return {bytes_, size};
        const std::string* kept = nullptr;
        std::memcpy(&kept, bytes_, sizeof kept);
        return *kept;
    }
    [[nodiscard]] std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }  // NOLINT
    operator std::string() const { return str(); }        // NOLINT
    [[nodiscard]] std::size_t size() const { return view().size(); }
    [[nodiscard]] bool empty() const { return view().empty(); }
    [[nodiscard]] std::size_t hashValue() const { return std::hash<std::string_view>()(view()); }

    friend bool operator==(const RecordKey& a, const RecordKey& b) { return a.view() == b.view(); }
    friend std::strong_ordering operator<=>(const RecordKey& a, const RecordKey& b) {
        return a.view().compare(b.view()) <=> 0;
    }
    friend bool operator==(const RecordKey& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const RecordKey& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const RecordKey& a, const char* b) { return a.view() == b; }
    friend std::string operator+(std::string a, const RecordKey& b) { return a.append(b.view()); }

private:
    // The text and, in the last byte, its length; a longer key's kept name in place of the text,
    // marked by `kLong` there. Forty bytes: a notebook holds this for every record and reference.
    static constexpr std::size_t kInline = 39;
    static constexpr unsigned char kLong = 0xff;
    alignas(sizeof(void*)) char bytes_[kInline + 1]{};
};

}  // namespace rizi::model
