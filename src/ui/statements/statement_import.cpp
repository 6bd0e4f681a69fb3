#include "ui/statements/statement_import.h"

#include "ui/statements/statement_reading_dialog.h"
#include "ui/statements/statement_review_dialog.h"

namespace tillwise {

bool import_statement(QWidget* parent, Interactor& interactor, Database& database, const Localization& loc)
{
    const std::optional<bank::ReadStatement> statement = read_statement(parent, interactor, database, loc);
    if (!statement) {
        return false;
    }
    return review_statement(parent, interactor, database, loc, *statement);
}

}  // namespace tillwise
