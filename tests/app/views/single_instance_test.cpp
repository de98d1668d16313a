/*
 * Plays several starts of one program against each other: one claims the lock and listens on a
 * local socket, and others forward addresses to it or are turned away. The fixture points the
 * runtime and data folders at temporary ones, so the lock and socket are the test's own. Both ends
 * live in the same process, so what arrives through addressOpened is awaited with waitUntil(), not
 * read right after the write.
 */
#include "app/views/single_instance.hpp"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "store/account_storage_paths.hpp"
#include "support/event_wait.hpp"
#include "support/file_modes.hpp"
#include "support/temp_dir.hpp"

namespace rizi::app {
namespace {

using Claim = SingleInstance::Claim;

using rizi::testing::waitUntil;

// A private runtime folder, and the data folder under a temporary home, for one test.
class SingleInstanceTest : public ::testing::Test {
protected:
    // The mode has to be 0700, because a runtime folder open to others is passed over for the data
    // folder. The variable and the override hold for the whole process, so the destructor clears
    // both.
    SingleInstanceTest() {
        ::chmod(runtime_.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        store::UserDirectories::setProcessOverride(store::UserDirectories(support(), home_ / "Documents"));
    }
    ~SingleInstanceTest() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        store::UserDirectories::setProcessOverride(std::nullopt);
    }

    // The fixture does not create this folder, which lets the last test put a plain file in its
    // place.
    [[nodiscard]] std::filesystem::path support() const { return home_ / "data" / "Rizi Divirur"; }

    // Connects the way a later start does; the test then writes what it likes.
    static std::unique_ptr<QLocalSocket> connectTo(const QString& path) {
        // Connected here means the system has queued the connection; the listener may still close
        // it when it takes it up. The tests that overfill the listener rely on this.
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        EXPECT_TRUE(socket->waitForConnected(5000));
        return socket;
    }

    rizi::testing::TempDir runtime_;
    rizi::testing::TempDir home_;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsAddressesToTheRunningProgram) {
    const QString address = QStringLiteral("com.varnel.zudovadudod://oauth/callback?code=abc&state=xyz");

    EXPECT_FALSE(SingleInstance::forward({address})) << "nobody is running yet";

    SingleInstance running;
    ASSERT_TRUE(running.listen());
    EXPECT_EQ(rizi::testing::permissionsOf(runtime_.path() / "rizi-divirur"), 0700U)
        << "only this user may reach the socket";

    QStringList received;
    QObject::connect(&running, &SingleInstance::addressOpened, [&](const QString& opened) { received << opened; });
    // Success means the address was handed over; the signal follows once the listener's events are
    // processed.
    ASSERT_TRUE(SingleInstance::forward({address}));
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{address});

