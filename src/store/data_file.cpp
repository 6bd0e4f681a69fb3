#include "store/data_file.h"

namespace tillwise {

void DataFile::committed()
{
    if (open_batches_ > 0) {
        pending_ = true;
        return;
    }
    emit_changed();
}

void DataFile::emit_changed()
{
    ++emitted_;
    // The write has committed: a receiver's failure must not turn it into a
    // failed write for the writer, nor escape a Batch's destructor. The
    // shell's notify() net reports anything thrown from a slot run by the
    // loop, and a direct slot reports its own.
    try {
        emit changed();
    } catch (...) {
    }
}

DataFile::Batch::Batch(DataFile& file) : file_(file)
{
    ++file_.open_batches_;
}

DataFile::Batch::~Batch()
{
    if (--file_.open_batches_ == 0 && file_.pending_) {
        file_.pending_ = false;
        file_.emit_changed();
    }
}

} // namespace tillwise
