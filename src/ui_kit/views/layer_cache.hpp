#pragma once

// Pictures of a view painted once and drawn again while what they show stays the same. Each is
// kept under its key: the size it was painted at, the pixel ratio, the colour scheme and the
// settings it depends on (conditions, stored choices, reduced transparency, ...). When more keys
// are kept than the cache holds, the one painted longest ago goes first.

#include <QImage>
#include <QSizeF>

#include <cstddef>
#include <utility>
#include <vector>

#include "ui_kit/color.hpp"

namespace rizi::ui_kit {

// For a picture that depends on nothing but its size, pixel ratio and scheme.
struct NoLayerSettings {
    bool operator==(const NoLayerSettings&) const = default;
};

template <typename Settings = NoLayerSettings, typename Picture = QImage>
class LayerCache {
public:
    struct Key {
        QSizeF size;
        qreal pixelRatio = 1;
        ColorScheme scheme = ColorScheme::light;
        Settings settings{};

        bool operator==(const Key& other) const {
            return size == other.size && pixelRatio == other.pixelRatio && scheme == other.scheme &&
                   settings == other.settings;
        }
    };

    explicit LayerCache(std::size_t capacity = 1) : capacity_(capacity > 0 ? capacity : 1) {}

    // The picture kept under `key`, or the one `paint()` makes for it now.
    template <typename Paint>
    const Picture& picture(const Key& key, Paint&& paint) {
        for (const auto& kept : kept_) {
            if (kept.first == key) return kept.second;
        }
        if (kept_.size() >= capacity_) kept_.erase(kept_.begin());
        kept_.emplace_back(key, std::forward<Paint>(paint)());
        return kept_.back().second;
    }

    // Everything painted again when next asked for (the artwork changed, say).
    void clear() { kept_.clear(); }
    [[nodiscard]] std::size_t size() const { return kept_.size(); }

private:
    std::size_t capacity_;
    std::vector<std::pair<Key, Picture>> kept_;
};

}  // namespace rizi::ui_kit
