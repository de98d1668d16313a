#include "base/local_calendar.hpp"

#include <unicode/basictz.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace rizi {

namespace {

constexpr std::int64_t kLocalCalendarMillisPerDay = 86'400'000;

icu::UnicodeString localCalendarIcuText(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

struct LocalCalendar::Zone {
    std::string identifier;
    std::unique_ptr<icu::TimeZone> timeZone;
    // Formatters by skeleton and locale: making one reads the locale's data, which costs far more
    // than formatting, and a list formats many dates with the same fields.
    std::map<std::pair<std::string, std::string>, std::unique_ptr<icu::SimpleDateFormat>> formatters;

    [[nodiscard]] std::unique_ptr<Zone> copy() const {
        auto made = std::make_unique<Zone>();
        made->identifier = identifier;
        made->timeZone.reset(timeZone->clone());
        return made;
    }

    // Spans between two changes of offset, each with its offset: asking ICU costs a conversion
    // to calendar fields per call, a span answers thousands of dates with one comparison. A
    // list's dates cover a few years, so the spans stay few; the list is cleared if it grows.
    struct OffsetSpan {
        double from = 0.0;   // inclusive, UTC milliseconds
        double until = 0.0;  // exclusive
        double offset = 0.0;
    };
    mutable std::vector<OffsetSpan> spans;

    [[nodiscard]] double offsetMillis(double utcMillis) const {
        for (const OffsetSpan& span : spans) {
            if (utcMillis >= span.from && utcMillis < span.until) return span.offset;
        }
        const double offset = askedOffsetMillis(utcMillis);
        const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(timeZone.get());
        if (basic == nullptr || !std::isfinite(utcMillis)) return offset;
        icu::TimeZoneTransition transition;
        OffsetSpan span{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), offset};
        if (basic->getPreviousTransition(utcMillis, true, transition)) span.from = transition.getTime();
        if (basic->getNextTransition(utcMillis, false, transition)) span.until = transition.getTime();
        if (spans.size() >= 64) spans.clear();
        spans.push_back(span);
        return offset;
    }

    // Milliseconds between UTC and local wall time at `utcMillis`, from ICU.
    [[nodiscard]] double askedOffsetMillis(double utcMillis) const {
        UErrorCode status = U_ZERO_ERROR;
        int32_t raw = 0;
        int32_t dst = 0;
        timeZone->getOffset(utcMillis, false, raw, dst, status);
        if (U_FAILURE(status)) return 0.0;
        return static_cast<double>(raw) + static_cast<double>(dst);
    }

    [[nodiscard]] DayKey keyAtMillis(double utcMillis) const {
        return static_cast<DayKey>(std::floor((utcMillis + offsetMillis(utcMillis)) / kLocalCalendarMillisPerDay));
    }
};

std::optional<LocalCalendar> LocalCalendar::inZone(std::string_view timeZoneIdentifier) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(localCalendarIcuText(timeZoneIdentifier)));
    // ICU answers an unknown name with GMT under the name "Etc/Unknown".
    icu::UnicodeString id;
    if (!zone || zone->getID(id) == icu::UnicodeString(u"Etc/Unknown")) return std::nullopt;
    auto made = std::make_unique<Zone>();
    made->identifier = std::string(timeZoneIdentifier);
    made->timeZone = std::move(zone);
    return LocalCalendar(std::move(made));
}

LocalCalendar LocalCalendar::current() {
    if (auto calendar = inZone(currentTimeZoneIdentifier())) return std::move(*calendar);
    return *inZone("GMT");
}

LocalCalendar::LocalCalendar(std::unique_ptr<Zone> zone) : zone_(std::move(zone)) {}
LocalCalendar::LocalCalendar(const LocalCalendar& other) : zone_(other.zone_->copy()) {}
LocalCalendar& LocalCalendar::operator=(const LocalCalendar& other) {
    if (this != &other) zone_ = other.zone_->copy();
    return *this;
}
LocalCalendar::LocalCalendar(LocalCalendar&&) noexcept = default;
LocalCalendar& LocalCalendar::operator=(LocalCalendar&&) noexcept = default;
LocalCalendar::~LocalCalendar() = default;

const std::string& LocalCalendar::timeZoneIdentifier() const {
    return zone_->identifier;
}

DayKey LocalCalendar::dayKey(Date date) const {
    return zone_->keyAtMillis(date.unixSeconds() * 1000.0);
}

Date LocalCalendar::startOfDay(DayKey key) const {
    // The first instant whose local day is `key`. Local days only move forward with time, so
    // otherwise a search between two instants certainly before and after the day finds it exactly, also when
    // midnight itself is skipped or repeated by a daylight-saving change. Offsets stay within
    // ±26 hours of UTC.
    const std::int64_t localMidnight = key * kLocalCalendarMillisPerDay;
    // Nearly always local midnight minus the offset in force then; checked, since around a
    // change of offset the guess can miss.
    const auto guessOffset = static_cast<std::int64_t>(zone_->offsetMillis(
        static_cast<double>(localMidnight) - zone_->offsetMillis(static_cast<double>(localMidnight))));
    const std::int64_t guess = localMidnight - guessOffset;
    if (zone_->keyAtMillis(static_cast<double>(guess)) == key &&
        zone_->keyAtMillis(static_cast<double>(guess - 1)) < key) {
        return Date::fromUnixSeconds(static_cast<double>(guess) / 1000.0);
    }
    std::int64_t before = localMidnight - 30 * 3'600'000LL;  // its day is earlier than `key`
    std::int64_t after = localMidnight + 30 * 3'600'000LL;   // its day is `key` or later
    while (after - before > 1) {
        const std::int64_t middle = before + (after - before) / 2;
        if (zone_->keyAtMillis(static_cast<double>(middle)) >= key) {
            after = middle;
        } else {
            before = middle;
        }
    }
    return Date::fromUnixSeconds(static_cast<double>(after) / 1000.0);
}

int LocalCalendar::hour(Date date) const {
    const double utcMillis = date.unixSeconds() * 1000.0;
    const double localMillis = utcMillis + zone_->offsetMillis(utcMillis);
    const double intoDay =
        localMillis - std::floor(localMillis / kLocalCalendarMillisPerDay) * kLocalCalendarMillisPerDay;
    if (!std::isfinite(intoDay)) return 0;
    return std::clamp(static_cast<int>(intoDay / 3'600'000.0), 0, 23);
}

std::string LocalCalendar::format(Date date, std::string_view skeleton, std::string_view localeName) const {
    const std::pair<std::string, std::string> cacheKey{std::string(skeleton), std::string(localeName)};
    auto found = zone_->formatters.find(cacheKey);
    if (found == zone_->formatters.end()) {
        const icu::Locale locale =
            localeName.empty() ? icu::Locale::getDefault() : icu::Locale::createFromName(cacheKey.second.c_str());
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status) || !generator) return {};
        const icu::UnicodeString pattern = generator->getBestPattern(localCalendarIcuText(skeleton), status);
        if (U_FAILURE(status)) return {};
        auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        if (U_FAILURE(status)) return {};
        formatter->setTimeZone(*zone_->timeZone);
        found = zone_->formatters.emplace(cacheKey, std::move(formatter)).first;
    }
    icu::UnicodeString text;
    found->second->format(date.unixSeconds() * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace rizi
