#pragma once
// The operator's two means of control over clients: the disconnection queue (a client
// whose name is queued is ended at its next call, and the entry is used up) and the
// blocked list (never used up; kept between runs in the user's `Monitor\Settings`).
// An entry is a kind (computer name, IP address, user name) and a text; within a list
// an entry is unique by kind and by text without regard to case.
//
// Thread-safe: the window edits the lists on its thread while service calls read them.
// The lists log their changes through the service log ("Client added to ...").

#include "apps/quilvex-monitor/service/service_texts.h"
#include "core/base/thread_annotations.h"
#include "core/settings/config_monitor.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace qx::monitor {

class ServiceLog;

using EntryKind = config::BlockedKind;  // 0 computer name, 1 IP address, 2 user name

struct OperatorEntry {
    EntryKind kind = EntryKind::ComputerName;
    QString text;
    friend bool operator==(const OperatorEntry&, const OperatorEntry&) = default;
};

// Who a client says it is.
struct ClientIdentity {
    QString computerName;
    QString ipAddress;
    QString userName;
};

class OperatorLists {
public:
    enum class Which { Queue, Blocked };

    OperatorLists(ServiceLog& log, TextSource texts);

    // Adds an entry unless one of that kind and text (any case) is there; logs the
    // addition. Returns whether it was added. An empty text adds nothing.
    bool add(Which list, EntryKind kind, const QString& text);
    // The index of the entry of that kind whose text equals `text` without regard to
    // case (IsQueued / IsBlocked).
    std::optional<int> indexOf(Which list, EntryKind kind, const QString& text) const;
    // Removes one entry (by kind and text, any case), logging it. Returns whether one was
    // there. Entries are named rather than indexed so that a removal chosen on the window
    // never hits another entry that moved meanwhile.
    bool remove(Which list, EntryKind kind, const QString& text);
    // Logs every entry, then empties the list.
    void removeAll(Which list);
    QList<OperatorEntry> entries(Which list) const;

    // The admission test: refused when a name or the address is empty, or when any of
    // them is queued or blocked (computer name, then IP address, then user name; the
    // queue before the blocked list for each).
    bool admitted(const ClientIdentity& who) const;
    // Uses up the queue entry that made way for a refused or ended client: the first
    // that matches its computer name, else its IP address, else its user name. The
    // caller logs the client's lines; the entry's removal itself is not logged.
    void consumeQueueEntry(const ClientIdentity& who);

    // The blocked list from the user's `Monitor\Settings` (entries with no name or an
    // unknown kind are left out and noted in `problems`); replaces the list, no log.
    void loadBlocked(QStringList* problems = nullptr);
    // Writes the blocked list there. `columnWidths` (the window's connected list, when
    // the window closes) replace the widths stored beside it; without them those stored
    // are kept.
    void saveBlocked(const std::optional<QList<int32_t>>& columnWidths = std::nullopt) const;
    // The column widths stored beside the blocked list (GridSize<n>, from n = 1 up to the
    // first missing one).
    static QList<int32_t> loadColumnWidths();

    // Told of every change of a list, the queue entries that refused or ended clients use
    // up included, so that a window can show the lists as they are. It runs on the thread
    // that made the change, after the lists' lock is released, and must return at once.
    // Not thread-safe: set it before serving.
    using ChangeListener = std::function<void(Which)>;
    void setChangeListener(ChangeListener listener) { listener_ = std::move(listener); }

private:
    QList<OperatorEntry>& listOf(Which list) QX_REQUIRES(mutex_) {
        return list == Which::Queue ? queue_ : blocked_;
    }
    const QList<OperatorEntry>& listOf(Which list) const QX_REQUIRES(mutex_) {
        return list == Which::Queue ? queue_ : blocked_;
    }
    static std::optional<int> find(const QList<OperatorEntry>& list, EntryKind kind,
                                   const QString& text);
    void logEntry(TextId textId, const OperatorEntry& entry);
    void changed(Which list) const {
        if (listener_)
            listener_(list);
    }

    ServiceLog& log_;
    TextSource texts_;
    ChangeListener listener_;
    mutable Mutex mutex_;
    QList<OperatorEntry> queue_ QX_GUARDED_BY(mutex_);
    QList<OperatorEntry> blocked_ QX_GUARDED_BY(mutex_);
};

}  // namespace qx::monitor
