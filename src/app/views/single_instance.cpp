#include "app/views/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocalSocket>

namespace rizi::app {
namespace {

constexpr qsizetype kMaxLine = 8192;  // an address longer than this is not ours
constexpr int kConnectWaitMs = 1000;

// A folder only this user can enter, made if needed; refused when someone else owns it.
bool isPrivateFolder(const QByteArray& path) {
    ::mkdir(path.constData(), 0700);
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0) return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 0077) == 0;
}

bool peerIsThisUser(QLocalSocket& socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() {
    server_.close();
    if (lock_ >= 0) ::close(lock_);  // the lock goes with the descriptor
}

bool SingleInstance::claim() {
    if (lock_ >= 0) return true;
    const QString path = socketPath();
    if (path.isEmpty()) return true;
    const QByteArray file = (path + QStringLiteral(".lock")).toLocal8Bit();
    const int descriptor = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return true;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return false;
    }
    lock_ = descriptor;
    return true;
}

QString SingleInstance::socketPath() {
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) runtime = QByteArray("/tmp/rizi-divirur-") + QByteArray::number(::getuid());
    if (!isPrivateFolder(runtime)) return {};
    const QByteArray folder = runtime + "/rizi-divirur";
    if (!isPrivateFolder(folder)) return {};
    return QString::fromLocal8Bit(folder) + QStringLiteral("/instance");
}

bool SingleInstance::forward(const QStringList& addresses) {
    const QString path = socketPath();
    if (path.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectWaitMs)) return false;
    for (const auto& address : addresses) socket.write(address.toUtf8() + '\n');
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kConnectWaitMs)) {
    }
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen() {
    const QString path = socketPath();
    if (path.isEmpty() || !claim()) return false;
    // Another program answering there keeps the socket (Qt would replace the file); one left
    // behind by a program that ended is removed.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(200)) return false;
    QLocalServer::removeServer(path);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    return server_.listen(path);
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        Q_EMIT activated();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(kMaxLine).trimmed();
                if (!line.isEmpty()) Q_EMIT addressOpened(QString::fromUtf8(line));
            }
            if (socket->bytesAvailable() > kMaxLine) socket->abort();
        });
    }
}

}  // namespace rizi::app
