#include "apps/quilvex-monitor/service/session_journal.h"

#include "core/base/byte_io.h"
#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/format/crc32.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace qx::monitor {

namespace {

constexpr char kMagic[4] = {'Q', 'X', 'S', 'J'};
constexpr uint32_t kVersion = 1;
constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kEntryHeaderSize = 8;
// An event is small (its largest part is a result of a few hundred answers); a larger
// length is damage.
constexpr uint32_t kMaxEntrySize = 16u << 20;

QByteArray fileHeader() {
    QByteArray b(kMagic, 4);
    putU32(b, kVersion);
    return b;
}

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

QByteArray SessionEvent::encode() const {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_4);
    s << quint8(kind) << key << wallMs << clockLeft << extraTime << paused;
    switch (kind) {
        case Kind::Open:
            s << computer << ip << peer << user << connectedMs << testee << subject << selected
              << testStamp << draws;
            break;
        case Kind::Answer:
            s << sent << timeLeft << draws;
            break;
        case Kind::Bypass:
            s << draws;
            break;
        case Kind::Finish:
            s << resultFrame << byAnswer;
            break;
        case Kind::Clock:
        case Kind::Recorded:
        case Kind::End:
            break;
    }
    return out;
}

std::optional<SessionEvent> SessionEvent::decode(const QByteArray& payload) {
    QDataStream s(payload);
    s.setVersion(QDataStream::Qt_6_4);
    SessionEvent e;
    quint8 kind = 0;
    s >> kind >> e.key >> e.wallMs >> e.clockLeft >> e.extraTime >> e.paused;
    if (kind < 1 || kind > 7)
        return std::nullopt;
    e.kind = Kind(kind);
    switch (e.kind) {
        case Kind::Open:
            s >> e.computer >> e.ip >> e.peer >> e.user >> e.connectedMs >> e.testee >> e.subject >>
                e.selected >> e.testStamp >> e.draws;
            break;
        case Kind::Answer:
            s >> e.sent >> e.timeLeft >> e.draws;
            break;
        case Kind::Bypass:
            s >> e.draws;
            break;
        case Kind::Finish:
            s >> e.resultFrame >> e.byAnswer;
            break;
        case Kind::Clock:
        case Kind::Recorded:
        case Kind::End:
            break;
    }
    if (s.status() != QDataStream::Ok || !s.atEnd() || e.key.size() != 16)
        return std::nullopt;
    return e;
}

QString SessionJournal::pathFor(const QString& resultsPath) {
    const QFileInfo info(resultsPath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".sessions");
}

SessionJournal::Contents SessionJournal::read(const QString& path) {
    Contents out;
    if (!QFileInfo::exists(path))
        return out;
    const QByteArray bytes = readWholeFile(path);
    if (bytes.isEmpty())
        return out;
    if (bytes.size() < kHeaderSize) {
        out.damagedAt = 0;
        return out;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (std::memcmp(p, kMagic, 4) != 0 || loadU32(p + 4) != kVersion) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("\"%1\" is not a session journal of this version").arg(path));
    }
    qsizetype at = kHeaderSize;
    while (at < bytes.size()) {
        if (bytes.size() - at < kEntryHeaderSize) {
            out.damagedAt = at;
            break;
        }
        const uint32_t length = loadU32(p + at);
        const uint32_t crc = loadU32(p + at + 4);
        const qsizetype body = at + kEntryHeaderSize;
        if (length > kMaxEntrySize || qsizetype(length) > bytes.size() - body ||
            crc32(bytes.constData() + body, length) != crc) {
            out.damagedAt = at;
            break;
        }
        std::optional<SessionEvent> e = SessionEvent::decode(bytes.mid(body, length));
        if (!e) {
            // Intact by its CRC but not an event of this version: nothing after it can be
            // trusted to follow on.
            out.damagedAt = at;
            break;
        }
        out.events.push_back(std::move(*e));
        at = body + length;
    }
    return out;
}

SessionJournal::SessionJournal(QString path) : path_(std::move(path)) {}

SessionJournal::~SessionJournal() {
    const MutexLock lock(mutex_);
    while (syncing_) changed_.wait(mutex_);
    closeFd();
}

void SessionJournal::closeFd() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void SessionJournal::reset(const std::vector<QByteArray>& payloads) {
    QByteArray bytes = fileHeader();
    for (const QByteArray& payload : payloads) {
        putU32(bytes, uint32_t(payload.size()));
        putU32(bytes, crc32(payload.constData(), size_t(payload.size())));
        bytes += payload;
    }
    const MutexLock lock(mutex_);
    while (syncing_) changed_.wait(mutex_);
    closeFd();
    broken_ = true;
    const QByteArray name = QFile::encodeName(path_);
    // A new journal is the Monitor's alone (names and answers): made 0600 here, and the
    // atomic replace keeps an existing file's mode.
    const int created = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created >= 0)
        ::close(created);
    writeFileAtomically(path_, bytes);
    fd_ = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) {
        throw Error(Error::Kind::Io, QStringLiteral("Cannot open the session journal \"%1\": %2")
                                         .arg(path_, errnoText(errno)));
    }
    size_ = bytes.size();
    broken_ = false;
    durable_ = written_;  // what stands in the file now was synced by the replace
    changed_.notifyAll();
}

SessionJournal::Ticket SessionJournal::append(const QByteArray& payload) {
    QByteArray frame;
    putU32(frame, uint32_t(payload.size()));
    putU32(frame, crc32(payload.constData(), size_t(payload.size())));
    frame += payload;
    const MutexLock lock(mutex_);
    if (broken_ || fd_ < 0) {
        throw Error(
            Error::Kind::Io,
            QStringLiteral("The session journal \"%1\" must be rewritten first").arg(path_));
    }
    if (!writeAll(fd_, frame.constData(), frame.size())) {
        const int err = errno;
        // Cut the partial entry off, so the next append does not follow damage.
        if (::ftruncate(fd_, size_) != 0)
            broken_ = true;
        throw Error(Error::Kind::Io,
                    QStringLiteral("Cannot write to the session journal \"%1\": %2")
                        .arg(path_, errnoText(err)));
    }
    size_ += frame.size();
    return ++written_;
}

void SessionJournal::waitDurable(Ticket ticket) {
    const MutexLock lock(mutex_);
    while (durable_ < ticket) {
        if (syncing_) {
            changed_.wait(mutex_);
            continue;
        }
        if (broken_ || fd_ < 0) {
            throw Error(
                Error::Kind::Io,
                QStringLiteral("The session journal \"%1\" could not be synced").arg(path_));
        }
        // This caller syncs for everybody waiting; the others share its fdatasync.
        syncing_ = true;
        const Ticket target = written_;
        const int fd = fd_;
        int result = 0;
        int err = 0;
        {
            const MutexUnlock unlocked(mutex_);
            result = ::fdatasync(fd);
            err = errno;
        }
        syncing_ = false;
        if (result != 0) {
            // What was written may or may not be on disk: rewrite it whole before more.
            broken_ = true;
            changed_.notifyAll();
            throw Error(Error::Kind::Io,
                        QStringLiteral("Cannot sync the session journal \"%1\": %2")
                            .arg(path_, errnoText(err)));
        }
        durable_ = std::max(durable_, target);
        changed_.notifyAll();
    }
}

qint64 SessionJournal::size() const {
    const MutexLock lock(mutex_);
    return size_;
}

}  // namespace qx::monitor
