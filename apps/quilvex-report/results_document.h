#pragma once
// The open results database of the Report: the table in memory, its file and password,
// and the records known to be in that file. The Test and the Monitor append to the same
// file while the Report has it open; every write here takes the file's lock, reads the
// file again under it and keeps the results that were added meanwhile, so that the
// Report never writes them away.

#include "core/base/codepage.h"
#include "core/format/results_database.h"

#include <QString>

#include <unordered_map>
#include <vector>

namespace qx::report {

class ResultsDocument {
public:
    ResultsDatabase db;
    QString path;
    QString password;

    // Reads the file with `keyword`. Throws Error as ResultsDatabase::load does; the
    // document is unchanged then.
    void load(const QString& file, const QString& keyword, const CodePage& cp);
    // An empty table for `file`, which need not exist yet.
    void createNew(const QString& file);

    // Under the file's lock: reads the file again and appends to the table the records
    // it holds that this document has not seen (results appended by other programs).
    // Returns how many were appended; the file itself is not written. A file that does
    // not exist (yet) gives none. Throws Error when the file cannot be read.
    int takeAppended(const CodePage& cp);

    // Writes the table to `file` (the document's own file unless given) under its lock:
    // when it is the document's file, the records appended meanwhile are first taken
    // into the table, so they are written too. Returns how many were taken. `file`
    // becomes the document's file and everything in it is known. Throws Error; the
    // file is unchanged on failure.
    int save(const CodePage& cp, const QString& file = QString());

    // Appends every record of `other` (fields by position; both tables have the same
    // eighteen fields in the same order).
    void appendAll(const Table& other);

    // How many records of the table are known to be in the file.
    int knownCount() const { return knownCount_; }

private:
    void rememberAll();
    int mergeFrom(const Table& file);

    // The records of the file as last read or written, by a hash of their values.
    std::unordered_multimap<size_t, std::vector<Value>> known_;
    // The password the file on disk has (`password` is the one the next save writes).
    QString filePassword_;
    int knownCount_ = 0;
};

// A hash of a record's values (texts by their bytes, however they are held).
size_t recordHash(const std::vector<Value>& values);

}  // namespace qx::report
