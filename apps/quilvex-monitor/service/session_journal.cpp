/*
 * Keeps an append-only file of session events on disk. SessionEvent::encode and decode turn one
 * event into a QDataStream payload and back. read walks the framed entries of an existing file and
 * stops at the first cut-short, damaged or undecodable one. A SessionJournal object starts broken,
 * so reset must succeed before append works; append writes one frame and returns a rising ticket,
 * and waitDurable blocks until an fdatasync covers that ticket. One mutex guards the descriptor,
 * size and counters, and syncing_ with the condition variable lets waiters share a sync that runs
 * with the lock released.
 */
#include "apps/quilvex-monitor/service/session_journal.h"

#include "apps/quilvex-monitor/service/results_journal.h"

#include "core/base/byte_io.h"
#include "core/base/error.h"
#include "core/base/file_calls.h"
#include "core/base/file_io.h"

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

// The magic and version are written by fileHeader and handed to walkFrames in read, so both sides
// of the file format use the same pair.
constexpr char kMagic[4] = {'Q', 'X', 'S', 'J'};
constexpr uint32_t kVersion = 1;
// An event is small (its largest part is a result of a few hundred answers); a larger
// length is damage.
constexpr uint32_t kMaxEntrySize = 16u << 20;

QByteArray fileHeader() {
    return journal::frameHeader(kMagic, kVersion);
}

}  // namespace

// Common fields are written first for every kind, then the kind's own fields; decode reads in
// exactly this order, so a field added here must be added there at the same position.
QByteArray SessionEvent::encode() const {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // The stream version is pinned so the bytes do not follow the Qt runtime's default.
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
    // Only the Kind enumerators 1..7 are accepted, and this is checked before any kind-specific
    // field is read.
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
    // A payload counts only if every read succeeded, no bytes are left over and the key has
    // exactly 16 bytes; an Answer payload with a trailing extra value, or a 15-byte key, gives
    // nullopt.
    if (s.status() != QDataStream::Ok || !s.atEnd() || e.key.size() != 16)
        return std::nullopt;
    return e;
}

// "/data/results.qxr" becomes "/data/.results.qxr.sessions": a dot-file in the results file's
// absolute directory.
QString SessionJournal::pathFor(const QString& resultsPath) {
    const QFileInfo info(resultsPath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".sessions");
}

SessionJournal::Contents SessionJournal::read(const QString& path) {
    Contents out;
    // A missing file is empty Contents with damagedAt -1, not an error.
    if (!QFileInfo::exists(path))
        return out;
    const QByteArray bytes = readWholeFile(path);
    out.damagedAt = journal::walkFrames(
        bytes, kMagic, kVersion, 0, kMaxEntrySize,
        QStringLiteral("\"%1\" is not a session journal of this version").arg(path),
        [&](qsizetype, qsizetype body, uint32_t length) {
            // body is the payload's offset in bytes and length its size, as walkFrames reports
            // them.
            std::optional<SessionEvent> e = SessionEvent::decode(bytes.mid(body, length));
            if (!e) {
                // Intact by its CRC but not an event of this version: nothing after it can
                // be trusted to follow on.
                return false;
            }
            // Events keep file order, which is the order a replay must apply them in.
            out.events.push_back(std::move(*e));
            return true;
        });
    return out;
}

SessionJournal::SessionJournal(QString path) : path_(std::move(path)) {}

// waitDurable calls fdatasync on a copied descriptor number outside the lock, so closing before
// syncing_ clears could sync a closed or reused descriptor.
SessionJournal::~SessionJournal() {
    const MutexLock lock(mutex_);
    while (syncing_) changed_.wait(mutex_);
    closeFd();
}

void SessionJournal::closeFd() {
    fd_.reset();
}

