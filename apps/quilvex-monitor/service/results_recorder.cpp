#include "apps/quilvex-monitor/service/results_recorder.h"

#include "apps/quilvex-monitor/service/results_journal.h"
#include "core/base/error.h"
#include "core/base/file_calls.h"
#include "core/base/file_io.h"
#include "core/format/stream_codec.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace qx::monitor {

ResultsRecorder::ResultsRecorder(QString resultsPath, QString keyword, Options options,
                                 ProblemSink problems)
    : resultsPath_(QFileInfo(resultsPath).absoluteFilePath()),
      keyword_(std::move(keyword)),
      journalPath_(journal::journalPathFor(resultsPath_)),
      notePath_(journal::mergeNotePathFor(resultsPath_)),
      options_(options),
      cp_(CodePage::system()),
      problems_(std::move(problems)) {
    // A password that cannot encipher (too long, a weak key) would fail every result:
    // better to refuse the start.
    PayloadWriter probe(keyword_, std::nullopt);
    const QString ownerLock = ownerLockPathFor(resultsPath_);
    ownerLock_ = FileLock::tryLockFile(ownerLock);
    if (!ownerLock_) {
        throw Error(Error::Kind::Io,
                    QStringLiteral("The results file \"%1\" is in use by another Monitor (it holds "
                                   "\"%2\"). Two Monitors on one results file would lose "
                                   "results: stop the other one, or give this one another "
                                   "results file")
                        .arg(resultsPath_, ownerLock));
    }
    replay();
    openJournalForAppend();
    writer_ = std::thread([this] { run(); });
}

ResultsRecorder::~ResultsRecorder() {
    try {
        close();
    } catch (const Error& e) {
        report(e.message());
    }
}

QString ResultsRecorder::ownerLockPathFor(const QString& resultsPath) {
    const QFileInfo info(resultsPath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".monitor.lock");
}

void ResultsRecorder::report(const QString& message) {
    if (problems_)
        problems_(message);
}

