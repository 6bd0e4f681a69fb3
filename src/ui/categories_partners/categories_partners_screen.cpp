/*
 * Shows the partners and categories in two tabs, each a sortable tree list fed by a
 * CatalogListModel through a QSortFilterProxyModel. The constructor builds the top bar and both
 * tabs, then fills both lists from the database. refresh() reloads them the same way. The buttons
 * pick the topmost selected row by its IdRole value and open dialogs or ask before deleting. The
 * dialogs and deletions write to the database, and the methods here do not reload the lists
 * themselves.
 */
#include "ui/categories_partners/categories_partners_screen.h"

#include "app/interactor.h"
#include "app/services.h"
#include "dialogs/dialogs.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "theme/widget_sheets.h"
#include "ui/categories_partners/catalog_list_model.h"
#include "ui/common/screen_common.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tillwise {
namespace {

constexpr int kPadding = 5;

QString or_dash(const std::optional<QString>& text)
{
    // An absent or empty text shows as "-".
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

QTreeView* make_list(QWidget* parent, CatalogListModel* model, std::initializer_list<int> widths,
                     const QString& accessible_name)
{
    auto* view = new QTreeView(parent);
    view->setAllColumnsShowFocus(true);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setAccessibleName(accessible_name);
    // The view becomes the model's parent, so the model is deleted along with the list.
    model->setParent(view);
    // The store's order by name stays the list's order until a heading is clicked.
    auto* proxy = new QSortFilterProxyModel(view);
    proxy->setSourceModel(model);
    // Sorting compares by the locale and ignores case.
    proxy->setSortLocaleAware(true);
    proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    view->setModel(proxy);
    // The header starts with column 0 as its sort column; without this,
    // turning sorting on would reorder the list before any click.
    view->header()->setSortIndicator(-1, Qt::AscendingOrder);
    view->setSortingEnabled(true);
    set_up_list_view(view, widths);
    // Each column as wide as its heading and its longest entry, the last one
    // taking the rest: a name is never cut while space stands empty beside it.
    QHeaderView* header = view->header();
    // Every column but the last sizes to its contents. Five partner columns give columns 0..3; two
    // category columns give column 0 only.
    for (int column = 0; column + 1 < model->columnCount(); ++column) {
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    header->setStretchLastSection(true);
    return view;
}

QHBoxLayout* button_row(QVBoxLayout* page)
{
    auto* row = new QHBoxLayout;
    // The row gets 5 pixels above and below, 10 pixels between buttons, and a 5-pixel lead before
    // the first button.
    row->setContentsMargins(0, kPadding, 0, kPadding);
    row->setSpacing(2 * kPadding);
    row->addSpacing(kPadding);
    page->addLayout(row);
    return row;
}

} // namespace

CategoriesPartnersScreen::CategoriesPartnersScreen(Database& db, Localization& localization, Services& services,
                                                   QWidget* parent)
    : Screen(db, localization, services, parent)
{
    // The widgets must be built first, because refresh_partners and refresh_categories write into
    // the models that the tab builders create.
    create_top_bar();
    create_categories_partners_screen();
    refresh_partners();
    refresh_categories();
}

CategoriesPartnersScreen::~CategoriesPartnersScreen() = default;

void CategoriesPartnersScreen::create_top_bar()
{
    auto* bar = new QWidget(top_bar_area());
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(kPadding, 0, kPadding, 0);
    auto* title = new QLabel(t(QStringLiteral("catalogs")), bar);
    // Its own style sheet, so the window's label font does not win over it.
    title->setStyleSheet(own_font_sheet(FontFace::plain, 12, true));
    layout->addWidget(title);
    layout->addStretch(1);
    place_in_area(top_bar_area(), bar);
    w_.bar = bar;
    w_.title = title;
}

void CategoriesPartnersScreen::create_categories_partners_screen()
{
    auto* tabs = new QTabWidget(parent_area());
    tabs->addTab(create_partners_tab(), t(QStringLiteral("partners")));
    tabs->addTab(create_categories_tab(), t(QStringLiteral("categories")));
    tabs->setCurrentIndex(0);
    place_in_area(parent_area(), tabs);
    w_.tabs = tabs;
    // body is the parent used for the delete confirmations.
    w_.body = tabs;
}

QWidget* CategoriesPartnersScreen::create_partners_tab()
{
    // The page has no parent until addTab takes it.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QHBoxLayout* row = button_row(layout);
    auto* add =
        new QPushButton(QStringLiteral("+ ") + t(QStringLiteral("new_partner")), page);
    auto* edit = new QPushButton(t(QStringLiteral("edit_icon")), page);
    auto* remove = new QPushButton(t(QStringLiteral("delete_icon")), page);
    row->addWidget(add);
    row->addWidget(edit);
    row->addWidget(remove);
    row->addStretch(1);

    // The heading order must match the cell order built in refresh_partners: name, type, phone,
    // email, note.
    partners_model_ = new CatalogListModel(
        {t(QStringLiteral("name")), t(QStringLiteral("type")),
         t(QStringLiteral("phone")), t(QStringLiteral("email")),
         t(QStringLiteral("note"))});
    QTreeView* view = make_list(page, partners_model_, {150, 100, 120, 150, 200},
                                t(QStringLiteral("partners")));
    layout->addWidget(view, 1);

    // The page is the connection context, so the connections end when the page is destroyed.
    QObject::connect(add, &QPushButton::clicked, page, [this] { new_partner(); });
    QObject::connect(edit, &QPushButton::clicked, page, [this] { edit_partner(); });
    QObject::connect(remove, &QPushButton::clicked, page, [this] { delete_partner(); });
    w_.new_partner_button = add;
    w_.edit_partner_button = edit;
    w_.delete_partner_button = remove;
    w_.partners_view = view;
    return page;
}

QWidget* CategoriesPartnersScreen::create_categories_tab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QHBoxLayout* row = button_row(layout);
    auto* add = new QPushButton(
        QStringLiteral("+ ") + t(QStringLiteral("new_category")), page);
    auto* remove = new QPushButton(t(QStringLiteral("delete_icon")), page);
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch(1);

    // The headings match the two cells of refresh_categories: name, then scope. The categories tab
    // has no edit button.
    categories_model_ = new CatalogListModel(
        {t(QStringLiteral("name")), t(QStringLiteral("type"))});
    QTreeView* view =
        make_list(page, categories_model_, {200, 150}, t(QStringLiteral("categories")));
    layout->addWidget(view, 1);

    QObject::connect(add, &QPushButton::clicked, page, [this] { new_category(); });
    QObject::connect(remove, &QPushButton::clicked, page, [this] { delete_category(); });
    w_.new_category_button = add;
    w_.delete_category_button = remove;
    w_.categories_view = view;
    return page;
}

QString CategoriesPartnersScreen::partner_type_label(const QString& code) const
{
    // The stored code is used directly as a translation key.
    return localization().t(code);
}

QString CategoriesPartnersScreen::category_scope_label(const QString& code) const
{
    return localization().t(code);
}

void CategoriesPartnersScreen::refresh()
{
    refresh_partners();
    refresh_categories();
}

void CategoriesPartnersScreen::refresh_partners()
{
    std::vector<CatalogListModel::Row> rows;
    for (const PartnerRecord& partner : db().get_partners()) {
        // Rows keep the database's order, each tagged with its id for IdRole.
        rows.push_back({partner.id,
                        {partner.name, partner_type_label(partner.type), or_dash(partner.phone), or_dash(partner.email),
                         or_dash(partner.note)}});
    }
    partners_model_->set_rows(std::move(rows));
}

void CategoriesPartnersScreen::refresh_categories()
{
    std::vector<CatalogListModel::Row> rows;
    for (const CategoryRecord& category : db().get_categories()) {
        rows.push_back({category.id, {category.name, category_scope_label(category.type_scope)}});
    }
    categories_model_->set_rows(std::move(rows));
}

void CategoriesPartnersScreen::new_partner()
{
    // A Save announces itself; the refresh follows from the data file's signal.
    dialog_opener_for(services()).open_partner_dialog(parent_area(), services(), db(), std::nullopt, &localization());
}

void CategoriesPartnersScreen::edit_partner()
{
    // Without a selection, nothing happens.
    const auto id = topmost_selected_id(w_.partners_view, CatalogListModel::IdRole);
    if (!id) {
        return;
    }
    // Read afresh: the list may be older than the store.
    const std::vector<PartnerRecord> partners = db().get_partners();
    const auto found =
        std::find_if(partners.begin(), partners.end(), [&](const PartnerRecord& p) { return p.id == *id; });
    // A partner that is no longer in the database opens no dialog.
    if (found == partners.end()) {
        return;
    }
    dialog_opener_for(services()).open_partner_dialog(parent_area(), services(), db(), *found, &localization());
}

QString CategoriesPartnersScreen::with_payments_in_use(const QString& question, const QString& key_base,
                                                      std::int64_t payments) const
{
    // The payments keep everything else; the user should know how many of
    // them the deletion touches before saying yes.
    if (payments <= 0) {
        return question;
    }
    return question + QStringLiteral("\n\n") + localization().t_count(key_base, payments);
}

void CategoriesPartnersScreen::delete_partner()
{
    const auto id = topmost_selected_id(w_.partners_view, CatalogListModel::IdRole);
    if (!id) {
        return;
    }
    // The count is taken before asking, so the question shows it. Answering no deletes nothing.
    if (!services().interactor().ask_yes_no(w_.body, t(QStringLiteral("confirm")),
                                            with_payments_in_use(t(QStringLiteral("confirm_delete_partner")),
                                                                 QStringLiteral("partner_in_use"),
                                                                 db().count_transactions_with_partner(*id)))) {
        return;
    }
    db().delete_partner(*id);
}

void CategoriesPartnersScreen::new_category()
{
    dialog_opener_for(services()).open_category_dialog(parent_area(), services(), db(), std::nullopt, &localization());
}

void CategoriesPartnersScreen::delete_category()
{
    const auto id = topmost_selected_id(w_.categories_view, CatalogListModel::IdRole);
    if (!id) {
        return;
    }
    // The same flow as delete_partner, counted by category.
    if (!services().interactor().ask_yes_no(w_.body, t(QStringLiteral("confirm")),
                                            with_payments_in_use(t(QStringLiteral("confirm_delete_category")),
                                                                 QStringLiteral("category_in_use"),
                                                                 db().count_transactions_with_category(*id)))) {
        return;
    }
    db().delete_category(*id);
}

} // namespace tillwise