void SessionJournal::reset(const std::vector<QByteArray>& payloads) {
    // The whole new file is built before the lock is taken, so encoding does not block appends or
    // waiters.
    QByteArray bytes = fileHeader();
    for (const QByteArray& payload : payloads) journal::appendFrame(bytes, payload);
    const MutexLock lock(mutex_);
    while (syncing_) changed_.wait(mutex_);
    closeFd();
    // Marked broken first: if the replace or the reopen throws, append and waitDurable refuse
    // until a later reset gets through.
    broken_ = true;
    const QByteArray name = QFile::encodeName(path_);
    // A new journal is the Monitor's alone (names and answers): made 0600 here, and the
    // atomic replace keeps an existing file's mode.
    const UniqueFd created(
        sys::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    // The O_EXCL open above creates an empty 0600 file only when none exists and is closed when
    // created leaves scope; when a file already exists that open fails and nothing acts on it.
    writeFileAtomically(path_, bytes);
    // O_APPEND puts every write at the end; O_NOFOLLOW refuses a symbolic link at the path.
    fd_.reset(sys::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
    if (!fd_)
        throw fileError(QStringLiteral("Cannot open the session journal"), path_, errno);
    size_ = bytes.size();
    broken_ = false;
    durable_ = written_;  // what stands in the file now was synced by the replace
    // Wakes waiters whose tickets the new durable_ may already cover.
    changed_.notifyAll();
}

SessionJournal::Ticket SessionJournal::append(const QByteArray& payload) {
    QByteArray frame;
    // The frame is built outside the lock; only the write and the counters need it.
    journal::appendFrame(frame, payload);
    const MutexLock lock(mutex_);
    if (broken_ || !fd_) {
        throw Error(
            Error::Kind::Io,
            QStringLiteral("The session journal \"%1\" must be rewritten first").arg(path_));
    }
    // On a failed write, size_ is still the length before this frame: with size_ 1000 and a
    // 120-byte frame cut after 50, the file goes back to 1000 bytes and no ticket is handed out.
    if (const int err = sys::writeAll(fd_.get(), frame.constData(), frame.size()); err != 0) {
        // Cut the partial entry off, so the next append does not follow damage.
        if (sys::ftruncate(fd_.get(), size_) != 0)
            broken_ = true;
        throw fileError(QStringLiteral("Cannot write to the session journal"), path_, err);
    }
    size_ += frame.size();
    // Tickets are never reused: written_ keeps counting across resets, so the first append ever
    // returns 1.
    return ++written_;
}

void SessionJournal::waitDurable(Ticket ticket) {
    const MutexLock lock(mutex_);
    while (durable_ < ticket) {
        // Another caller's sync may already cover this ticket; wait for it and check again.
        if (syncing_) {
            changed_.wait(mutex_);
            continue;
        }
        if (broken_ || !fd_) {
            throw Error(
                Error::Kind::Io,
                QStringLiteral("The session journal \"%1\" could not be synced").arg(path_));
        }
        // This caller syncs for everybody waiting; the others share its fdatasync.
        syncing_ = true;
        // Only entries written before the sync starts count as covered; appends made while the
        // lock is released wait for a later sync.
        const Ticket target = written_;
        const int fd = fd_.get();
        int result = 0;
        int err = 0;
        {
            const MutexUnlock unlocked(mutex_);
            result = sys::fdatasync(fd);
            // errno is read straight after the call, before relocking can change it.
            err = errno;
        }
        syncing_ = false;
        if (result != 0) {
            // What was written may or may not be on disk: rewrite it whole before more.
            broken_ = true;
            changed_.notifyAll();
            throw fileError(QStringLiteral("Cannot sync the session journal"), path_, err);
        }
        // With tickets 3, 4 and 5 waiting and written_ 5, one fdatasync sets durable_ to 5 and the
        // notify releases all three; max keeps durable_ from moving backwards.
        durable_ = std::max(durable_, target);
        changed_.notifyAll();
    }
}

qint64 SessionJournal::size() const {
    const MutexLock lock(mutex_);
    return size_;
}

}  // namespace qx::monitor
