#pragma once

// A notebook in memory with an attached folder library and the clients screen's fake workspace,
// and builders for clients and their sessions.

#include <memory>
#include <string>

#include "clients/fake_clients_workspace.hpp"
#include "clients/folder_library.hpp"
#include "model/session_store_fixture.hpp"

namespace rizi::clients_testing {

class ClientsFixture : public model::session_store_testing::SessionStoreTest {
protected:
    ClientsFixture() { library.attach(context, std::string(kOwner), std::nullopt); }

    // A saved client, listed.
    std::shared_ptr<model::Folder> client(const std::string& name) {
        auto folder = newClient();
        folder->setName(name);
        folder->setFolderTypeRawValue("class");
        EXPECT_TRUE(context.save());
        library.reload();
        return folder;
    }

    // A saved session of `folder`, created `ageSeconds` ago, in the given processing state.
    std::shared_ptr<model::TranscriptionSession> sessionOf(const std::shared_ptr<model::Folder>& folder,
                                                           double ageSeconds, const char* state = "completed",
                                                           bool active = false) {
        auto session = newSession(active);
        session->setCreatedDate(clock.now().addingSeconds(-ageSeconds));
        session->setTranscriptionProcessingStateRawValue(state);
        auto membership = std::make_shared<model::FolderMembership>();
        membership->setId(Uuid::random());
        membership->setFolder(folder);
        membership->setSession(session);
        EXPECT_TRUE(context.save());
        return session;
    }

    // Steps the fake clock through `steps` frames, running whatever became due.
    void runFrames(int steps, Duration frame) {
        main.runUntilIdle();
        for (int step = 0; step < steps; ++step) {
            clock.advance(frame);
            main.runUntilIdle();
        }
    }

    store::FolderCoverImageStore covers;
    clients::FolderLibrary library{{.covers = &covers, .preferences = &preferences, .factPrompt = {}}};
    FakeClientsWorkspace workspace{library, context, clock};
};

}  // namespace rizi::clients_testing
