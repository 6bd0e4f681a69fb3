#pragma once

#include "app/screen.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace tillwise {

class CatalogListModel;

// Partners and categories on two tabbed pages, partners first.
class CategoriesPartnersScreen : public ScreenBase {
public:
    // Columns of the two lists ("Naziv", "Tip", "Telefon", "Email", "Napomena").
    enum PartnerColumn { partner_name, partner_type, partner_phone, partner_email, partner_note };
    enum CategoryColumn { category_name, category_scope };

    CategoriesPartnersScreen(QWidget* parent, QWidget* top_bar, Database& db, Localization* localization);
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
        QPointer<QWidget> body;
        QPointer<QWidget> bar;
        QPointer<QLabel> title;
        QPointer<QTabWidget> tabs;
        QPointer<QPushButton> new_partner_button;
        QPointer<QPushButton> edit_partner_button;
        QPointer<QPushButton> delete_partner_button;
        QPointer<QTreeView> partners_view;
        QPointer<QPushButton> new_category_button;
        QPointer<QPushButton> delete_category_button;
        QPointer<QTreeView> categories_view;
    };
    const Widgets& widgets() const { return w_; }

private:
    void create_top_bar();
    void create_categories_partners_screen();
    QWidget* create_partners_tab();
    QWidget* create_categories_tab();

    Widgets w_;
    CatalogListModel* partners_model_ = nullptr;
    CatalogListModel* categories_model_ = nullptr;
};

} // namespace tillwise
