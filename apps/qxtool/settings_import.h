#pragma once
// qxtool settings import: writes a JSON description of store values into one hive.
//
//   {"format": "quilvex-settings", "version": 1,
//    "machine": {".": {"TestDB": "..\\demo\\QXDefault.qxa", "TestDefault": {"password": ""}},
//                "Theme": {"0BackColor": {"dword": "0x00F8F2EE"}, "FullScreenMode": false}},
//    "user": {"Test\\Settings": {"WindowW": 60000}}}
//
// Keys are relative to the product key ("." is the key itself). A value is a string
// (a JSON string or {"string": S}), a dword (a JSON integer, true / false, or
// {"dword": N} with N an integer or a text in decimal or 0x hexadecimal) or, for
// TestDefault and ResultsDefault of the machine's product key only, a default password
// ({"password": P}, stored scrambled for this machine). docs/settings.md has the form.

#include "core/settings/settings_store.h"

#include <QByteArray>
#include <QString>

namespace qxtool {

// Checks the whole description (both parts), then writes the part of `hive` ("machine"
// or "user") in one locked read-modify-write: values it names are set, keys it names
// are created, everything else in the hive stays as it is. `source` names the JSON in
// messages. Throws qx::Error(Value) "<source>: <JSON pointer>: <what is wrong>" for a
// description that cannot be stored (nothing is written then), Error(Format) for text
// that is not JSON, and the store's errors when the hive cannot be written.
void importSettings(const QByteArray& json, const QString& source, qx::Hive hive);

}  // namespace qxtool
