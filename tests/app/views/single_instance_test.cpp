#include "app/views/single_instance.hpp"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.hpp"

namespace rizi::app {
namespace {

TEST(SingleInstanceTest, ALaterStartHandsItsAddressesToTheRunningProgram) {
    rizi::testing::TempDir runtime;
    ::chmod(runtime.path().c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const QString address = QStringLiteral("com.varnel.zudovadudod://oauth/callback?code=abc&state=xyz");

    EXPECT_FALSE(SingleInstance::forward({address})) << "nobody is running yet";

    SingleInstance running;
    ASSERT_TRUE(running.listen());
    struct stat folder {};
    ASSERT_EQ(::stat((runtime.path() / "rizi-divirur").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700U) << "only this user may reach the socket";

    QStringList received;
    QObject::connect(&running, &SingleInstance::addressOpened, [&](const QString& opened) { received << opened; });
    ASSERT_TRUE(SingleInstance::forward({address}));
    for (int turn = 0; turn < 200 && received.isEmpty(); ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(received, QStringList{address});

    SingleInstance second;
    EXPECT_FALSE(second.claim()) << "one program at a time";
    EXPECT_FALSE(second.listen()) << "one program answers";
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace rizi::app
