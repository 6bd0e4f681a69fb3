#pragma once

#include <QObject>

namespace tillwise {

// The data file's one change signal. Whoever commits a write that the user
// should see (a status change, a saved dialog, a delete, an import, a clear,
// a setting that changes figures) announces it here, and whatever shows data
// refreshes itself from the signal. Nothing else asks other parts of the
// interface to refresh.
//
// Several writes made by one user action are announced once: while a Batch
// is open, announcements are held and the last Batch to close emits a single
// changed() if anything was announced.
class DataFile : public QObject {
    Q_OBJECT
public:
    explicit DataFile(QObject* parent = nullptr) : QObject(parent) {}

    // Emits changed() now, or when the outermost open Batch closes.
    void announce_change();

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
    int open_batches_ = 0;
    bool pending_ = false;
    int emitted_ = 0;

    void emit_changed();
};

} // namespace tillwise
