#include "app/views/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <string_view>

#include "base/line_reader.hpp"
#include "store/account_storage_paths.hpp"

namespace rizi::app {
namespace {

constexpr std::size_t kMaxLine = 8192;  // an address longer than this is not ours
constexpr int kConnectWaitMs = 1000;
constexpr const char* kRuntimeFolder = "rizi-divirur";
constexpr const char* kDataFolder = "instance";

// The session's runtime folder as the XDG rules require it: ours and closed to others.
bool isPrivateFolder(const QByteArray& path) {
    struct stat status {};
    if (!path.startsWith('/') || ::lstat(path.constData(), &status) != 0) return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 0077) == 0;
}

// A folder only this user can enter: made 0700 when missing, closed to others when it is ours
// with more bits open; a link, a file or a folder of another owner there is refused.
bool makePrivateFolder(const QByteArray& path) {
    ::mkdir(path.constData(), 0700);
    const int descriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status {};
    const bool usable = ::fstat(descriptor, &status) == 0 && status.st_uid == ::getuid() &&
                        ((status.st_mode & 0077) == 0 || ::fchmod(descriptor, 0700) == 0);
    ::close(descriptor);
    return usable;
}

QByteArray instanceFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime)) {
        const QByteArray folder = runtime + '/' + kRuntimeFolder;
        if (makePrivateFolder(folder)) return folder;
    }
    // A session without a runtime folder, or one that is not private: the program's own data
    // folder is per user too (the old fallback in /tmp could be taken by anyone first).
    const auto directories = store::UserDirectories::standard();
    if (!directories) return {};
    const auto support = directories->ensureApplicationSupport();
    if (!support) return {};
    const QByteArray folder = QByteArray::fromStdString((*support / kDataFolder).native());
    return makePrivateFolder(folder) ? folder : QByteArray();
}

bool peerIsThisUser(QLocalSocket& socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) !=
        0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

void dropConnection(QLocalSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(Limits{}, parent) {}

SingleInstance::SingleInstance(Limits limits, QObject* parent) : QObject(parent), limits_(limits) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() {
    server_.close();
    // Connections go first, while the count they lower on their way out is still here.
    qDeleteAll(server_.findChildren<QLocalSocket*>());
    if (lock_ >= 0) ::close(lock_);  // the lock goes with the descriptor
}

SingleInstance::Claim SingleInstance::claim() {
    if (lock_ >= 0) return Claim::claimed;
    const QString path = socketPath();
    if (path.isEmpty()) return Claim::unavailable;
    const QByteArray file = QFile::encodeName(path + QStringLiteral(".lock"));
    const int descriptor = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return Claim::unavailable;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid()) {
        ::close(descriptor);
        return Claim::unavailable;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        return error == EWOULDBLOCK ? Claim::heldElsewhere : Claim::unavailable;
    }
    lock_ = descriptor;
    return Claim::claimed;
}

QString SingleInstance::socketPath() {
    const QByteArray folder = instanceFolder();
    if (folder.isEmpty()) return {};
    return QFile::decodeName(folder + "/instance");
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
    if (path.isEmpty() || claim() != Claim::claimed) return false;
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
        if (!peerIsThisUser(*socket) || connections_ >= limits_.connections) {
            dropConnection(socket);
            continue;
        }
        serve(socket);
        Q_EMIT activated();
    }
}

void SingleInstance::serve(QLocalSocket* socket) {
    ++connections_;
    connect(socket, &QObject::destroyed, this, [this] { --connections_; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A later start writes its lines at once and goes: whatever a connection sends, it is
    // closed once its time for the hand-over is up, so none can hold a place for good.
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    deadline->start(limits_.handOver);
    connect(deadline, &QTimer::timeout, socket, [socket] { dropConnection(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader = std::make_shared<LineReader>(kMaxLine)] {
        const QByteArray bytes = socket->readAll();
        reader->feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                     [&](std::string_view line) {
                         if (!line.empty()) {
                             Q_EMIT addressOpened(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
                         }
                     });
    });
}

}  // namespace rizi::app
