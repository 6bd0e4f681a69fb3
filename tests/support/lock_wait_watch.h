#pragma once

// SQLite's lock wait sleeps through the file system layer of the connection.
// While it lives, this layer (the default one, with its sleep watched) lets a
// waiting thread learn when some connection sleeps waiting for a lock, so a
// test releases a lock on that event instead of after a guessed time.

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tillwise::testing {

class LockWaitWatch {
public:
    // With `already`, only a sleep that starts after that much sleeping in
    // all has gone by counts (with zero: the first sleep).
    explicit LockWaitWatch(std::chrono::microseconds already = std::chrono::microseconds(0)) : already_(already)
    {
        base_ = sqlite3_vfs_find(nullptr);
        watched_ = *base_;
        watched_.zName = "tillwise-lock-wait-watch";
        watched_.xSleep = &LockWaitWatch::sleep;
        current_ = this;
        sqlite3_vfs_register(&watched_, 1);
    }
    ~LockWaitWatch()
    {
        sqlite3_vfs_register(base_, 1);
        sqlite3_vfs_unregister(&watched_);
        current_ = nullptr;
    }
    LockWaitWatch(const LockWaitWatch&) = delete;
    LockWaitWatch& operator=(const LockWaitWatch&) = delete;

    // Until some connection starts a sleep that counts, or give_up() is
    // called; the limit only keeps a broken test from hanging. True when such
    // a sleep came.
    bool wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return seen_ || given_up_; });
        return seen_;
    }
    void give_up()
    {
        const std::lock_guard lock(mutex_);
        given_up_ = true;
        changed_.notify_all();
    }
    bool slept()
    {
        const std::lock_guard lock(mutex_);
        return sleeps_ > 0;
    }

private:
    static int sleep(sqlite3_vfs*, int microseconds)
    {
        LockWaitWatch& self = *current_;
        {
            const std::lock_guard lock(self.mutex_);
            ++self.sleeps_;
            if (self.total_ >= self.already_) {
                self.seen_ = true;
                self.changed_.notify_all();
            }
            self.total_ += std::chrono::microseconds(microseconds);
        }
        return self.base_->xSleep(self.base_, microseconds);
    }

    static inline LockWaitWatch* current_ = nullptr;
    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs watched_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::chrono::microseconds already_;
    std::chrono::microseconds total_{0};
    int sleeps_ = 0;
    bool seen_ = false;
    bool given_up_ = false;
};

} // namespace tillwise::testing
