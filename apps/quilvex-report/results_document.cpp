/*
 * Keeps the in-memory results table in step with a file that other programs append to. `load`,
 * `createNew`, `save` and `takeAppended` each end by refreshing `known_`, the multiset of records
 * believed to be on disk, keyed by `recordHash`. Before writing its own file, `save` rereads it
 * and `mergeFrom` appends each record not matched by a `known_` entry. Known records the user
 * deleted therefore stay deleted, while unseen ones are kept. `filePassword_` is the password used
 * to read the file, and `password` is the one used to write it.
 */
#include "apps/quilvex-report/results_document.h"

#include "core/base/file_io.h"

#include <QFileInfo>
#include <QHash>

namespace qx::report {

// Seeding with the count makes records of different lengths start apart. Each value mixes in a
// type tag before its content, so null (1), an integer (2) and a boolean (3 or 4) never hash alike
// by content alone. Reals hash their extended bytes and everything else hashes its raw bytes.
size_t recordHash(const std::vector<Value>& values) {
    size_t h = values.size();
    const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const Value& v : values) {
        if (v.isNull()) {
            mix(1);
        } else if (v.isInteger()) {
            mix(2);
            mix(size_t(v.toInt()));
        } else if (v.isBoolean()) {
            mix(3 + size_t(v.toBool()));
        } else if (v.isReal()) {
            const Extended e = v.toExtended();
            mix(qHashBits(e.bytes.data(), e.bytes.size()));
        } else {
            mix(qHash(v.toBytes()));
        }
    }
    return h;
}

void ResultsDocument::rememberAll() {
    known_.clear();
    for (const Record& r : db.results.records()) known_.emplace(recordHash(r.values), r.values);
    knownCount_ = db.results.recordCount();
}

void ResultsDocument::load(const QString& file, const QString& keyword, const CodePage& cp) {
    // Loading into a local first leaves `db`, the paths and `known_` untouched when the load
    // throws.
    ResultsDatabase loaded = ResultsDatabase::load(file, keyword, cp);
    db = std::move(loaded);
    path = file;
    password = keyword;
    filePassword_ = keyword;
    rememberAll();
}

void ResultsDocument::createNew(const QString& file) {
    db = ResultsDatabase();
    path = file;
    password.clear();
    filePassword_.clear();
    rememberAll();
}

// Each `known_` entry can absorb at most one file record, which `used` tracks by address. With two
// known Anns, a file holding three Anns makes the third one new. Appended copies are padded or cut
// to the table's field count.
int ResultsDocument::mergeFrom(const Table& file) {
    // Each known record stands for one record of the file; what is left over in the file
    // was added by someone else.
    std::unordered_map<const std::vector<Value>*, bool> used;
    int added = 0;
    for (const Record& r : file.records()) {
        const size_t h = recordHash(r.values);
        bool seen = false;
        const auto [from, to] = known_.equal_range(h);
        for (auto it = from; it != to; ++it) {
            if (it->second == r.values && !used[&it->second]) {
                used[&it->second] = true;
                seen = true;
                break;
            }
        }
        if (seen)
            continue;
        Record copy = r;
        copy.values.resize(size_t(db.results.fieldCount()));
        db.results.records().push_back(std::move(copy));
        ++added;
    }
    return added;
}

int ResultsDocument::takeAppended(const CodePage& cp) {
    if (path.isEmpty())
        return 0;
    FileLock lock(path);
    // Existence is checked only once the lock is held, so a file created meanwhile is still read.
    if (!QFileInfo::exists(path))
        return 0;
    const ResultsDatabase file = ResultsDatabase::load(path, filePassword_, cp);
    const int added = mergeFrom(file.results);
    // `known_` is rebuilt from the file, not from `db`, because the file is not written here.
    known_.clear();
    for (const Record& r : file.results.records()) known_.emplace(recordHash(r.values), r.values);
    knownCount_ = file.results.recordCount();
    return added;
}

int ResultsDocument::save(const CodePage& cp, const QString& file) {
    const QString target = file.isEmpty() ? path : file;
    // Absolute paths are compared so that a relative and an absolute name for the same file both
    // count as the document's own.
    const bool ownFile = QFileInfo(target).absoluteFilePath() == QFileInfo(path).absoluteFilePath();
    FileLock lock(target);
    int added = 0;
    if (ownFile && QFileInfo::exists(target)) {
        // This reread happens before anything is written, so a file that cannot be read throws
        // with both the file and the table unchanged.
        const ResultsDatabase current = ResultsDatabase::load(target, filePassword_, cp);
        const int before = db.results.recordCount();
        added = mergeFrom(current.results);
        try {
            db.save(target, password, cp);
        } catch (...) {
            // Nothing was written: the table goes back to what the user had.
            db.results.records().resize(size_t(before));
            throw;
        }
    } else {
        // A different target is overwritten with the table alone; its existing records are not
        // merged.
        db.save(target, password, cp);
    }
    path = target;
    // From now on the file on disk carries the new password, so later rereads must use it.
    filePassword_ = password;
    rememberAll();
    return added;
}

void ResultsDocument::appendAll(const Table& other) {
    const int fields = db.results.fieldCount();
    for (const Record& r : other.records()) {
        Record copy;
        // The status is set to 2 rather than copied from `r`.
        copy.status = 2;
        copy.values = r.values;
        copy.values.resize(size_t(fields));
        db.results.records().push_back(std::move(copy));
    }
}

}  // namespace qx::report
