#pragma once

#include "app/dialog_opener.h"
#include "store/database.h"

#include <functional>
#include <vector>

namespace tillwise::testing {

// Dialog seam for screen tests: records what was opened and runs a scripted
// outcome instead of a modal window. An outcome may write to the store and
// answers the result flag; as a real Save does, a true answer announces the
// change on the data file. None queued answers false.
class ScriptedDialogOpener final : public DialogOpener {
public:
    enum class Kind { transaction, partner, category };
    struct Opened {
        Kind kind;
        std::optional<TransactionRecord> transaction;
        std::optional<PartnerRecord> partner;
        std::optional<CategoryRecord> category;
        Localization* localization = nullptr;
    };
    using Outcome = std::function<bool(Database&)>;

    void queue(Outcome outcome) { outcomes_.push_back(std::move(outcome)); }
    const std::vector<Opened>& opened() const { return opened_; }
    // The series the series form was opened on, in order.
    const std::vector<SeriesRecord>& opened_series() const { return opened_series_; }

    bool open_transaction_dialog(QWidget*, Services&, Database& db, const std::optional<TransactionRecord>& transaction,
                                 Localization* localization) override
    {
        opened_.push_back({Kind::transaction, transaction, std::nullopt, std::nullopt, localization});
        return run(db);
    }
    bool open_partner_dialog(QWidget*, Services&, Database& db, const std::optional<PartnerRecord>& partner,
                             Localization* localization) override
    {
        opened_.push_back({Kind::partner, std::nullopt, partner, std::nullopt, localization});
        return run(db);
    }
    bool open_category_dialog(QWidget*, Services&, Database& db, const std::optional<CategoryRecord>& category,
                              Localization* localization) override
    {
        opened_.push_back({Kind::category, std::nullopt, std::nullopt, category, localization});
        return run(db);
    }

    bool open_series_dialog(QWidget*, Services&, Database& db, const SeriesRecord& series, Localization*) override
    {
        opened_series_.push_back(series);
        return run(db);
    }

private:
    bool run(Database& db)
    {
        if (outcomes_.empty()) {
            return false;
        }
        auto outcome = std::move(outcomes_.front());
        outcomes_.erase(outcomes_.begin());
        // What the outcome writes is announced by the store, once, as a real
        // dialog's one save is.
        const DataFile::Batch one_save(db.data_file());
        return outcome(db);
    }

    std::vector<Outcome> outcomes_;
    std::vector<Opened> opened_;
    std::vector<SeriesRecord> opened_series_;
};

}  // namespace tillwise::testing
