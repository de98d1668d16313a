#pragma once

// A completion client as the workspace builds one, over the real notebook transport to the fake
// services, job handles in a real preferences file, and the workspace's polling policy on a
// FakeClock with a fixed jitter. `finish` runs a task to its end, moving the clock through
// every wait the client asks for.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/crypto.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "completion/completion_api_client.hpp"
#include "sealing/vault_access.hpp"
#include "store/user_defaults.hpp"
#include "support/fake_services.hpp"
#include "support/temp_dir.hpp"
#include "vault/clinical_transport.hpp"

namespace rizi::completion::testing {

inline constexpr const char* kServiceOrigin = "https://services.rizi.test";

class CompletionClientFixture : public ::testing::Test {
protected:
    void SetUp() override {
        access = std::make_shared<sealing::VaultAccess>("account-1", crypto::SymmetricKey::generate(),
                                                        clock.now().addingSeconds(3600), clock);
        transport.attach(access);
    }

    static Task<Result<std::string, std::string>> tokenFrom(CompletionClientFixture* fixture) {
        ++fixture->tokensGiven;
        if (fixture->tokenRefusal) co_return fail(*fixture->tokenRefusal);
        if (!fixture->laterToken.empty() && fixture->tokensGiven > 1) co_return fixture->laterToken;
        co_return fixture->token;
    }

    // A new client over `jobs` (the fixture's handles when none).
    CompletionAPIClient client(std::shared_ptr<InsightJobHandles> jobs = nullptr) {
        CompletionAPIClient made;
        made.tokenProvider = [this] { return tokenFrom(this); };
        auto inner = CompletionAPIClient::clinicalTransport(transport);
        made.transport = [this, inner](http::Request request) {
            ++sent;
            return inner(std::move(request));
        };
        made.baseURL = kServiceOrigin;
        made.insightJobs = jobs ? std::move(jobs) : handles;
        made.polling = InsightPollingPolicy::standard(clock);
        auto sleep = made.polling.sleep;
        made.polling.sleep = [this, sleep](double secondsToWait) {
            waits.push_back(secondsToWait);
            return sleep(secondsToWait);
        };
        made.polling.jitter = [] { return 1.0; };
        return made;
    }

    template <class T>
    T finish(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        return finish(handle);
    }

    template <class T>
    T finish(const TaskHandle<T>& handle) {
        std::size_t advanced = waits.size();
        for (;;) {
            if (!main.runUntil([&] { return handle.isDone() || waits.size() > advanced; })) {
                throw std::runtime_error("the task neither ended nor waited");
            }
            if (handle.isDone()) break;
            clock.advance(seconds(waits[advanced++]));
        }
        if (!handle.hasValue()) throw std::runtime_error("the task ended without a value");
        return handle.value();
    }

    // The requests the fake received for one path prefix, oldest first.
    std::vector<nlohmann::ordered_json> requestsTo(const std::string& prefix) {
        std::vector<nlohmann::ordered_json> found;
        for (const auto& entry : fake.log()) {
            if (entry["path"].get<std::string>().rfind(prefix, 0) == 0) found.push_back(entry);
        }
        return found;
    }

    // The job entries in the preferences.
    std::vector<std::string> jobEntries() const {
        std::vector<std::string> keys;
        for (const auto& key : defaults->keys()) {
            if (key.rfind("rerurud.insightJob.", 0) == 0) keys.push_back(key);
        }
        return keys;
    }

    ManualExecutor main;
    FakeClock clock;
    rizi::testing::FakeServices fake;
    rizi::testing::TempDir folder;
    std::shared_ptr<store::FileUserDefaults> defaults =
        std::make_shared<store::FileUserDefaults>(folder.path() / "preferences.json");
    std::shared_ptr<InsightJobHandles> handles = std::make_shared<InsightJobHandles>(*defaults, clock);
    vault::ClinicalTransport transport{fake.clientOptions()};
    std::shared_ptr<sealing::VaultAccess> access;

    std::string token = "token-of-account-one";
    std::string laterToken;  // handed out from the second request on, when set
    std::optional<std::string> tokenRefusal;
    int tokensGiven = 0;
    int sent = 0;  // requests handed to the transport
    std::vector<double> waits;
};

}  // namespace rizi::completion::testing
