#pragma once

#include "app/screen.h"

#include <cstdint>


class QLabel;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace tillwise {

class CatalogListModel;

// Partners and categories on two tabbed pages, partners first.
class CategoriesPartnersScreen : public Screen {
    Q_OBJECT
public:
    // Columns of the two lists: name, type, phone, email, note; name, scope.
    enum PartnerColumn { partner_name, partner_type, partner_phone, partner_email, partner_note };
    enum CategoryColumn { category_name, category_scope };

    CategoriesPartnersScreen(Database& db, Localization& localization, Services& services, QWidget* parent = nullptr);
    ~CategoriesPartnersScreen() override;

    // The partner list, then the category list.
    void refresh() override;
    void refresh_partners();
    void refresh_categories();

    void new_partner();
    // Edit and delete act on the first selected row in list order.
    void edit_partner();
    void delete_partner();
    void new_category();
    void delete_category();

    // How a stored partner type or category scope is shown: the code looked up
    // as a key of its own; when that yields the code unchanged, the known codes
    // fall back to their label keys and any other code shows as stored.
    QString partner_type_label(const QString& code) const;
    QString category_scope_label(const QString& code) const;

    struct Widgets {
        QWidget* body = nullptr;
        QWidget* bar = nullptr;
        QLabel* title = nullptr;
        QTabWidget* tabs = nullptr;
        QPushButton* new_partner_button = nullptr;
        QPushButton* edit_partner_button = nullptr;
        QPushButton* delete_partner_button = nullptr;
        QTreeView* partners_view = nullptr;
        QPushButton* new_category_button = nullptr;
        QPushButton* delete_category_button = nullptr;
        QTreeView* categories_view = nullptr;
    };
    const Widgets& widgets() const { return w_; }

private:
    void create_top_bar();
    void create_categories_partners_screen();
    QWidget* create_partners_tab();
    QWidget* create_categories_tab();
    // The deletion question, followed by how many payments would lose the
    // partner or category when there are any.
    QString with_payments_in_use(const QString& question, const QString& key_base, std::int64_t payments) const;

    Widgets w_;
    CatalogListModel* partners_model_ = nullptr;
    CatalogListModel* categories_model_ = nullptr;
};

} // namespace tillwise