void ResultsRecorder::openJournalForAppend() {
    // O_NOFOLLOW: the journal was just written by rename; a link in its place now was
    // planted, and results must not be appended to whatever it points at.
    fd_.reset(sys::open(QFile::encodeName(journalPath_).constData(),
                        O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
    if (!fd_)
        throw fileError(QStringLiteral("Cannot open the results journal"), journalPath_, errno);
    journalSize_ = ::lseek(fd_.get(), 0, SEEK_END);
}

void ResultsRecorder::replay() {
    const bool exists = QFileInfo::exists(journalPath_);
    const QByteArray bytes = exists ? readWholeFile(journalPath_) : QByteArray();
    const journal::JournalContents held = journal::readJournal(
        bytes, keyword_, cp_, QStringLiteral("The results journal \"%1\"").arg(journalPath_));
    if (held.damagedAt >= 0) {
        report(
            QStringLiteral(
                "The results journal \"%1\" ends in an incomplete entry at offset %2; it was never "
                "acknowledged and is dropped")
                .arg(journalPath_)
                .arg(held.damagedAt));
    }
    if (!held.entries.empty()) {
        const FileLock lock(resultsPath_);
        ResultsDatabase db = QFileInfo::exists(resultsPath_)
                                 ? ResultsDatabase::load(resultsPath_, keyword_, cp_)
                                 : ResultsDatabase();
        const int count = db.results.recordCount();

        // Entries that a merge interrupted by the end of the program had already put in
        // the results file: each stands, equal, at or after the position the note gives.
        std::vector<bool> merged(held.entries.size(), false);
        if (QFileInfo::exists(notePath_)) {
            if (const std::optional<journal::MergeNote> note =
                    journal::decodeMergeNote(readWholeFile(notePath_))) {
                const int first = std::min<int>(int(note->recordsBefore), count);
                std::vector<std::optional<ResultRecord>> tail(size_t(count - first));
                std::vector<bool> used(tail.size(), false);
                for (size_t i = 0; i < held.entries.size(); ++i) {
                    const journal::Entry& e = held.entries[i];
                    if (std::find(note->ids.begin(), note->ids.end(), e.id) == note->ids.end())
                        continue;
                    for (size_t t = 0; t < tail.size(); ++t) {
                        if (used[t])
                            continue;
                        if (!tail[t])
                            tail[t] = db.record(first + int(t), cp_);
                        if (*tail[t] == e.record) {
                            used[t] = merged[i] = true;
                            break;
                        }
                    }
                }
            }
        }
        journal::MergeNote note{uint32_t(count), {}};
        for (size_t i = 0; i < held.entries.size(); ++i) {
            if (!merged[i])
                note.ids.push_back(held.entries[i].id);
        }
        if (!note.ids.empty()) {
            writeFileAtomically(notePath_, journal::encodeMergeNote(note));
            for (size_t i = 0; i < held.entries.size(); ++i) {
                if (!merged[i])
                    db.append(held.entries[i].record, cp_);
            }
            db.save(resultsPath_, keyword_, cp_);
        }
        replayed_ = int(held.entries.size());
    }
    if (bytes != journal::fileHeader())
        writeFileAtomically(journalPath_, journal::fileHeader());
    QFile::remove(notePath_);
}

ResultsRecorder::Ticket ResultsRecorder::submit(const ResultRecord& record) {
    Pending p;
    p.id = journal::newEntryId();
    p.frame = journal::encodeEntry(p.id, record, keyword_, cp_);
    p.record = record;
    const MutexLock lock(mutex_);
    if (closed_)
        throw Error(Error::Kind::Usage, QStringLiteral("The results recorder is closed"));
    p.ticket = nextTicket_++;
    pending_.push_back(std::move(p));
    return pending_.back().ticket;
}

void ResultsRecorder::dropWrite(Ticket upto, const Error& problem) {
    // Marked, not erased: the writer may be reading entries at the front of the queue.
    for (Pending& p : pending_) {
        if (p.ticket > written_ && p.ticket <= upto) {
            failed_.emplace(p.ticket, problem);
            p.dropped = true;
        }
    }
    // Settled: none of them is left to write.
    written_ = durable_ = std::max(written_, upto);
}

void ResultsRecorder::writePending() {
    QByteArray bytes;
    Ticket upto = written_;
    for (const Pending& p : pending_) {
        if (p.ticket <= written_)
            continue;
        bytes += p.frame;
        upto = p.ticket;
    }
    // After a failed write the file may end in part of an entry; entries appended after
    // it would be lost at replay, so the journal is first written anew.
    if (journalDamaged_) {
        try {
            rewriteJournal(KeepNote::Yes);
        } catch (const Error& e) {
            dropWrite(upto, e);
            throw;
        }
        journalDamaged_ = false;
    }
    const int fd = fd_.get();
    const qint64 base = journalSize_;
    int err;
    {
        const MutexUnlock unlocked(mutex_);
        err = sys::writeAll(fd, bytes.constData(), bytes.size());
        if (err == 0 && sys::fdatasync(fd) != 0)
            err = errno;
    }
    if (err != 0) {
        const Error failure =
            fileError(QStringLiteral("Cannot write the results journal"), journalPath_, err);
        const QString& problem = failure.message();
        // The results of this write are answered as not recorded, so none of them may
        // turn up later: their bytes (whole entries among them, if only the sync failed)
        // are cut off now, and they leave the queue.
        bool cut = sys::ftruncate(fd, base) == 0 && sys::fdatasync(fd) == 0;
        dropWrite(upto, failure);
        if (!cut) {
            try {
                // The entries still held, without the failed ones.
                rewriteJournal(KeepNote::Yes);
                cut = true;
            } catch (const Error&) {
                journalDamaged_ = true;  // rewritten before the next append
            }
        }
        if (!cut) {
            const MutexUnlock unlocked(mutex_);
            report(QStringLiteral("%1; the results answered as not recorded could not be cut off "
                                  "the journal either and may be recorded at the next start")
                       .arg(problem));
        }
        throw failure;
    }
    journalSize_ = base + bytes.size();
    written_ = durable_ = upto;
}

void ResultsRecorder::waitDurable(Ticket ticket) {
    const MutexLock lock(mutex_);
    waitSettled(ticket);
    if (const auto failed = failed_.find(ticket); failed != failed_.end()) {
        const Error problem = failed->second;
        failed_.erase(failed);
        throw problem;
    }
}

void ResultsRecorder::waitSettled(Ticket ticket) {
    while (durable_ < ticket) {
        if (syncing_) {
            changed_.wait(mutex_);
            continue;
        }
        // This caller writes for everybody waiting; the others share its fsync.
        syncing_ = true;
        try {
            writePending();
        } catch (const Error&) {
            // Every result of the failed write is settled as failed, this caller's too.
        }
        syncing_ = false;
        changed_.notifyAll();
    }
}

void ResultsRecorder::mergeBatch(const std::vector<const Pending*>& batch) {
    const FileLock lock(resultsPath_);
    // The stored records are spliced, not loaded: a merge costs about one inflate and
    // deflate of the file, and its memory about the table stream, whatever the history.
    std::vector<const ResultRecord*> records;
    records.reserve(batch.size());
    for (const Pending* p : batch) records.push_back(&p->record);
    ResultsDatabase::appendUnderLock(
        resultsPath_, keyword_, records, cp_, [&](qsizetype recordsBefore) {
            journal::MergeNote note{uint32_t(recordsBefore), {}};
            for (const Pending* p : batch) note.ids.push_back(p->id);
            writeFileAtomically(notePath_, journal::encodeMergeNote(note));
        });
}

void ResultsRecorder::rewriteJournal(KeepNote keepNote) {
    QByteArray bytes = journal::fileHeader();
    for (const Pending& p : pending_) {
        if (p.ticket <= written_ && !p.dropped)
            bytes += p.frame;
    }
    writeFileAtomically(journalPath_, bytes);
    fd_.reset();
    openJournalForAppend();
    journalDamaged_ = false;
    // After a merge the merged entries have left the journal: the note no longer has
    // anything to say. A rewrite on a request thread may run while the writer merges
    // (its entries still in the journal), so the note must stay for the replay.
    if (keepNote == KeepNote::No)
        QFile::remove(notePath_);
}

void ResultsRecorder::run() {
    const MutexLock lock(mutex_);
    std::chrono::steady_clock::duration lastMerge{};
    for (;;) {
        while (!stopping_ && !rewriteOwed_ && durable_ <= merged_) changed_.wait(mutex_);
        // Numbered so that a flush counts only the failures of attempts that began after
        // it asked: an attempt already under way may have read the file before it was
        // repaired.
        const uint64_t attempt = ++attemptsStarted_;
        QString problem;
        if (!rewriteOwed_ && durable_ > merged_) {
            if (!stopping_ && flushRequests_ == 0) {
                // A large results file takes long to rewrite: gather for longer, so that
                // the writer takes about a fifth of a processor from the calls, but never
                // longer than maxGather, which bounds how late a result reaches the file.
                const auto gather = std::max<std::chrono::steady_clock::duration>(
                    options_.coalesce, std::min<std::chrono::steady_clock::duration>(
                                           4 * lastMerge, options_.maxGather));
                const auto until = std::chrono::steady_clock::now() + gather;
                while (!stopping_ && flushRequests_ == 0 && changed_.waitUntil(mutex_, until)) {
                }
            }
            std::vector<const Pending*> batch;
            for (const Pending& p : pending_) {
                if (p.ticket <= durable_ && !p.dropped)
                    batch.push_back(&p);
            }
            const Ticket upto = durable_;
            if (batch.empty()) {
                // Only failed results, which are never merged.
                while (!pending_.empty() && pending_.front().ticket <= upto) pending_.pop_front();
                merged_ = upto;
            } else {
                const MutexUnlock unlocked(mutex_);
                const auto began = std::chrono::steady_clock::now();
                try {
                    mergeBatch(batch);
                } catch (const Error& e) {
                    problem = e.message();
                }
                lastMerge = std::min<std::chrono::steady_clock::duration>(
                    std::chrono::steady_clock::now() - began, std::chrono::seconds(15));
            }
            if (problem.isEmpty() && merged_ < upto) {
                while (!pending_.empty() && pending_.front().ticket <= upto) pending_.pop_front();
                merged_ = upto;
                rewriteOwed_ = true;
            }
        }
        if (problem.isEmpty() && rewriteOwed_) {
            while (syncing_) changed_.wait(mutex_);
            try {
                rewriteJournal(KeepNote::No);
                rewriteOwed_ = false;
            } catch (const Error& e) {
                // Until the journal is rewritten nothing more is merged: the note must
                // keep describing the entries that stand in both files.
                problem = e.message();
            }
        }
        if (!problem.isEmpty()) {
            {
                const MutexUnlock unlocked(mutex_);
                report(QStringLiteral(
                           "Results are kept in the journal \"%1\" until they can be merged "
                           "into \"%2\": %3")
                           .arg(journalPath_, resultsPath_, problem));
            }
            mergeProblem_ = problem;
            lastFailedAttempt_ = attempt;
        }
        changed_.notifyAll();
        if (problem.isEmpty()) {
            if (stopping_ && durable_ <= merged_)
                break;
            continue;
        }
        if (stopping_)
            break;
        const auto until = std::chrono::steady_clock::now() + options_.retry;
        while (!stopping_ && flushRequests_ == 0 && changed_.waitUntil(mutex_, until)) {
        }
    }
    writerDone_ = true;
    changed_.notifyAll();
}

QString ResultsRecorder::unmergedMessage() const {
    return QStringLiteral(
               "Results could not be merged into \"%1\" and stay in the journal \"%2\": %3")
        .arg(resultsPath_, journalPath_,
             mergeProblem_.isEmpty() ? QStringLiteral("the writer has stopped") : mergeProblem_);
}

void ResultsRecorder::flush() {
    Ticket target;
    {
        const MutexLock lock(mutex_);
        target = nextTicket_ - 1;
        if (merged_ >= target)
            return;
        if (writerDone_)
            throw Error(Error::Kind::Io, unmergedMessage());
    }
    const MutexLock lock(mutex_);
    // Results whose write fails are their submitters' to report; they are not merged.
    waitSettled(target);
    ++flushRequests_;
    const uint64_t startedBefore = attemptsStarted_;
    changed_.notifyAll();
    while (!(merged_ >= target && !rewriteOwed_) && lastFailedAttempt_ <= startedBefore &&
           !writerDone_) {
        changed_.wait(mutex_);
    }
    --flushRequests_;
    if (merged_ < target || rewriteOwed_)
        throw Error(Error::Kind::Io, unmergedMessage());
}

void ResultsRecorder::close() {
    {
        const MutexLock lock(mutex_);
        if (closed_)
            return;
    }
    std::exception_ptr failure;
    try {
        flush();
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const MutexLock lock(mutex_);
        closed_ = true;
        stopping_ = true;
    }
    changed_.notifyAll();
    if (writer_.joinable())
        writer_.join();
    {
        const MutexLock lock(mutex_);
        fd_.reset();
    }
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace qx::monitor
