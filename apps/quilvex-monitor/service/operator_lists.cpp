/*
 * Keeps the operator's disconnection queue and blocked list as two entry lists behind one mutex.
 * Every edit works the same way: a linear, case-insensitive search by kind and text, the change
 * made under the lock, a log line written while the lock is still held, and then the change
 * listener called once the lock is released. `admitted` checks a client's three names against both
 * lists, and `consumeQueueEntry` removes the first queue entry that matches one of them. The
 * blocked list is stored in the monitor layout: loading replaces it, and saving rewrites the
 * layout, replacing the stored column widths or keeping them.
 */
#include "apps/quilvex-monitor/service/operator_lists.h"

#include "apps/quilvex-monitor/service/service_log.h"
#include "strings/ids/text_ids.h"

namespace qx::monitor {

// The log is held by reference, so it must outlive this object.
OperatorLists::OperatorLists(ServiceLog& log, TextSource texts)
    : log_(log), texts_(std::move(texts)) {}

// Static and lock-free, so `loadBlocked` can also use it on a list it has not yet published. It
// returns the first match. For example, with {ComputerName "PC17"} and {UserName "PC17"},
// searching for UserName "pc17" skips index 0 because its kind differs, and returns 1.
std::optional<int> OperatorLists::find(const QList<OperatorEntry>& list, EntryKind kind,
                                       const QString& text) {
    for (int i = 0; i < list.size(); ++i) {
        const OperatorEntry& e = list[i];
        if (e.kind == kind && e.text.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}

// The line is the looked-up text followed by the kind as an integer and the entry's text. For
// example, a ComputerName entry "PC17" added to the queue gives "Client added to disconnection
// queue: 0; PC17".
void OperatorLists::logEntry(TextId textId, const OperatorEntry& entry) {
    log_.write(QStringLiteral("%1%2; %3").arg(texts_(textId)).arg(int(entry.kind)).arg(entry.text));
}

bool OperatorLists::add(Which which, EntryKind kind, const QString& text) {
    // Rejected before the lock is taken; nothing is logged and the listener is not called.
    if (text.isEmpty())
        return false;
    {
        const MutexLock lock(mutex_);
        QList<OperatorEntry>& list = listOf(which);
        // A duplicate that differs only in case, such as "pc17" after "PC17" of the same kind,
        // returns false with no log line and no listener call.
        if (find(list, kind, text))
            return false;
        list.append({kind, text});
        logEntry(which == Which::Queue ? ids::monitor::AddedToQueue : ids::monitor::AddedToBlocked,
                 list.back());
    }
    // Outside the scope so that the listener runs after the lock is released.
    changed(which);
    return true;
}

std::optional<int> OperatorLists::indexOf(Which which, EntryKind kind, const QString& text) const {
    const MutexLock lock(mutex_);
    return find(listOf(which), kind, text);
}

bool OperatorLists::remove(Which which, EntryKind kind, const QString& text) {
    {
        const MutexLock lock(mutex_);
        QList<OperatorEntry>& list = listOf(which);
        const std::optional<int> at = find(list, kind, text);
        if (!at)
            return false;
        // The entry is taken out before logging, so the log shows the text as stored: removing
        // "Pc17" logs "PC17".
        const OperatorEntry entry = list.takeAt(*at);
        logEntry(which == Which::Queue ? ids::monitor::RemovedFromQueue
                                       : ids::monitor::RemovedFromBlocked,
                 entry);
    }
    changed(which);
    return true;
}

// The listener is told even when the list was already empty.
void OperatorLists::removeAll(Which which) {
    {
        const MutexLock lock(mutex_);
        QList<OperatorEntry>& list = listOf(which);
        const TextId id = which == Which::Queue ? ids::monitor::RemovedFromQueue
                                                : ids::monitor::RemovedFromBlocked;
        // Empties the list in one step; `gone` keeps the old entries so they are logged in their
        // list order.
        const QList<OperatorEntry> gone = std::exchange(list, {});
        for (const OperatorEntry& e : gone) logEntry(id, e);
    }
    changed(which);
}

QList<OperatorEntry> OperatorLists::entries(Which which) const {
    const MutexLock lock(mutex_);
    return listOf(which);
}

bool OperatorLists::admitted(const ClientIdentity& who) const {
    // Any empty name refuses without taking the lock.
    if (who.computerName.isEmpty() || who.ipAddress.isEmpty() || who.userName.isEmpty())
        return false;
    const MutexLock lock(mutex_);
    const std::pair<EntryKind, const QString*> names[] = {
        {EntryKind::ComputerName, &who.computerName},
        {EntryKind::IpAddress, &who.ipAddress},
        {EntryKind::UserName, &who.userName},
    };
    // Kinds must match as well as text, so an address given as a computer name does not hit an
    // IpAddress entry.
    for (const auto& [kind, text] : names) {
        if (find(queue_, kind, *text) || find(blocked_, kind, *text))
            return false;
    }
    return true;
}

void OperatorLists::consumeQueueEntry(const ClientIdentity& who) {
    const std::pair<EntryKind, const QString*> names[] = {
        {EntryKind::ComputerName, &who.computerName},
        {EntryKind::IpAddress, &who.ipAddress},
        {EntryKind::UserName, &who.userName},
    };
    {
        const MutexLock lock(mutex_);
        // Returns on the first match, so at most one queue entry goes per call; the blocked list
        // is never touched here.
        const auto used = [&]() QX_REQUIRES(mutex_) -> bool {
            for (const auto& [kind, text] : names) {
                if (const std::optional<int> at = find(queue_, kind, *text)) {
                    queue_.removeAt(*at);
                    return true;
                }
            }
            return false;
        };
        // Nothing removed means no listener call.
        if (!used())
            return;
    }
    changed(Which::Queue);
}

void OperatorLists::loadBlocked(QStringList* problems) {
    const config::MonitorLayout layout = config::readMonitorLayout(problems);
    QList<OperatorEntry> loaded;
    // A stored duplicate (same kind, text in any case) is dropped and the first one kept. The list
    // is built without the lock and swapped in whole.
    for (const config::BlockedClient& b : layout.blocked) {
        if (!find(loaded, b.kind, b.name))
            loaded.append({b.kind, b.name});
    }
    {
        const MutexLock lock(mutex_);
        blocked_ = std::move(loaded);
    }
    changed(Which::Blocked);
}

void OperatorLists::saveBlocked(const std::optional<QList<int32_t>>& columnWidths) const {
    // When widths are given, the layout starts fresh with them; otherwise the stored layout is
    // read so its widths survive. In both cases the blocked entries are replaced.
    config::MonitorLayout layout =
        columnWidths ? config::MonitorLayout{{}, *columnWidths} : config::readMonitorLayout();
    layout.blocked.clear();
    {
        const MutexLock lock(mutex_);
        for (const OperatorEntry& e : blocked_) layout.blocked.append({e.text, e.kind});
    }
    // Written after the lock is released, from the copy made under it.
    config::writeMonitorLayout(layout);
}

QList<int32_t> OperatorLists::loadColumnWidths() {
    return config::readMonitorLayout().columnWidths;
}

}  // namespace qx::monitor
