/*
 * Each message box or file dialog is first appended to calls_ through record, which may run the
 * one pending during-call action. The call is then answered from the front of its queue: questions
 * from answers_, file dialogs from files_, and get_save_target also from filters_. An empty queue
 * yields false or nullopt, the cancel reply. kind_name gives each Kind a text for test messages.
 */
#include "support/scripted_interactor.h"

#include <gtest/gtest.h>

namespace tillwise::testing {

// "?" comes back only for a value outside the enumerators, such as one made by a cast.
const char* kind_name(ScriptedInteractor::Kind kind)
{
    switch (kind) {
    case ScriptedInteractor::Kind::info:
        return "info";
    case ScriptedInteractor::Kind::warning:
        return "warning";
    case ScriptedInteractor::Kind::error:
        return "error";
    case ScriptedInteractor::Kind::question:
        return "question";
    case ScriptedInteractor::Kind::save_file:
        return "save_file";
    case ScriptedInteractor::Kind::open_file:
        return "open_file";
    }
    return "?";
}

std::vector<ScriptedInteractor::Call> ScriptedInteractor::calls_of(Kind kind) const
{
    std::vector<Call> out;
    for (const auto& call : calls_) {
        if (call.kind == kind) {
            out.push_back(call);
        }
    }
    return out;
}

// The fallback keeps the result well-formed when nothing was recorded. With two or more calls, the
// first is returned after the failed expectation.
ScriptedInteractor::Call ScriptedInteractor::single_call() const
{
    EXPECT_EQ(calls_.size(), 1u) << "expected exactly one message box or file dialog";
    return calls_.empty() ? Call{Kind::info, {}, {}, {}} : calls_.front();
}

void ScriptedInteractor::record(Call call)
{
    calls_.push_back(std::move(call));
    // The action is moved out and the member cleared before it runs. A box opened from inside the
    // action is then recorded normally and does not rerun it, so the action fires for exactly one
    // call.
    if (during_next_) {
        const std::function<void()> action = std::move(during_next_);
        during_next_ = nullptr;
        action();
    }
}

void ScriptedInteractor::show_error_with_details(QWidget*, const QString& title, const QString& text,
                                                 const QString& details)
{
    record({Kind::error, title, text, {}, details});
}

void ScriptedInteractor::show_info(QWidget*, const QString& title, const QString& text)
{
    record({Kind::info, title, text, {}});
}

void ScriptedInteractor::show_warning(QWidget*, const QString& title, const QString& text)
{
    record({Kind::warning, title, text, {}});
}

void ScriptedInteractor::show_error(QWidget*, const QString& title, const QString& text)
{
    record({Kind::error, title, text, {}});
}

bool ScriptedInteractor::ask_yes_no(QWidget*, const QString& title, const QString& text)
{
    record({Kind::question, title, text, {}});
    if (answers_.empty()) {
        return false;
    }
    const bool answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::optional<QString> ScriptedInteractor::get_save_file_name(QWidget*, const QString& title,
                                                             const QString& default_suffix, const QString& filters)
{
    record({Kind::save_file, title, filters, default_suffix});
    if (files_.empty()) {
        return std::nullopt;
    }
    auto path = files_.front();
    files_.pop_front();
    return path;
}

std::optional<SaveTarget> ScriptedInteractor::get_save_target(QWidget*, const QString& title,
                                                              const QString& default_suffix,
                                                              const QStringList& filters, int preselected)
{
    // The filters are joined with ";;" so that text has the same single-string form the other file
    // dialogs record.
    record({Kind::save_file, title, filters.join(QStringLiteral(";;")), default_suffix, {}, preselected});
    int filter = preselected;
    // A queued filter is taken even when no path is queued or the path is nullopt, so each call
    // uses up one filter entry. For example, queue_filter(2) then queue_file(nullopt) leaves both
    // queues empty and returns nullopt.
    if (!filters_.empty()) {
        filter = filters_.front();
        filters_.pop_front();
    }
    if (files_.empty()) {
        return std::nullopt;
    }
    auto path = files_.front();
    files_.pop_front();
    if (!path) {
        return std::nullopt;
    }
    return SaveTarget{*path, filter};
}

std::optional<QString> ScriptedInteractor::get_open_file_name(QWidget*, const QString& title, const QString& filters)
{
    record({Kind::open_file, title, filters, {}});
    if (files_.empty()) {
        return std::nullopt;
    }
    auto path = files_.front();
    files_.pop_front();
    return path;
}

}  // namespace tillwise::testing
