#include "ui/statements/statement_import.h"

#include "bank/statement_profiles.h"
#include "ui/statements/statement_reading_dialog.h"
#include "ui/statements/statement_review_dialog.h"

#include <cstdio>
#include <exception>

namespace tillwise {

bool import_statement(QWidget* parent, Services& services, Database& database, const Localization& loc)
{
    std::optional<bank::PendingProfile> layout_to_keep;
    const std::optional<bank::ReadStatement> statement =
        read_statement(parent, services, database, loc, &layout_to_keep);
    if (!statement) {
        return false;
    }
    if (!review_statement(parent, services, database, loc, *statement)) {
        return false;
    }
    if (layout_to_keep) {
        try {
            bank::save_profile(database, *layout_to_keep);
        } catch (const std::exception& error) {
            // The statement is in; a layout not kept only costs the choices
            // again with the bank's next file.
            std::fprintf(stderr, "tillwise: statement layout not kept: %s\n", error.what());
        }
    }
    return true;
}

}  // namespace tillwise
