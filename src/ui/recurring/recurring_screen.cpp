#include "ui/recurring/recurring_screen.h"

#include "app/dialog_opener.h"
#include "app/interactor.h"
#include "app/services.h"
#include "dialogs/dialogs.h"
#include "dialogs/rule_words.h"
#include "i18n/currency_manager.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "theme/widget_sheets.h"
#include "ui/common/screen_common.h"
#include "ui/recurring/series_list_model.h"
#include "util/dates.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace tillwise {

namespace {

constexpr int kPadding = 5;
// How many of the coming occurrences the end choice offers.
constexpr int kEndChoices = 36;

QString what_of(const SeriesRecord& series)
{
    if (series.description && !series.description->isEmpty()) {
        return *series.description;
    }
    return series.partner_name.value_or(QString());
}

} // namespace

RecurringScreen::RecurringScreen(Database& db, Localization& localization, Services& services, QWidget* parent)
    : Screen(db, localization, services, parent)
{
    create_top_bar();
    create_body();
    refresh();
}

RecurringScreen::~RecurringScreen() = default;

void RecurringScreen::create_top_bar()
{
    auto* bar = new QWidget(top_bar_area());
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(kPadding, 0, kPadding, 0);
    w_.title = new QLabel(t(QStringLiteral("recurring")), bar);
    w_.title->setStyleSheet(own_font_sheet(FontFace::plain, 12, true));
    layout->addWidget(w_.title);
    layout->addStretch(1);
    place_in_area(top_bar_area(), bar);
}

void RecurringScreen::create_body()
{
    auto* page = new QWidget(parent_area());
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kPadding);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(kPadding, kPadding, kPadding, 0);
    row->setSpacing(2 * kPadding);
    w_.edit_button = new QPushButton(t(QStringLiteral("edit_series")), page);
    w_.skip_button = new QPushButton(t(QStringLiteral("skip_next")), page);
    w_.delete_button = new QPushButton(t(QStringLiteral("delete_series")), page);
    w_.end_button = new QPushButton(t(QStringLiteral("end_after")), page);
    w_.end_choice = new QComboBox(page);
    w_.end_choice->setAccessibleName(t(QStringLiteral("end_after")));
    w_.end_choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (QPushButton* button : {w_.edit_button, w_.skip_button, w_.delete_button}) {
        row->addWidget(button);
    }
    row->addSpacing(4 * kPadding);
    row->addWidget(w_.end_button);
    row->addWidget(w_.end_choice);
    row->addStretch(1);
    layout->addLayout(row);

    w_.empty_hint = new QLabel(t(QStringLiteral("no_series")), page);
    w_.empty_hint->setObjectName(QStringLiteral("noSeriesHint"));
    w_.empty_hint->setWordWrap(true);
    w_.empty_hint->setContentsMargins(kPadding, 0, kPadding, 0);
    layout->addWidget(w_.empty_hint);

    model_ = new SeriesListModel({t(QStringLiteral("series_what")), t(QStringLiteral("amount")),
                                  t(QStringLiteral("series_rule")), t(QStringLiteral("series_next")),
                                  t(QStringLiteral("series_remaining"))});
    w_.view = new QTreeView(page);
    w_.view->setAllColumnsShowFocus(true);
    w_.view->setAccessibleName(t(QStringLiteral("recurring")));
    model_->setParent(w_.view);
    w_.view->setModel(model_);
    set_up_list_view(w_.view, {200, 130, 330, 110, 110});
    // Headings and dates must show whole in every language; the rule takes
    // what is left and shows its whole text as a tooltip when cut.
    QHeaderView* header = w_.view->header();
    for (int column = 0; column < model_->columnCount(); ++column) {
        header->setSectionResizeMode(column, column == SeriesListModel::rule ? QHeaderView::Stretch
                                                                               : QHeaderView::ResizeToContents);
    }
    layout->addWidget(w_.view, 1);
    place_in_area(parent_area(), page, 1);

    connect(w_.edit_button, &QPushButton::clicked, this, &RecurringScreen::edit_series);
    connect(w_.skip_button, &QPushButton::clicked, this, &RecurringScreen::skip_next);
    connect(w_.delete_button, &QPushButton::clicked, this, &RecurringScreen::delete_series);
    connect(w_.end_button, &QPushButton::clicked, this, &RecurringScreen::end_after_chosen);
    connect(w_.view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        run_data_action([this] { fill_end_choice(); });
    });
    connect(w_.view, &QTreeView::doubleClicked, this, &RecurringScreen::edit_series);
}

