#include "store/data_file.h"

namespace tillwise {

void DataFile::announce_change()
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
    emit changed();
}

DataFile::Batch::Batch(DataFile& file) : file_(file)
{
    ++file_.open_batches_;
}

DataFile::Batch::~Batch()
{
    if (--file_.open_batches_ == 0 && file_.pending_) {
        file_.pending_ = false;
        // A receiver's failure must not escape a destructor; the shell's
        // notify() net reports anything thrown from a slot run by the loop,
        // and a direct slot reports its own.
        try {
            file_.emit_changed();
        } catch (...) {
        }
    }
}

} // namespace tillwise