    SingleInstance second;
    // running called listen() without claim(), so this shows that listening takes the lock too.
    EXPECT_EQ(second.claim(), Claim::heldElsewhere) << "one program at a time";
    EXPECT_FALSE(second.listen()) << "one program answers";
}

TEST_F(SingleInstanceTest, ALineLongerThanAnAddressIsDroppedWholeAndTheNextLineStillArrives) {
    SingleInstance running;
    ASSERT_TRUE(running.listen());
    QStringList received;
    QObject::connect(&running, &SingleInstance::addressOpened, [&](const QString& opened) { received << opened; });

    auto socket = connectTo(SingleInstance::socketPath());
    socket->write("https://first.example/a\n");
    // Far past the limit, in several writes, its end in the same write as the next line.
    for (int part = 0; part < 5; ++part) {
        // Five parts of 6,000 make a line of 30,000 characters, and each flush sends its part on,
        // so the listener can meet the line in pieces.
        socket->write(QByteArray(6000, 'x'));
        socket->flush();
    }
    socket->write("\nhttps://second.example/b\n");
    socket->flush();
    // Waiting for two and then comparing the whole list also catches a piece of the long line that
    // slipped in between.
    ASSERT_TRUE(waitUntil([&] { return received.size() >= 2; }));
    EXPECT_EQ(received,
              (QStringList{QStringLiteral("https://first.example/a"), QStringLiteral("https://second.example/b")}))
        << "no piece of the long line is taken for an address";
}

TEST_F(SingleInstanceTest, EveryConnectionIsClosedAtItsDeadlineWhateverItSendsAndFewAreHeld) {
    const QString path = SingleInstance::socketPath();
    {
        // Eight connections fill every place and keep sending empty lines well inside the time a
        // hand-over has: they are closed at their deadline all the same, and a later start gets in.
        SingleInstance running({.handOver = std::chrono::milliseconds(400), .connections = 8});
        ASSERT_TRUE(running.listen());
        QStringList received;
        QObject::connect(&running, &SingleInstance::addressOpened, [&](const QString& opened) { received << opened; });
        std::vector<std::unique_ptr<QLocalSocket>> chatty;
        for (int i = 0; i < 8; ++i) chatty.push_back(connectTo(path));
        // It connects, but all eight places are taken, so it is closed without having sent
        // anything.
        auto halfLine = connectTo(path);
        QTimer keepAlive;
        QObject::connect(&keepAlive, &QTimer::timeout, [&] {
            for (auto& socket : chatty) {
                // Sockets the listener has already closed are passed over, as there is nothing
                // left to write to.
                if (socket->state() != QLocalSocket::ConnectedState) continue;
                socket->write("\n");
                socket->flush();
            }
        });
        keepAlive.start(50);
        EXPECT_TRUE(waitUntil([&] {
            return std::all_of(chatty.begin(), chatty.end(),
                               [](const auto& socket) { return socket->state() == QLocalSocket::UnconnectedState; });
        })) << "connections are closed at their deadline";
        EXPECT_EQ(halfLine->state(), QLocalSocket::UnconnectedState) << "a ninth was never held";
        keepAlive.stop();
        ASSERT_TRUE(SingleInstance::forward({QStringLiteral("https://later.example/a")}));
        ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
        // One entry in the list also shows that the many empty lines were not reported as
        // addresses.
        EXPECT_EQ(received, QStringList{QStringLiteral("https://later.example/a")});
    }

    // The block above has ended and released the lock, or listen() would fail here. With an hour
    // allowed, the third connection can only be closed for want of a place.
    SingleInstance crowded({.handOver = std::chrono::hours(1), .connections = 2});
    ASSERT_TRUE(crowded.listen());
    QStringList received;
    QObject::connect(&crowded, &SingleInstance::addressOpened, [&](const QString& opened) { received << opened; });
    auto first = connectTo(path);
    auto second = connectTo(path);
    auto third = connectTo(path);
    EXPECT_TRUE(waitUntil([&] { return third->state() == QLocalSocket::UnconnectedState; }))
        << "no more than two are held";
    // The limit turns away the newcomer: the first connection still delivers and the second stays
    // open.
    first->write("https://still.example/a\n");
    first->flush();
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("https://still.example/a")});
    EXPECT_EQ(second->state(), QLocalSocket::ConnectedState);
}

TEST_F(SingleInstanceTest, WithoutAPrivateRuntimeFolderTheLockAndSocketLiveInTheDataFolder) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& runtime)> prepare;  // unset when empty
    };
    const std::vector<Case> cases = {
        {"no runtime folder named", nullptr},
        {"a runtime folder open to others", [](const auto& runtime) { ::chmod(runtime.c_str(), 0755); }},
        {"a file named as the runtime folder",
         [](const auto& runtime) {
             std::filesystem::remove_all(runtime);
             std::ofstream(runtime) << "not a folder";
         }},
    };
    // Both instances are destroyed at the end of each pass, which frees the lock for the next; the
    // data folder is the same in all three cases.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        rizi::testing::TempDir runtime;
        if (testCase.prepare) {
            ::chmod(runtime.path().c_str(), 0700);
            testCase.prepare(runtime.path());
            ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        // An earlier folder left open to others is closed again.
        std::filesystem::create_directories(support() / "instance");
        ::chmod((support() / "instance").c_str(), 0755);

        SingleInstance first;
        ASSERT_EQ(first.claim(), Claim::claimed);
        EXPECT_EQ(SingleInstance::socketPath(), QString::fromStdString((support() / "instance" / "instance").string()));
        EXPECT_EQ(rizi::testing::permissionsOf(support() / "instance"), 0700U);
        // first has claimed but does not listen yet, so the claim alone is enough to keep the
        // second out.
        SingleInstance second;
        EXPECT_EQ(second.claim(), Claim::heldElsewhere) << "the second start does not run beside the first";

        ASSERT_TRUE(first.listen());
        QStringList received;
        QObject::connect(&first, &SingleInstance::addressOpened, [&](const QString& opened) { received << opened; });
        ASSERT_TRUE(SingleInstance::forward({QStringLiteral("https://handed.example/over")}));
        ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    }
}

TEST_F(SingleInstanceTest, WithNoPrivateFolderAtAllNoStartRuns) {
    ::unsetenv("XDG_RUNTIME_DIR");
    // Just the parent is created, so that a file can take the data folder's name. No instance
    // folder can be made beneath a file, and the claim reports unavailable rather than
    // heldElsewhere.
    std::filesystem::create_directories(support().parent_path());
    std::ofstream(support()) << "not a folder";
    SingleInstance instance;
    EXPECT_EQ(instance.claim(), Claim::unavailable);
    EXPECT_FALSE(instance.listen());
    EXPECT_FALSE(SingleInstance::forward({QStringLiteral("https://nowhere.example/")}));
}

}  // namespace
}  // namespace rizi::app
