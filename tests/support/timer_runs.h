#pragma once

// Counts the times a QTimer goes off. The count goes up just before the
// timer's handlers run, inside the same delivery, so a QTest::qWaitFor on it
// returns only after they have run (or thrown to the event loop, where a
// connection made after them would never be reached).

#include <QEvent>
#include <QObject>
#include <QTimer>

namespace tillwise::testing {

class TimerRuns : public QObject {
public:
    explicit TimerRuns(QTimer* timer) : timer_(timer) { timer_->installEventFilter(this); }
    ~TimerRuns() override
    {
        if (timer_ != nullptr) {
            timer_->removeEventFilter(this);
        }
    }

    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == timer_ && event->type() == QEvent::Timer) {
            ++count_;
        }
        return false;
    }

private:
    QTimer* timer_;
    int count_ = 0;
};

} // namespace tillwise::testing