void RecurringScreen::refresh()
{
    const auto kept = selected_series();
    std::vector<SeriesListModel::Row> rows;
    for (const SeriesOverview& overview : db().get_series()) {
        const SeriesRecord& s = overview.series;
        QString remaining;
        if (!overview.next) {
            remaining = t(QStringLiteral("series_finished"));
        } else if (overview.remaining) {
            remaining = t(QStringLiteral("remaining_count"), *overview.remaining);
        } else if (s.rule.end_date) {
            remaining = t(QStringLiteral("rule_until"), dates::to_text(*s.rule.end_date));
        } else {
            remaining = t(QStringLiteral("remaining_open"));
        }
        rows.push_back({s.id,
                        {what_of(s), CurrencyManager::format_amount(s.amount, s.currency),
                         rule_in_words(s.rule, localization()), overview.next_due_date.value_or(QStringLiteral("-")),
                         remaining}});
    }
    const bool empty = rows.empty();
    model_->set_rows(std::move(rows));
    w_.empty_hint->setVisible(empty);
    if (kept) {
        select_series(*kept);
    }
    fill_end_choice();
}

std::optional<std::int64_t> RecurringScreen::selected_series() const
{
    return topmost_selected_id(w_.view, SeriesListModel::IdRole);
}

void RecurringScreen::select_series(std::int64_t id)
{
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QModelIndex index = model_->index(row, 0);
        if (index.data(SeriesListModel::IdRole).toString() == QString::number(id)) {
            w_.view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            w_.view->setCurrentIndex(index);
            return;
        }
    }
}

std::optional<std::int64_t> RecurringScreen::series_or_hint()
{
    const auto id = selected_series();
    if (!id) {
        services().interactor().show_info(this, t(QStringLiteral("info")), t(QStringLiteral("select_series")));
    }
    return id;
}

void RecurringScreen::fill_end_choice()
{
    w_.end_choice->clear();
    const auto id = selected_series();
    if (id) {
        for (const auto& occurrence : db().upcoming_occurrences(*id, kEndChoices)) {
            w_.end_choice->addItem(dates::to_text(occurrence.due), dates::to_text(occurrence.nominal));
        }
    }
    w_.end_choice->setEnabled(w_.end_choice->count() > 0);
}

void RecurringScreen::edit_series()
{
    const auto id = series_or_hint();
    if (!id) {
        return;
    }
    run_data_action([&] {
        // Read afresh: the list may be older than the store.
        if (const auto series = db().get_series_by_id(*id)) {
            dialog_opener_for(services()).open_series_dialog(this, services(), db(), *series, &localization());
        }
    });
}

void RecurringScreen::skip_next()
{
    const auto id = series_or_hint();
    if (!id) {
        return;
    }
    // Asked first, as a delete is: a skipped occurrence never comes back.
    // A finished series has nothing to skip.
    std::optional<QString> due;
    run_data_action([&] {
        const auto next = db().upcoming_occurrences(*id, 1);
        if (!next.empty()) {
            due = dates::to_text(next.front().due);
        }
    });
    if (!due || !services().interactor().ask_yes_no(this, t(QStringLiteral("confirm")),
                                                    t(QStringLiteral("confirm_skip_next"), *due))) {
        return;
    }
    run_data_action([&] { db().skip_next_occurrence(*id); });
}

void RecurringScreen::end_after_chosen()
{
    const auto id = series_or_hint();
    if (!id || w_.end_choice->currentIndex() < 0) {
        return;
    }
    const auto nominal = dates::parse_date_text(w_.end_choice->currentData().toString());
    if (!nominal) {
        return;
    }
    run_data_action([&] { db().end_series_after(*id, *nominal); });
}

void RecurringScreen::delete_series()
{
    const auto id = series_or_hint();
    if (!id) {
        return;
    }
    if (!services().interactor().ask_yes_no(this, t(QStringLiteral("confirm")),
                                            t(QStringLiteral("confirm_delete_series")))) {
        return;
    }
    run_data_action([&] { db().delete_series(*id); });
}

} // namespace tillwise
