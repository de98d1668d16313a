#include "ui_kit/interface_sounds.hpp"

#include <string>

#include "base/enum_table.hpp"
#include "ui_kit/pulse_sound_output.hpp"

namespace rizi::ui_kit {
namespace {

// A request older than this when the audio queue takes it would sound late; it is dropped.
constexpr Duration kRequestLifetime = seconds(0.1);
// Navigation sounds closer together than this would blur into one another.
constexpr Duration kNavigationGap = seconds(0.15);

using Effect = InterfaceSounds::Effect;

constexpr auto kEffectNames = enumTable<Effect>({
    {Effect::recordOpen, "navigation-record"},
    {Effect::back, "navigation-back"},
    {Effect::factDrop, "navigation-fact-drop"},
    {Effect::cardExpand, "card-expand"},
    {Effect::factReorder, "fact-reorder"},
    {Effect::factTrash, "fact-trash"},
});

struct EffectInfo {
    InterfaceSounds::Effect effect;
    std::string_view resourceName;
    bool isFactEffect;
};

constexpr std::array<EffectInfo, 6> kEffects = {{
    {Effect::recordOpen, "navigation-record", false},
    {Effect::back, "navigation-back", false},
    {Effect::factDrop, "navigation-record", true},
    {Effect::cardExpand, "navigation-record", false},
    {Effect::factReorder, "fact-reorder", true},
    {Effect::factTrash, "fact-trash", true},
}};

const EffectInfo& info(Effect effect) {
    for (const auto& entry : kEffects) {
        if (entry.effect == effect) return entry;
    }
    RIZI_ASSERT(false);
    return kEffects[0];
}

}  // namespace

std::string_view InterfaceSounds::rawValue(Effect effect) {
    return kEffectNames.toRaw(effect);
}

std::optional<InterfaceSounds::Effect> InterfaceSounds::effectFromRawValue(std::string_view rawValue) {
    return kEffectNames.fromRaw(rawValue);
}

std::string_view InterfaceSounds::resourceName(Effect effect) {
    return info(effect).resourceName;
}

bool InterfaceSounds::isFactEffect(Effect effect) {
    return info(effect).isFactEffect;
}

InterfaceSounds& InterfaceSounds::shared() {
    // Deliberately never destroyed: at exit the audio queue could be waiting on the sound server,
    // and nothing is left to hear anyway.
    static InterfaceSounds* const instance = std::make_unique<InterfaceSounds>().release();
    return *instance;
}

InterfaceSounds::InterfaceSounds() : InterfaceSounds(Environment{}) {}

InterfaceSounds::InterfaceSounds(Environment environment)
    : ownedQueue_(environment.audioQueue ? nullptr
                                         : std::make_unique<SerialQueue>("com.varnel.zudovadudod.interface-audio")),
      audioQueue_(environment.audioQueue ? *environment.audioQueue : *ownedQueue_),
      makeOutput_(std::move(environment.makeOutput)),
      soundsDirectory_(std::move(environment.soundsDirectory)),
      uptime_(std::move(environment.uptime)) {
    if (!makeOutput_) {
        makeOutput_ = [](Executor& queue) { return std::make_unique<PulseAudioSoundOutput>(queue); };
    }
    if (soundsDirectory_.empty()) soundsDirectory_ = interfaceSoundsDirectory();
    if (!uptime_) uptime_ = [] { return ContinuousClock::now(); };
    // The files are read in the background; a request made before they are ready loads its
    // effect when it plays.
    audioQueue_.post([this, watch = lifetime_.watch()] {
        if (!watch.alive()) return;
        output_ = makeOutput_(audioQueue_);
        preloadAll();
    });
}

InterfaceSounds::~InterfaceSounds() {
    // Work still queued finds the player gone; players go before the output that made them.
    const auto teardown = [this] {
        lifetime_.end();
        players_.clear();
        output_.reset();
    };
    if (ownedQueue_) {
        ownedQueue_->sync(teardown);
    } else {
        teardown();
    }
}

void InterfaceSounds::setApplicationActive(bool active) {
    applicationActive_.store(active);
}

void InterfaceSounds::play(Effect effect) {
    if (!applicationActive_.load()) return;
    const ContinuousInstant now = uptime_();
    {
        std::lock_guard lock(requestLock_);
        ++requestGeneration_;
        pending_ = Request{effect, now, requestGeneration_};  // replaces a request still waiting
        if (playScheduled_) return;                           // the queued drain will take this one
        playScheduled_ = true;
    }
    audioQueue_.post([this, watch = lifetime_.watch()] {
        if (watch.alive()) drainPending();
    });
}

void InterfaceSounds::stopAll() {
    {
        std::lock_guard lock(requestLock_);
        ++requestGeneration_;
        pending_.reset();
    }
    audioQueue_.post([this, watch = lifetime_.watch()] {
        if (watch.alive()) stopPlayers();
    });
}

void InterfaceSounds::drainPending() {
    std::unique_lock lock(requestLock_);
    while (pending_) {
        const Request request = *pending_;
        pending_.reset();
        lock.unlock();
        std::uint64_t current = 0;
        {
            std::lock_guard read(requestLock_);
            current = requestGeneration_;
        }
        // Only the newest request, and only while it is fresh; one that waited is dropped.
        if (request.generation == current && uptime_() - request.time < kRequestLifetime) playNow(request.effect);
        lock.lock();
    }
    playScheduled_ = false;
}

void InterfaceSounds::playNow(Effect effect) {
    const bool fact = isFactEffect(effect);
    if (!fact) {
        if (lastStart_ && uptime_() - *lastStart_ < kNavigationGap) return;
        for (const auto& [_, player] : players_) {
            if (player->isPlaying()) return;
        }
    }
    if (!players_.contains(effect)) loadEffect(effect);
    const auto player = players_.find(effect);
    const auto gain = gains_.find(effect);
    if (player == players_.end() || gain == gains_.end() || !(gain->second > 0)) return;
    // A fact effect answers a direct manipulation: it cuts off whatever is sounding.
    if (fact) stopPlayers();
    player->second->setVolume(gain->second);
    if (player->second->start()) lastStart_ = uptime_();
}

void InterfaceSounds::loadEffect(Effect effect) {
    if (!output_ || soundsDirectory_.empty()) return;
    auto sound = loadLevelledSound(soundsDirectory_ / (std::string(resourceName(effect)) + ".wav"), effect);
    if (!sound) return;  // a silent or broken file is never kept, so it is looked at again next time
    auto player = output_->makePlayer(std::move(sound->clip), std::string(rawValue(effect)));
    if (!player) return;
    player->setVolume(sound->gain);
    gains_[effect] = sound->gain;
    players_[effect] = std::move(player);
}

void InterfaceSounds::preloadAll() {
    for (const Effect effect : kAllEffects) loadEffect(effect);
}

void InterfaceSounds::stopPlayers() {
    for (const auto& [_, player] : players_) player->stop();
}

}  // namespace rizi::ui_kit
