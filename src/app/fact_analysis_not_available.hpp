#pragma once

// The stand-in for the fact analysis until it is built: it holds no work, does nothing and says
// so. It goes when the service lands.

#include "app/workspace_services.hpp"

namespace rizi::app {

class FactAnalysisNotAvailable : public FactAnalysisServicing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    void reset() override {}
    [[nodiscard]] bool hasWork() const override { return false; }
    void endLiveSession() override {}
    void setLiveSession(std::shared_ptr<model::TranscriptionSession>) override {}
    void schedule(const std::shared_ptr<model::Folder>&, const Uuid&) override {}
};

}  // namespace rizi::app
