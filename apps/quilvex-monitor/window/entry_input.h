#pragma once
// What the operator's edits and the computer browser give the two lists: the rules that
// turn typed or chosen text into an entry's text, and the pictures of the entry kinds.

#include "apps/quilvex-monitor/service/operator_lists.h"

#include <QIcon>
#include <QString>

namespace qx::monitor {

// A computer name from the browser or an edit: cut at the first NUL character, one
// trailing "\" removed, then everything up to and including the last "\" removed, so
// "\\PC17\" gives "PC17". "" adds nothing.
QString computerNameFromInput(const QString& text);

// An IP address from the masked edit, normalised in the rejecting mode
// ("192.168.001.010" gives "192.168.1.10"); "" when there is none or it is not valid.
QString ipAddressFromInput(const QString& text);

// The picture of an entry of the queue or the blocked list: a computer, a network
// address, a person.
QIcon entryKindIcon(EntryKind kind);

// The pictures of the buttons above each list: one arrow for the selected entries, two
// for all; down into the list to add, up out of it to remove.
enum class ListAction { AddSelected, AddAll, RemoveSelected, RemoveAll };
QIcon listActionIcon(ListAction action);

// The About button's picture.
QIcon aboutIcon();

}  // namespace qx::monitor
