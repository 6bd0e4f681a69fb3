#pragma once

#include <QObject>

namespace tillwise {

class Database;
class DataFileMaintenance;

// The data file's one change signal. The store emits changed() itself when a
// unit of work that changed rows commits (and when an import puts another
// file in place); whatever shows data refreshes itself from the signal.
// Nothing outside the store announces anything, and nothing asks other
// parts of the interface to refresh.
//
// One user action is one change: while a Batch is open, commits are held and
// the last Batch to close emits a single changed() if anything committed.
// An action that commits nothing, or whose writes all roll back, emits none.
class DataFile : public QObject {
    Q_OBJECT
public:
    explicit DataFile(QObject* parent = nullptr) : QObject(parent) {}

    // How many times changed() has been emitted (for tests and benchmarks).
    int changes_announced() const { return emitted_; }

    class Batch {
    public:
        explicit Batch(DataFile& file);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        DataFile& file_;
    };

signals:
    void changed();

private:
    friend class Database;
    friend class DataFileMaintenance;

    // A write committed: emits changed() now, or when the outermost open
    // Batch closes.
    void committed();
    void emit_changed();

    int open_batches_ = 0;
    bool pending_ = false;
    int emitted_ = 0;
};

} // namespace tillwise
