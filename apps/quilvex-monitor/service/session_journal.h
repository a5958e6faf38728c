#pragma once
// The running sessions' journal ".<results file name>.sessions" beside the results file:
// what the Monitor needs to restore its sessions after a restart, so that their
// workstations resume (docs/protocol.md, "Sessions across a Monitor restart").
//
// A session is journalled as the events that made it: its start (identity, registration
// values, subtest, and the random draws of its question order and first shuffle), each
// answer (the slots, the time sent, the draws of the next question's shuffle), each
// bypass, each change of its clock (pause, extra time, a connection lost), the end of
// its test (with the result, enciphered as in the results journal) and its end. A replay
// of those events through the session engine rebuilds the session exactly.
//
// Layout, little-endian:
//   "QXSJ"  u32 version (1)
//   entry*: u32 length L, u32 CRC-32 of the next L bytes, then L bytes: one event
//           (SessionEvent::encode, a QDataStream of Qt 6.4).
// An entry cut short or failing its CRC ends the journal: it and what follows were never
// acknowledged (an entry is fsynced before the call that made it is answered).
//
// Appends share their fsync like the results journal's: a caller writes its entry (under
// the service's lock), and waits for durability afterwards; callers that wait together
// share one fdatasync. The file is created with mode 0600: it holds names and answers.
//
// Thread-safe.

#include "core/base/thread_annotations.h"
#include "core/base/unique_fd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace qx::monitor {

struct SessionEvent {
    enum class Kind : uint8_t {
        Open = 1,      // a test started
        Answer = 2,    // QXQuestionNext evaluated an answer
        Bypass = 3,    // QXQuestionBypass moved on
        Clock = 4,     // pause, resume, extra time, a connection lost
        Finish = 5,    // the test ended; its result follows (resultFrame)
        Recorded = 6,  // the result of the Finish before is durable in the results journal
        End = 7,       // the session left the journal
    };
    Kind kind = Kind::Clock;
    QByteArray key;     // 16 random bytes naming the session here (not its session words)
    qint64 wallMs = 0;  // when, milliseconds since the epoch (UTC)
    // The clock after the event.
    double clockLeft = 0;
    double extraTime = 0;
    bool paused = false;

    // Open
    QString computer, ip, peer, user;
    qint64 connectedMs = 0;
    QStringList testee;
    QString subject;
    qint32 selected = 0;
    QString testStamp;  // which test the session ran (a restart with another test drops it)
    // Answer
    QList<qint32> sent;
    double timeLeft = 0;  // what the engine was given as the remaining time
    // Open, Answer, Bypass: the draws the engine made
    QList<qint32> draws;
    // Finish
    QByteArray resultFrame;  // a results journal entry holding the result
    bool byAnswer = false;   // the test ended with the Answer just before

    QByteArray encode() const;
    static std::optional<SessionEvent> decode(const QByteArray& payload);
};

class SessionJournal {
public:
    using Ticket = uint64_t;

    static QString pathFor(const QString& resultsPath);

    struct Contents {
        std::vector<SessionEvent> events;
        qsizetype damagedAt = -1;  // where a cut-short or damaged entry starts; -1 none
    };
    // A missing file reads as empty. Throws Error(Format) for a file that is not a
    // session journal, Error(Io) when it cannot be read.
    static Contents read(const QString& path);

    explicit SessionJournal(QString path);
    ~SessionJournal();
    SessionJournal(const SessionJournal&) = delete;
    SessionJournal& operator=(const SessionJournal&) = delete;

    // Replaces the file with these entries (atomically, synced) and opens it for
    // appending. Throws Error(Io); then appends throw until a reset succeeds.
    void reset(const std::vector<QByteArray>& payloads) QX_EXCLUDES(mutex_);
    // Writes one entry (not yet synced). Throws Error(Io): the entry is cut off again
    // (or, when even that fails, the journal must be reset before the next append).
    Ticket append(const QByteArray& payload) QX_EXCLUDES(mutex_);
    // Returns once every entry up to `ticket` is on disk. Throws Error(Io).
    void waitDurable(Ticket ticket) QX_EXCLUDES(mutex_);
    // Bytes in the file now.
    qint64 size() const QX_EXCLUDES(mutex_);
    const QString& path() const { return path_; }

private:
    void closeFd() QX_REQUIRES(mutex_);

    const QString path_;
    mutable Mutex mutex_;
    CondVar changed_;
    UniqueFd fd_ QX_GUARDED_BY(mutex_);
    qint64 size_ QX_GUARDED_BY(mutex_) = 0;
    bool broken_ QX_GUARDED_BY(mutex_) = true;  // until the first reset
    Ticket written_ QX_GUARDED_BY(mutex_) = 0;
    Ticket durable_ QX_GUARDED_BY(mutex_) = 0;
    bool syncing_ QX_GUARDED_BY(mutex_) = false;
};

}  // namespace qx::monitor
