/*
 * Adds, lists, updates and deletes partners and categories, and counts the transactions that name
 * one. Writes run in write_unit and reads run directly inside translating, each on a connection
 * taken per call. Deletion goes through detach_and_delete, which sets references in transactions
 * and recurring_series to NULL before deleting the row, so that no stored row points at an id that
 * is gone.
 */
#include "store/database.h"

#include "store/sqlite_support.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace tillwise {

using store_detail::bind_text;
using store_detail::optional_text_of;
using store_detail::text_of;
using store_detail::translating;

namespace {

// Inside one unit of work, so that detaching the transactions and deleting
// the row commit together: a failure of the delete must not leave the
// transactions detached. The recurring series that name it are detached with
// them, so that their future occurrences carry no partner or category that
// is gone.
void detach_and_delete(sql::Connection& connection, std::initializer_list<const char*> detach_sqls,
                       const char* delete_sql, std::int64_t id)
{
    // The detach statements run in the order given, each binding the id at 1, and all of them run
    // before the delete.
    for (const char* detach_sql : detach_sqls) {
        sql::Statement detach(connection, detach_sql);
        detach.bind(1, static_cast<int64_t>(id));
        detach.exec();
    }
    // Runs last, after every reference to the row has been cleared.
    sql::Statement remove(connection, delete_sql);
    remove.bind(1, static_cast<int64_t>(id));
    remove.exec();
}

} // namespace

std::int64_t Database::add_partner(const QString& name, const std::optional<QString>& partner_type,
                                   const std::optional<QString>& phone, const std::optional<QString>& email,
                                   const std::optional<QString>& note)
{
    auto connection = get_connection();
    return translating([&] {
        return write_unit(*connection, [&] {
            // RETURNING id lets inserted_id read the new row's id from the same statement.
            sql::Statement insert(*connection,
                                     "INSERT INTO partners (name, type, phone, email, note) VALUES (?, ?, ?, ?, ?) "
                                  "RETURNING id");
            bind_text(insert, 1, name);
            bind_text(insert, 2, partner_type);
            bind_text(insert, 3, phone);
            bind_text(insert, 4, email);
            bind_text(insert, 5, note);
            return store_detail::inserted_id(insert);
        });
    });
}

std::vector<PartnerRecord> Database::get_partners() const
{
    auto connection = get_connection();
    return translating([&] {
        // SQLite's default collation: byte order of the UTF-8 text.
        sql::Statement query(*connection, "SELECT * FROM partners ORDER BY name");
        // Columns are looked up by name once, before stepping, because SELECT * fixes no order in
        // this code.
        const int id = query.column_index("id");
        const int name = query.column_index("name");
        const int type = query.column_index("type");
        const int phone = query.column_index("phone");
        const int email = query.column_index("email");
        const int note = query.column_index("note");
        const int created_at = query.column_index("created_at");
        std::vector<PartnerRecord> partners;
        while (query.step()) {
            PartnerRecord partner;
            partner.id = query.column(id).int64();
            partner.name = text_of(query.column(name));
            partner.type = text_of(query.column(type));
            partner.phone = optional_text_of(query.column(phone));
            partner.email = optional_text_of(query.column(email));
            partner.note = optional_text_of(query.column(note));
            partner.created_at = text_of(query.column(created_at));
            partners.push_back(std::move(partner));
        }
        return partners;
    });
}

void Database::update_partner(std::int64_t partner_id, const QString& name, const std::optional<QString>& partner_type,
                              const std::optional<QString>& phone, const std::optional<QString>& email,
                              const std::optional<QString>& note)
{
    auto connection = get_connection();
    translating([&] {
        write_unit(*connection, [&] {
            sql::Statement update(*connection, "UPDATE partners SET name = ?, type = ?, phone = ?, email = ?, "
                                                  "note = ? WHERE id = ?");
            bind_text(update, 1, name);
            bind_text(update, 2, partner_type);
            bind_text(update, 3, phone);
            bind_text(update, 4, email);
            bind_text(update, 5, note);
            // The id is bound last, at 6, to match the WHERE clause.
            update.bind(6, static_cast<int64_t>(partner_id));
            update.exec();
        });
    });
}

void Database::delete_partner(std::int64_t partner_id)
{
    auto connection = get_connection();
    translating([&] {
        write_unit(*connection, [&] {
            // Partner references in both transactions and recurring series are cleared, then the
            // partner row is deleted.
            detach_and_delete(*connection,
                              {"UPDATE transactions SET partner_id = NULL WHERE partner_id = ?",
                               "UPDATE recurring_series SET partner_id = NULL WHERE partner_id = ?"},
                              "DELETE FROM partners WHERE id = ?", partner_id);
        });
    });
}

std::int64_t Database::add_category(const QString& name, const QString& type_scope)
{
    auto connection = get_connection();
    return translating([&] {
        return write_unit(*connection, [&] {
            // RETURNING id hands the new category's id to inserted_id.
            sql::Statement insert(*connection, "INSERT INTO categories (name, type_scope) VALUES (?, ?) RETURNING id");
            bind_text(insert, 1, name);
            bind_text(insert, 2, type_scope);
            return store_detail::inserted_id(insert);
        });
    });
}

std::vector<CategoryRecord> Database::get_categories() const
{
    auto connection = get_connection();
    return translating([&] {
        // Sorted by name with the same default collation as partners.
        sql::Statement query(*connection, "SELECT * FROM categories ORDER BY name");
        const int id = query.column_index("id");
        const int name = query.column_index("name");
        const int type_scope = query.column_index("type_scope");
        const int created_at = query.column_index("created_at");
        std::vector<CategoryRecord> categories;
        while (query.step()) {
            CategoryRecord category;
            category.id = query.column(id).int64();
            category.name = text_of(query.column(name));
            category.type_scope = text_of(query.column(type_scope));
            category.created_at = text_of(query.column(created_at));
            categories.push_back(std::move(category));
        }
        return categories;
    });
}

void Database::delete_category(std::int64_t category_id)
{
    auto connection = get_connection();
    translating([&] {
        write_unit(*connection, [&] {
            // The same steps as for partners, applied to category_id.
            detach_and_delete(*connection,
                              {"UPDATE transactions SET category_id = NULL WHERE category_id = ?",
                               "UPDATE recurring_series SET category_id = NULL WHERE category_id = ?"},
                              "DELETE FROM categories WHERE id = ?", category_id);
        });
    });
}

namespace {

// Binds the id at 1; COUNT(*) always yields exactly one row, so one step is enough, and no matches
// give 0.
std::int64_t count_rows(sql::Connection& connection, const char* sql, std::int64_t id)
{
    sql::Statement query(connection, sql);
    query.bind(1, static_cast<int64_t>(id));
    query.step();
    return query.column(0).int64();
}

} // namespace

std::int64_t Database::count_transactions_with_partner(std::int64_t partner_id) const
{
    auto connection = get_connection();
    // A single statement, so it runs without a unit of work.
    return translating(
        [&] { return count_rows(*connection, "SELECT COUNT(*) FROM transactions WHERE partner_id = ?", partner_id); });
}

std::int64_t Database::count_transactions_with_category(std::int64_t category_id) const
{
    auto connection = get_connection();
    return translating([&] {
        return count_rows(*connection, "SELECT COUNT(*) FROM transactions WHERE category_id = ?", category_id);
    });
}

} // namespace tillwise
