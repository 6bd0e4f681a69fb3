#pragma once

#include "app/interactor.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace tillwise::testing {

// Test double for every message box and file dialog: records each call and
// answers from queues (no answer queued: "no" and "cancel").
class ScriptedInteractor final : public Interactor {
public:
    enum class Kind { info, warning, error, question, save_file, open_file };

    struct Call {
        Kind kind;
        QString title;
        QString text;  // for file dialogs: the filters
        QString default_suffix;
        QString details;  // show_error_with_details only
        int preselected_filter = -1;  // get_save_target only
    };

    void queue_answer(bool yes) { answers_.push_back(yes); }
    void queue_file(std::optional<QString> path) { files_.push_back(std::move(path)); }
    // The filter the next get_save_target leaves chosen (unqueued: the
    // preselected one, as when the person does not touch the list). Its path
    // comes from queue_file.
    void queue_filter(int filter) { filters_.push_back(filter); }
    // Runs `action` inside the next call, after it is recorded and before it
    // answers: what a person might do while a box is open.
    void during_next_call(std::function<void()> action) { during_next_ = std::move(action); }

    const std::vector<Call>& calls() const { return calls_; }
    void clear() { calls_.clear(); }
    // Calls of one kind, in order.
    std::vector<Call> calls_of(Kind kind) const;
    // The only call; fails the test (and returns an empty call) unless there is exactly one.
    Call single_call() const;
    std::size_t unused_answers() const { return answers_.size() + files_.size() + filters_.size(); }

    void show_info(QWidget* parent, const QString& title, const QString& text) override;
    void show_warning(QWidget* parent, const QString& title, const QString& text) override;
    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    void show_error_with_details(QWidget* parent, const QString& title, const QString& text,
                                 const QString& details) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> get_save_file_name(QWidget* parent, const QString& title, const QString& default_suffix,
                                              const QString& filters) override;
    std::optional<QString> get_open_file_name(QWidget* parent, const QString& title, const QString& filters) override;
    std::optional<SaveTarget> get_save_target(QWidget* parent, const QString& title, const QString& default_suffix,
                                              const QStringList& filters, int preselected) override;

private:
    void record(Call call);

    std::vector<Call> calls_;
    std::function<void()> during_next_;
    std::deque<bool> answers_;
    std::deque<std::optional<QString>> files_;
    std::deque<int> filters_;
};

const char* kind_name(ScriptedInteractor::Kind kind);

}  // namespace tillwise::testing
