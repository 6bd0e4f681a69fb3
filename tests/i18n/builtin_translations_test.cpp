/*
 * Tests the built-in translation tables returned by builtin_translations and the Localization
 * lookup that reads them. The Serbian table is the reference. Every other language must carry
 * exactly its keys. Every text must be one non-empty line with no edge whitespace and no trailing
 * colon, holding exactly the {n} blanks its key is listed for. The Serbian texts must equal the
 * defaults written where the interface looks keys up, apart from justified exceptions. The
 * constant lists at the top feed these tests: kCallSiteDefaults and kHeldKeys together define the
 * Serbian key set, kOwnSerbianText names the exceptions, and kAgreedTexts pins chosen Serbian and
 * English rows. Further checks keep the title's product name, stop one table from being a copy of
 * another and check the restart note per language.
 */
#include "i18n/localization.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace tillwise {
namespace {

// Keys the tables hold though no screen looks them up any more: translation
// files written for earlier versions still name them.
const std::vector<const char*> kHeldKeys{
    "inflows_7d", "outflows_7d", "projection_7d", "urgent", "add_transaction", "delete_transaction", "add",
    "filter", "direction", "current_balance", "required_field", "net_7_days", "projection_7_days", "date_due",
    "paid_btn", "planned_btn", "edit_btn", "delete_btn"
};

// Every Serbian default written where the interface looks a key up. A key
// with two different defaults appears twice.
const std::vector<std::pair<const char*, const char*>> kCallSiteDefaults{
    // shell and navigation
    {"app_title", "Norvale Tillwise & Payments Tracker"},
    {"dashboard", "Dashboard"},
    {"payments", "Plaćanja"},
    {"categories_partners", "Kategorije & Partneri"},
    {"settings", "Podešavanja"},
    // top bars, lists and details of the transaction screens
    {"search", "Pretraži"},
    {"period", "Period"},
    {"this_month", "Ovaj mesec"},
    {"days_30", "30 dana"},
    {"days_90", "90 dana"},
    {"custom", "Custom"},
    {"currency", "Valuta"},
    {"new_entry", "Novi unos"},
    {"balance_today", "Stanje danas"},
    {"urgent_top5", "Hitno (Top 5)"},
    {"due_soon_overdue", "Dospeva uskoro / Kasni"},
    {"mark_as_paid", "Označi plaćeno"},
    {"received", "Naplaćeno"},
    {"planned", "Planirano"},
    {"paid", "Plaćeno"},
    {"overdue", "Kasni"},
    {"soon", "Uskoro"},
    {"date", "Datum"},
    {"partner_desc", "Partner/Opis"},
    {"type", "Tip"},
    {"amount", "Iznos"},
    {"status", "Status"},
    {"partner", "Partner"},
    {"partner", "PARTNER"},
    {"description", "Opis"},
    {"direction_in", "ULAZ"},
    {"direction_out", "IZLAZ"},
    {"net_this_month", "Neto ovog meseca"},
    {"net_30_days", "Neto u narednih 30 dana"},
    {"net_90_days", "Neto u narednih 90 dana"},
    {"net", "Neto"},
    {"days", "dana"},
    {"days_count", "{0} dana"},
    {"projection", "Projekcija"},
    {"projection_this_month", "Projekcija ovog meseca"},
    {"projection_30_days", "Projekcija za 30 dana"},
    {"projection_30_days", "Projekcija narednih 30 dana"},
    {"projection_90_days", "Projekcija za 90 dana"},
    {"filters", "Filteri"},
    {"all", "Svi"},
    {"all_categories", "Sve"},
    {"incomes", "Ulazi"},
    {"outcomes", "Izlazi"},
    {"not_paid", "Neplaćeno"},
    {"not_received", "Nenaplaćeno"},
    {"due_date", "Rok"},
    {"today", "Danas"},
    {"days_7", "7 dana"},
    {"days_30_filter", "30 dana"},
    {"category", "Kategorija"},
    {"total", "Ukupno"},
    {"due_date_header", "Datum dospeća"},
    {"edit", "Izmeni"},
    {"delete", "Obriši"},
    {"details", "Detalji"},
    {"phone", "Telefon"},
    {"email", "Email"},
    {"note", "Napomena"},
    {"transaction", "TRANSAKCIJA"},
    {"paid_date", "Datum plaćanja"},
    // status actions
    {"error", "Greška"},
    {"transaction_not_found", "Transakcija nije pronađena."},
    {"database_locked", "Baza podataka je zaključana. Pokušajte ponovo za nekoliko sekundi."},
    {"connection_lost", "Veza sa zajedničkom bazom podataka je prekinuta. Ništa nije promenjeno; sledeća radnja ponovo uspostavlja vezu."},
    {"read_only_database", "Ovu zajedničku bazu podataka možete samo da čitate, pa ništa nije promenjeno."},
    // the window of a long first open
    {"preparing_title", "Priprema datoteke s podacima…"},
    {"preparing_text", "Tillwise sabira stanja datoteke {0} iz njenih plaćanja. To se radi jednom, kada ova verzija prvi put otvori datoteku; za veliku datoteku može potrajati minut. Prozor se otvara kada to bude gotovo."},
    {"error_updating_status", "Greška pri ažuriranju statusa"},
    {"warning", "Upozorenje"},
    {"only_in_transactions", "Ova opcija je dostupna samo za ULAZ transakcije."},
    {"confirm", "Potvrda"},
    {"mark_planned_confirm", "Označiti transakciju kao planiranu (neplaćenu)?"},
    {"confirm_delete_transaction", "Da li ste sigurni da želite da obrišete ovu transakciju?"},
    // categories and partners screen
    {"catalogs", "Šifrarnici"},
    {"partners", "Partneri"},
    {"categories", "Kategorije"},
    {"new_partner", "Novi partner"},
    {"edit_icon", "\u270F\uFE0F Izmeni"},
    {"delete_icon", "\U0001F5D1 Obriši"},
    {"name", "Naziv"},
    {"customer", "Kupac"},
    {"vendor", "Dobavljač"},
    {"other", "Ostalo"},
    {"income", "Prihod"},
    {"expense", "Rashod"},
    {"both", "Oba"},
    {"new_category", "Nova kategorija"},
    {"confirm_delete_partner", "Da li ste sigurni da želite da obrišete ovog partnera?"},
    {"confirm_delete_category", "Da li ste sigurni da želite da obrišete ovu kategoriju?"},
    // settings screen and data file maintenance
    {"save", "Sačuvaj"},
    {"language", "Jezik"},
    {"select_language", "Izaberi jezik"},
    {"note_restart_required", "Napomena: {0} će biti primenjen nakon restarta aplikacije."},
    {"default_currency", "Podrazumevana valuta"},
    {"status_rules", "Pravila statusa"},
    {"overdue_rule", "Kasni ako je datum < danas i nije plaćeno"},
    {"soon_days", "Uskoro = dospeće u naredna X dana"},
    {"start_balance", "Stanje danas (Start balance)"},
    {"enter_current_balance", "Unesi trenutno stanje"},
    {"tracking_start_date", "Datum početka praćenja"},
    {"reset_balance", "Reset početno stanje"},
    {"theme", "Izgled (Tema)"},
    {"theme", "Tema"},
    {"app_theme", "Tema aplikacije"},
    {"light", "Svetla"},
    {"dark", "Tamna"},
    {"backup", "Backup / Restore"},
    {"export_database", "Export baze"},
    {"import_database", "Import baze"},
    {"reset_all_data_title", "Obriši sve podatke"},
    {"reset_all_data_warning",
     "Ovo će obrisati sve transakcije, partnere, kategorije i stanje. Operacija se ne može poništiti."},
    {"reset_all_data", "Obriši sve podatke"},
    {"success", "Uspešno"},
    {"invalid_language", "Nevalidan jezik."},
    {"currency_saved", "Valuta je sačuvana."},
    {"invalid_currency", "Nevalidna valuta."},
    {"invalid_days", "Unesite validan broj dana (od 1 do 3650)."},
    {"setting_saved", "Podešavanje je sačuvano."},
    {"invalid_amount", "Unesite validan iznos"},
    {"invalid_amount", "Unesite validan iznos (broj)."},
    {"balance_saved", "Stanje je sačuvano."},
    {"reset_balance_confirm", "Da li ste sigurni da želite da resetujete početno stanje?"},
    {"balance_reset", "Početno stanje je resetovano."},
    {"theme_applied", "Tema je primenjena."},
    {"theme_apply_error", "Greška pri primeni teme"},
    {"database_exported", "Baza je eksportovana u"},
    {"export_error", "Greška pri eksportu"},
    {"import_warning", "Import će zameniti trenutnu bazu. Da li ste sigurni?"},
    {"database_imported", "Baza je uvezena. Rezervna kopija je sačuvana u"},
    {"import_error", "Greška pri importu"},
    {"reset_all_data_confirm", "Da li ste sigurni da želite da obrišete sve podatke?"},
    {"reset_all_data_confirm2", "Poslednja potvrda: obrisati sve podatke?"},
    {"reset_all_data_done", "Svi podaci su obrisani. Aplikacija je spremna za čist start."},
    // dialogs
    {"new_transaction", "Novi unos"},
    {"edit_transaction", "Izmena transakcije"},
    {"edit_partner", "Izmena partnera"},
    {"edit_category", "Izmena kategorije"},
    {"cancel", "Otkaži"},
    {"inflow", "ULAZ (novac dolazi)"},
    {"outflow", "IZLAZ (novac odlazi)"},
    {"date_due_header", "Datum dospeća"},
    {"date_format", "Format: YYYY-MM-DD"},
    {"enter_due_date", "Unesite datum dospeća."},
    {"invalid_date", "Nevalidan format datuma. Koristite YYYY-MM-DD"},
    {"enter_amount", "Unesite iznos."},
    {"info", "Info"},
    {"negative_amount_detected", "Negativan iznos detektovan. Tip je automatski promenjen. Iznos: "},
    {"amount_not_zero", "Iznos mora biti različit od nule."},
    {"enter_description_or_partner", "Unesite opis ili izaberite partnera."},
    {"enter_partner_name", "Unesite naziv partnera."},
    {"enter_category_name", "Unesite naziv kategorije."},
    {"category_exists", "Kategorija sa tim nazivom već postoji."},
    {"category_edit_not_supported", "Izmena kategorija nije podržana. Obrišite i kreirajte novu."},
    // settings, dialogs, deletions and start-up
    {"language_in_note", "jezik"},
    {"partner_exists", "Partner sa tim imenom već postoji."},
    {"partner_in_use_one", "{0} plaćanje će ostati bez ovog partnera."},
    {"partner_in_use_other", "{0} plaćanja će ostati bez ovog partnera."},
    {"category_in_use_one", "{0} plaćanje će ostati bez ove kategorije."},
    {"category_in_use_other", "{0} plaćanja će ostati bez ove kategorije."},
    {"not_our_data_file", "Ova datoteka je baza podataka drugog programa. Tillwise je neće otvoriti niti menjati."},
    {"data_file_unavailable", "Datoteka sa podacima trenutno ne može da se pročita ni da se upiše."},
    {"cannot_open_data_file", "Tillwise ne može da otvori ovu datoteku sa podacima."},
    {"safety_copy_at", "Sigurnosna kopija se nalazi ovde: {0}"},
    {"setting_unreadable",
     "Sačuvano podešavanje {0} ne može da se pročita. Unesite ispravnu vrednost u Podešavanjima."},
    {"import_file_damaged",
     "Izabrana datoteka je oštećena ili sadrži vrednosti koje Tillwise ne može da pročita, pa ništa nije uvezeno."},
    // dashboard forecast: drawn chart, shortfall warning, minimum balance
    {"chart_view_chart", "Grafikon"},
    {"chart_view_table", "Tabela"},
    {"chart_today", "danas"},
    {"chart_balance", "Stanje: {0}"},
    {"chart_lowest", "Najniže stanje {0}, dana {1}"},
    {"chart_first_below_zero", "Prvi dan ispod nule: {0}"},
    {"chart_never_below_zero", "Stanje ne pada ispod nule"},
    {"chart_other_currencies", "Otvorena plaćanja u drugim valutama koja grafikon ne prikazuje: {0}"},
    {"shortfall_title", "Upozorenje: nedostatak novca"},
    {"shortfall_warning", "Stanje pada ispod {0} dana {1}; najniže je {2} dana {3}"},
    {"shortfall_show_payments", "Prikaži ta plaćanja"},
    {"all_dates", "Svi datumi"},
    {"due_between", "Dospeće od {0} do {1}"},
    {"minimum_balance", "Minimalno stanje"},
    {"minimum_balance_none", "prazno: bez minimuma"},
    {"minimum_balance_saved", "Minimalno stanje je sačuvano"},
    // bank statements: reading a file with a preview
    {"statement_open_title", "Uvoz izvoda iz banke"},
    {"statement_file_filter", "Izvodi iz banke (*.csv *.txt *.xml *.ofx *.qfx);;Svi fajlovi (*)"},
    {"statement_file_unreadable", "Fajl ne može da se otvori"},
    {"statement_unreadable", "Izvod ne može da se pročita"},
    {"statement_at_line", "Red {0}: {1}"},
    {"statement_reading_title", "Čitanje izvoda"},
    {"statement_reading_progress", "Izvod se čita…"},
    {"statement_encoding", "Kodni raspored"},
    {"statement_delimiter", "Razdvajač"},
    {"statement_tab", "Tabulator"},
    {"statement_header_row", "Red sa nazivima kolona"},
    {"statement_no_header", "nema reda sa nazivima"},
    {"statement_date_order", "Zapis datuma"},
    {"statement_choose", "izaberite…"},
    {"statement_day_first", "dan.mesec.godina"},
    {"statement_month_first", "mesec/dan/godina"},
    {"statement_decimal_mark", "Decimalni znak"},
    {"statement_decimal_comma", "zarez (1.234,56)"},
    {"statement_decimal_point", "tačka (1,234.56)"},
    {"statement_preview", "Pregled prvih redova izvoda"},
    {"statement_column_role", "Sadržaj kolone {0}"},
    {"statement_column_role_named", "Sadržaj kolone {0} ({1})"},
    {"statement_role_ignore", "ne uvozi se"},
    {"statement_role_date", "Datum knjiženja"},
    {"statement_role_amount", "Iznos (+ uplata, − isplata)"},
    {"statement_role_debit", "Isplata (duguje)"},
    {"statement_role_credit", "Uplata (potražuje)"},
    {"statement_role_description", "Opis, svrha plaćanja"},
    {"statement_role_counterparty", "Primalac ili platilac"},
    {"statement_role_reference", "Referenca, poziv na broj"},
    {"statement_role_currency", "Valuta"},
    {"statement_import", "Uvezi"},
    {"statement_ready", "Broj stavki spremnih za uvoz: {0}"},
    {"statement_ready_partial", "Prvih {0} redova je ispravno; ostatak se proverava pri uvozu"},
    {"statement_choose_date_order", "Datumi mogu da se čitaju i kao dan.mesec i kao mesec/dan; izaberite zapis datuma"},
    {"statement_profile_used", "Kolone su podešene kao pri prethodnom uvozu iz ove banke"},
    {"statement_error_encoding", "tekst nije u kodnom rasporedu {0}"},
    {"statement_error_unterminated_quote", "navodnici otvoreni u ovom redu nisu zatvoreni"},
    {"statement_error_malformed_quote", "navodnici nisu pravilno postavljeni"},
    {"statement_error_no_table", "nema nijednog reda sa datumom i iznosom"},
    {"statement_error_bad_date", "datum ne može da se pročita: {0}"},
    {"statement_error_bad_amount", "iznos ne može da se pročita: {0}"},
    {"statement_error_missing_amount", "nema iznosa ni u koloni isplate ni u koloni uplate"},
    {"statement_error_missing_roles", "izaberite kolonu datuma i kolonu iznosa (ili kolone isplate i uplate)"},
    {"statement_error_xml", "XML nije ispravan: {0}"},
    {"statement_error_doctype", "XML sa deklaracijom DOCTYPE se ne prihvata"},
    {"statement_error_not_camt", "ovo nije izvod u formatu camt.053"},
    {"statement_error_not_ofx", "ovo nije izvod u formatu OFX ili QFX"},
    {"statement_error_too_many_columns", "red ima više od {0} kolona"},
    {"statement_error_field_too_long", "polje je duže od {0} znakova"},
    {"statement_error_nested_too_deep", "elementi su ugnježdeni dublje od {0} nivoa"},
    {"statement_error_file_too_large", "fajl je veći od {0} MB"},
    {"statement_error_empty_file", "fajl je prazan"},
    // recurring payments
    {"recurring", "Ponavljanja"},
    {"repeat", "Ponavljanje"},
    {"repeat_none", "Ne ponavlja se"},
    {"repeat_this", "Ponavljaj ovo plaćanje"},
    {"repeat_every", "Ponavlja se na"},
    {"unit_days", "dana"},
    {"unit_weeks", "nedelja"},
    {"unit_months", "meseci"},
    {"unit_years", "godina"},
    {"repeat_month_day", "Dan u mesecu"},
    {"repeat_last_day", "poslednji dan u mesecu"},
    {"repeat_weekend", "Ako padne na vikend"},
    {"weekend_keep", "ostaje na taj dan"},
    {"weekend_previous", "prethodni radni dan"},
    {"weekend_next", "sledeći radni dan"},
    {"repeat_end", "Završava se"},
    {"end_never", "nikad"},
    {"end_on_date", "na datum"},
    {"end_after_count", "posle broja plaćanja"},
    {"repeat_count", "Broj plaćanja"},
    {"repeat_end_date", "Datum završetka"},
    {"invalid_end_date", "Datum završetka mora biti ispravan datum (YYYY-MM-DD), ne pre datuma dospeća."},
    {"rule_daily", "svakog dana"},
    {"rule_every_days", "svakog {0}. dana"},
    {"rule_weekly", "svake nedelje"},
    {"rule_every_weeks", "svake {0}. nedelje"},
    {"rule_monthly", "svakog meseca"},
    {"rule_every_months", "svakog {0}. meseca"},
    {"rule_yearly", "svake godine"},
    {"rule_every_years", "svake {0}. godine"},
    {"rule_on_day", "{0}. u mesecu"},
    {"rule_on_last_day", "poslednjeg dana u mesecu"},
    {"rule_moves_previous", "vikendom na prethodni radni dan"},
    {"rule_moves_next", "vikendom na sledeći radni dan"},
    {"rule_until", "do {0}"},
    {"rule_times", "ukupno {0} puta"},
    {"series_what", "Opis / partner"},
    {"series_rule", "Pravilo"},
    {"series_next", "Sledeće dospeće"},
    {"series_remaining", "Preostalo"},
    {"remaining_count", "još {0}"},
    {"remaining_open", "bez kraja"},
    {"series_finished", "završena"},
    {"edit_series", "Izmeni seriju"},
    {"skip_next", "Preskoči sledeće"},
    {"end_after", "Završi posle"},
    {"delete_series", "Obriši seriju"},
    {"confirm_delete_series",
     "Obrisati ovu seriju? Njena otvorena plaćanja od danas nadalje biće obrisana, a plaćena i ona koja kasne ostaju."},
    {"confirm_skip_next",
     "Preskočiti plaćanje sa dospećem {0}? Neće biti napravljeno, a serija se nastavlja posle njega."},
    {"select_series", "Izaberite seriju sa liste."},
    {"series_of", "Deo serije: {0}"},
    {"no_series", "Još nema ponavljajućih plaćanja. Dodajte ih kroz Novi unos, u odeljku Ponavljanje."},
    {"edit_series_title", "Izmena serije"},
    // CSV export
    {"export_csv", "Izvoz u CSV…"},
    {"csv_title_payments", "Izvoz liste plaćanja"},
    {"csv_title_projection", "Izvoz projekcije stanja"},
    {"csv_filter_plain", "CSV, polja razdvojena zarezom"},
    {"csv_filter_spreadsheet", "CSV za tabele (Excel, LibreOffice), polja razdvojena tačkom i zarezom"},
    {"csv_exported", "Podaci su izvezeni u"},
    {"csv_export_error", "Greška pri izvozu CSV datoteke"},
    {"csv_inflows", "Prilivi"},
    {"csv_outflows", "Odlivi"},
    {"csv_projected_balance", "Projektovano stanje"},
    // bank statements
    {"stmt_review_title", "Pregled izvoda"},
    {"stmt_col_settle", "Knjiži"},
    {"stmt_col_date", "Datum knjiženja"},
    {"stmt_col_text", "Druga strana / opis"},
    {"stmt_col_payment", "Predloženo plaćanje"},
    {"stmt_col_reason", "Razlog"},
    {"stmt_already_imported", "već uvezeno"},
    {"stmt_reason_none", "nema otvorenog plaćanja; štiklirajte da se doda kao izmireno"},
    {"stmt_reason_by_hand", "izabrano ručno"},
    {"stmt_reason_exact", "tačan iznos"},
    {"stmt_reason_partial", "delimično plaćanje"},
    {"stmt_reason_partial_open", "{0} od {1} sada, {2} ostaje otvoreno"},
    {"stmt_reason_more", "iznos veći od plaćanja"},
    {"stmt_days_late_one", "{0} dan kasnije"},
    {"stmt_days_late_other", "{0} dana kasnije"},
    {"stmt_days_early_one", "{0} dan ranije"},
    {"stmt_days_early_other", "{0} dana ranije"},
    {"stmt_on_due_date", "na dan dospeća"},
    {"stmt_reason_partner", "naziv partnera"},
    {"stmt_reason_invoice", "broj fakture"},
    {"stmt_payment_for_line", "Plaćanje za izabrani red"},
    {"stmt_no_payment", "— bez plaćanja —"},
    {"stmt_confirm", "Potvrdi uvoz"},
    {"stmt_summary", "Redova: {0} · predloženo: {1} · štiklirano: {2} · već uvezeno: {3}"},
    {"stmt_import_failed", "Izvod nije uvezen; ništa nije upisano."},
    {"stmt_done_title", "Izvod uvezen"},
    {"stmt_done", "Izmireno: {0} · delimično: {1} · dodato: {2} · preskočeno: {3}"},
    {"stmt_history", "Istorija uvoza"},
    {"stmt_col_imported", "Uvezeno"},
    {"stmt_col_file", "Datoteka"},
    {"stmt_col_lines", "Redova"},
    {"stmt_col_matched", "Izmireno"},
    {"stmt_col_created", "Dodato"},
    {"stmt_col_undone", "Poništeno"},
    {"stmt_undo", "Poništi uvoz"},
    {"stmt_close", "Zatvori"},
    {"stmt_undo_confirm", "Poništiti uvoz izvoda {0}? Svako plaćanje koje je izmirio vraća se u prethodno stanje, a "
                          "plaćanja koja je dodao se brišu."},
    {"stmt_undo_done", "Uvoz je poništen."},
    {"stmt_payment_deleted", "{0} (obrisano)"},
    {"stmt_undo_left", "Uvoz je poništen, ali ova plaćanja su u međuvremenu menjana i ostala su kakva jesu: {0}"},
    {"stmt_partial", "Delimično plaćanje…"},
    {"stmt_partial_title", "Delimično plaćanje"},
    {"stmt_partial_amount", "Plaćeni iznos"},
    {"stmt_partial_invalid_amount", "Unesite iznos veći od nule i manji od {0}."},
    {"stmt_partial_not_open", "Ovo plaćanje više nije otvoreno."},
    {"stmt_parts_link", "plaćeno {0} od {1}"},
    {"statement_import_button", "🏦 Izvod…"},
    {"statement_import_hint", "Uvezi izvod iz banke i upari njegove stavke sa planiranim plaćanjima"},
    {"kpi_also_in_currency", "još {0} u {1}, nije uračunato"},
    {"button_ok", "U redu"},
    {"button_yes", "Da"},
    {"button_no", "Ne"},
    {"button_open", "Otvori"},
    {"file_dialog_look_in", "Fascikla"},
    {"file_dialog_name", "Naziv datoteke"},
    {"file_dialog_type", "Vrsta datoteke"},
    // a write refused because someone else changed the row meanwhile
    {"changed_meanwhile", "Neko drugi je u međuvremenu izmenio ovu transakciju. Sada je prikazana onakva kakva je "
                          "trenutno; ništa nije promenjeno."},
    {"changed_meanwhile_fields", "Neko drugi je u međuvremenu izmenio ovu transakciju ({0}). Sada je prikazana "
                                 "onakva kakva je trenutno; ništa nije promenjeno."},
};

// Keys whose Serbian built-in text differs from some default at their call
// sites; the built-in text is what a Serbian user sees.
const std::map<std::string, std::string> kOwnSerbianText{
    {"backup", "Backup"},
    {"edit_partner", "Izmeni partnera"},
    {"invalid_amount", "Unesite validan iznos"},
    {"invalid_date", "Nevalidan format datuma"},
    {"negative_amount_detected", "Negativan iznos detektovan. Tip je automatski promenjen. Iznos: {0}"},
    {"partner", "Partner"},
    {"projection_30_days", "Projekcija narednih 30 dana"},
    {"start_balance", "Početno stanje"},
    {"theme", "Tema"},
    {"transaction", "Transakcija"},
};

// The Serbian and English texts agreed for the rows that carry meaning.
struct AgreedText {
    // The key read from both tables; for keys also in kOwnSerbianText the serbian column repeats
    // that list's text, so this table and SerbianTextsAreTheCallSiteDefaults cannot contradict
    // each other.
    const char* key;
    // Exact text required in the Serbian table, compared after UTF-8 decoding, so letters such as
    // č, š and đ must match exactly.
    const char* serbian;
    // Exact text required in the English table; placeholders such as {0} are compared as written,
    // not filled in.
    const char* english;
};
// Each row is checked against both tables independently, so a translation change to any listed key
// must be mirrored here.
const std::vector<AgreedText> kAgreedTexts{
    {"app_title", "Norvale Tillwise & Payments Tracker", "Norvale Tillwise & Payments Tracker"},
    {"dashboard", "Dashboard", "Dashboard"},
    {"payments", "Plaćanja", "Payments"},
    {"categories_partners", "Kategorije & Partneri", "Categories & Partners"},
    {"settings", "Podešavanja", "Settings"},
    {"planned", "Planirano", "Planned"},
    {"paid", "Plaćeno", "Paid"},
    {"received", "Naplaćeno", "Received"},
    {"not_paid", "Neplaćeno", "Unpaid"},
    {"not_received", "Nenaplaćeno", "Not Received"},
    {"overdue", "Kasni", "Overdue"},
    {"soon", "Uskoro", "Soon"},
    {"direction_in", "ULAZ", "IN"},
    {"direction_out", "IZLAZ", "OUT"},
    {"inflow", "ULAZ (novac dolazi)", "IN (money coming in)"},
    {"outflow", "IZLAZ (novac odlazi)", "OUT (money going out)"},
    {"incomes", "Ulazi", "Incomes"},
    {"outcomes", "Izlazi", "Outcomes"},
    {"income", "Prihod", "Income"},
    {"expense", "Rashod", "Expense"},
    {"both", "Oba", "Both"},
    {"customer", "Kupac", "Customer"},
    {"vendor", "Dobavljač", "Vendor"},
    {"other", "Ostalo", "Other"},
    {"all", "Svi", "All"},
    {"today", "Danas", "Today"},
    {"days_7", "7 dana", "7 Days"},
    {"days_30_filter", "30 dana", "30 Days"},
    {"this_month", "Ovaj mesec", "This Month"},
    {"days_30", "30 dana", "30 Days"},
    {"days_90", "90 dana", "90 Days"},
    {"custom", "Custom", "Custom"},
    {"days", "dana", "days"},
    {"net", "Neto", "Net"},
    {"net_this_month", "Neto ovog meseca", "Net This Month"},
    {"net_30_days", "Neto u narednih 30 dana", "Net in Next 30 Days"},
    {"net_90_days", "Neto u narednih 90 dana", "Net in Next 90 Days"},
    {"projection", "Projekcija", "Projection"},
    {"projection_this_month", "Projekcija ovog meseca", "Projection This Month"},
    {"projection_30_days", "Projekcija narednih 30 dana", "Projection for Next 30 Days"},
    {"projection_90_days", "Projekcija za 90 dana", "Projection for 90 Days"},
    {"edit_transaction", "Izmena transakcije", "Edit Transaction"},
    {"search", "Pretraži", "Search"},
    {"edit_partner", "Izmeni partnera", "Edit Partner"},
    {"partner", "Partner", "Partner"},
    {"transaction", "Transakcija", "Transaction"},
    {"start_balance", "Početno stanje", "Start Balance"},
    {"theme", "Tema", "Theme"},
    {"light", "Svetla", "Light"},
    {"dark", "Tamna", "Dark"},
    {"backup", "Backup", "Backup"},
    {"success", "Uspešno", "Success"},
    {"error", "Greška", "Error"},
    {"warning", "Upozorenje", "Warning"},
    {"confirm", "Potvrda", "Confirm"},
    {"info", "Info", "Info"},
    {"note_restart_required", "Napomena: {0} će biti primenjen nakon restarta aplikacije.",
     "Note: the {0} change takes effect after restarting the application."},
    {"negative_amount_detected", "Negativan iznos detektovan. Tip je automatski promenjen. Iznos: {0}",
     "Negative amount detected. Type automatically changed. Amount: {0}"},
    {"database_exported", "Baza je eksportovana u", "Database exported to"},
    {"database_imported", "Baza je uvezena. Rezervna kopija je sačuvana u", "Database imported. Backup saved to"},
    {"reset_balance_confirm", "Da li ste sigurni da želite da resetujete početno stanje?",
     "Are you sure you want to reset the start balance?"},
    {"import_warning", "Import će zameniti trenutnu bazu. Da li ste sigurni?",
     "Import will replace the current database. Are you sure?"},
    {"reset_all_data_confirm", "Da li ste sigurni da želite da obrišete sve podatke?",
     "Are you sure you want to delete all data?"},
    {"reset_all_data_confirm2", "Poslednja potvrda: obrisati sve podatke?", "Final confirmation: delete all data?"},
    {"confirm_delete_partner", "Da li ste sigurni da želite da obrišete ovog partnera?",
     "Are you sure you want to delete this partner?"},
    {"confirm_delete_category", "Da li ste sigurni da želite da obrišete ovu kategoriju?",
     "Are you sure you want to delete this category?"},
    {"confirm_delete_transaction", "Da li ste sigurni da želite da obrišete ovu transakciju?",
     "Are you sure you want to delete this transaction?"},
    {"mark_planned_confirm", "Označiti transakciju kao planiranu (neplaćenu)?",
     "Mark transaction as planned (unpaid)?"},
    {"enter_due_date", "Unesite datum dospeća.", "Enter due date."},
    {"invalid_date", "Nevalidan format datuma", "Invalid date format"},
    {"enter_amount", "Unesite iznos.", "Enter amount."},
    {"invalid_amount", "Unesite validan iznos", "Enter valid amount"},
    {"amount_not_zero", "Iznos mora biti različit od nule.", "Amount must be different from zero."},
    {"enter_description_or_partner", "Unesite opis ili izaberite partnera.", "Enter description or select partner."},
    {"enter_partner_name", "Unesite naziv partnera.", "Enter partner name."},
    {"enter_category_name", "Unesite naziv kategorije.", "Enter category name."},
    {"category_exists", "Kategorija sa tim nazivom već postoji.", "Category with that name already exists."},
    {"category_edit_not_supported", "Izmena kategorija nije podržana. Obrišite i kreirajte novu.",
     "Category editing is not supported. Delete and create a new one."},
    {"invalid_days", "Unesite validan broj dana (od 1 do 3650).", "Enter a valid number of days (1 to 3650)."},
    {"invalid_language", "Nevalidan jezik.", "Invalid language."},
    {"invalid_currency", "Nevalidna valuta.", "Invalid currency."},
    {"export_error", "Greška pri eksportu", "Export error"},
    {"import_error", "Greška pri importu", "Import error"},
    {"theme_apply_error", "Greška pri primeni teme", "Error applying theme"},
    {"error_updating_status", "Greška pri ažuriranju statusa", "Error updating status"},
    {"only_in_transactions", "Ova opcija je dostupna samo za ULAZ transakcije.",
     "This option is only available for IN transactions."},
    {"transaction_not_found", "Transakcija nije pronađena.", "Transaction not found."},
    {"database_locked", "Baza podataka je zaključana. Pokušajte ponovo za nekoliko sekundi.",
     "Database is locked. Please try again in a few seconds."},
};

// Every language code with a table, all in lower case; sr is the reference, though the pair test
// orders codes by string comparison, not by their place in this array.
const char* const kCodes[] = {"sr", "en", "de", "es", "zh"};

// The Serbian table is where every text starts; the others hold exactly its keys.
TEST(BuiltinTables, EveryLanguageHoldsExactlyTheSerbianKeys)
{
    // The Serbian key set is the yardstick; sr is also compared with itself in the loop below,
    // which passes trivially and keeps the loop uniform.
    const QStringList serbian_keys = builtin_translations("sr").keys();
    // Turned into a set so differences can be taken; the order of keys() does not matter.
    const QSet<QString> expected(serbian_keys.begin(), serbian_keys.end());
    for (const char* code : kCodes) {
        // Tags every failure in this iteration with the language code, since the failure messages
        // name only the key.
        SCOPED_TRACE(code);
        // Each table's keys are gathered into a set the same way as the Serbian ones.
        const QStringList keys = builtin_translations(QString::fromUtf8(code)).keys();
        const QSet<QString> actual(keys.begin(), keys.end());
        // Keys Serbian has and this table lacks, each reported as its own failure, so one run
        // lists every gap instead of stopping at the first.
        for (const QString& key : expected - actual) {
            ADD_FAILURE() << "missing key " << key.toStdString();
        }
        // The reverse difference: keys present in a translation that were never added to Serbian.
        for (const QString& key : actual - expected) {
            ADD_FAILURE() << "unexpected key " << key.toStdString();
        }
    }
    // A code with no table yields an empty table, not a fallback to another language.
    EXPECT_TRUE(builtin_translations("fr").isEmpty());
    // Codes are matched exactly, so upper-case SR is not treated as sr.
    EXPECT_TRUE(builtin_translations("SR").isEmpty());
}

// Checks that each stored text is a finished single-line fragment, leaving punctuation, paths and
// numbers to the caller, and that its {n} blanks are exactly those its key is listed for.
TEST(BuiltinTables, TextsAreWholeAndLeaveCompositionToCallers)
{
    for (const char* code : kCodes) {
        const TranslationTable& table = builtin_translations(QString::fromUtf8(code));
        // Walks every entry of every language, so a rule broken in any one translation fails here.
        for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
            // The trace names both language and key, for example "de chart_lowest", so a failure
            // points at one entry.
            SCOPED_TRACE(std::string(code) + " " + it.key().toStdString());
            const QString& text = it.value();
            // ASSERT rather than EXPECT: an empty text ends the whole test, because front() and
            // back() on the next line need at least one character.
            ASSERT_FALSE(text.isEmpty());
            // No leading or trailing whitespace; callers that join a text such as
            // database_exported with a path add the space themselves.
            EXPECT_FALSE(text.front().isSpace() || text.back().isSpace());
            // No text may end in a colon, ASCII or full-width; a colon inside the text, as in the
            // Chinese restart note, is allowed because only the end is checked.
            EXPECT_FALSE(text.endsWith(u':') || text.endsWith(u'\uFF1A'));
            // Each text is a single line; neither a line feed nor a carriage return may appear
            // anywhere.
            EXPECT_FALSE(text.contains(u'\n') || text.contains(u'\r'));
            // QChar::ReplacementCharacter is U+FFFD, which UTF-8 decoding puts in place of invalid
            // bytes, so no entry may contain it.
            EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
            // Keys whose text takes exactly one blank, {0}. Being static, this set and the map
            // below are built on the first pass only, not once per entry.
            static const QSet<QString> kTemplates{
                "note_restart_required", "negative_amount_detected", "days_count", "partner_in_use_one",
                "partner_in_use_other", "category_in_use_one", "category_in_use_other", "safety_copy_at",
                "setting_unreadable", "preparing_text", "chart_balance", "chart_first_below_zero", "chart_other_currencies",
                // recurring payments
                "rule_every_days", "rule_every_weeks", "rule_every_months", "rule_every_years", "rule_on_day",
                "rule_until", "rule_times", "remaining_count", "series_of", "confirm_skip_next",
                // bank statements
                "statement_column_role", "statement_ready", "statement_ready_partial", "statement_error_encoding",
                "statement_error_bad_date", "statement_error_bad_amount", "statement_error_xml",
                "statement_error_too_many_columns", "statement_error_field_too_long", "statement_error_nested_too_deep",
                "statement_error_file_too_large", "stmt_days_late_one",
                "stmt_days_late_other", "stmt_days_early_one", "stmt_days_early_other", "stmt_undo_confirm",
                "stmt_payment_deleted", "stmt_undo_left", "stmt_partial_invalid_amount",
                // a write refused because someone else changed the row meanwhile
                "changed_meanwhile_fields"};
            // Templates with more than one blank, and how many each fills.
            static const QMap<QString, int> kMultiTemplates{
                {"chart_lowest", 2}, {"due_between", 2}, {"shortfall_warning", 4}, {"statement_at_line", 2},
                {"stmt_summary", 4}, {"stmt_done", 4}, {"stmt_parts_link", 2}, {"kpi_also_in_currency", 2},
                {"stmt_reason_partial_open", 3}, {"statement_column_role_named", 2}};
            // Expected blank count: 1 for a key in kTemplates, the listed count for
            // kMultiTemplates, otherwise 0; kTemplates is consulted first, so a key in both would
            // count as 1. Examples: shortfall_warning gives 4, stmt_reason_partial_open 3, search
            // 0.
            const int blanks = kTemplates.contains(it.key()) ? 1 : kMultiTemplates.value(it.key(), 0);
            // Working copy from which each checked mark is removed, so that what remains can be
            // scanned for stray braces.
            QString rest = text;
            // Marks {0} to {3} are checked because the largest listed count is 4; a template
            // needing {4} would fail at the brace check after the loop.
            for (int blank = 0; blank < 4; ++blank) {
                // Builds the literal mark, e.g. "{2}" for blank 2.
                const QString mark = QStringLiteral("{%1}").arg(blank);
                // Each blank below the expected count must appear exactly once, and each later one
                // not at all. For stmt_reason_partial_open (3): {0}, {1}, {2} once each and {3}
                // zero times; a repeated {0} would fail too.
                EXPECT_EQ(rest.count(mark), blank < blanks ? 1 : 0) << mark.toStdString();
                // Removing the mark leaves only braces that are not a checked mark for the final
                // test.
                rest.remove(mark);
            }
            // Any brace left over, such as {4}, {x} or a lone {, means the text holds a blank no
            // caller is listed to fill.
            EXPECT_FALSE(rest.contains(u'{'));
        }
    }
}

// The English title holds the full product name; German and Spanish must copy it unchanged, while
// Chinese must keep its first word and space but differ from the English title.
TEST(BuiltinTables, TitleKeepsTheProductName)
{
    // Read with value() and no contains check; any other result, including an absent key, fails
    // the exact comparison on the next line.
    const QString english = builtin_translations("en").value("app_title");
    EXPECT_EQ(english, "Norvale Tillwise & Payments Tracker");
    // German must match the English title character for character.
    EXPECT_EQ(builtin_translations("de").value("app_title"), english);
    // Spanish likewise must match it exactly.
    EXPECT_EQ(builtin_translations("es").value("app_title"), english);
    const QString chinese = builtin_translations("zh").value("app_title");
    // The Chinese title must begin with the same first word and a space; on failure the message
    // prints what it holds.
    EXPECT_TRUE(chinese.startsWith("Norvale ")) << chinese.toStdString();
    // It must not simply be the English title.
    EXPECT_NE(chinese, english);
}

// Ties the Serbian table to the lookup sites: each key given a default must hold that default
// unless kOwnSerbianText lists it with a reason this test can verify.
TEST(BuiltinTables, SerbianTextsAreTheCallSiteDefaults)
{
    const TranslationTable& serbian = builtin_translations("sr");
    // Gathers the defaults per key into a set, so one text written at several sites counts once
    // and only really different defaults make a set larger than one. Example: partner collects
    // {Partner, PARTNER}, size 2; search collects one text.
    std::map<std::string, std::set<std::string>> defaults;
    for (const auto& [key, text] : kCallSiteDefaults) {
        defaults[key].insert(text);
    }
    // std::map visits keys in sorted order, so failures come out alphabetically.
    for (const auto& [key, texts] : defaults) {
        SCOPED_TRACE(key);
        // ASSERT, because a missing looked-up key makes the comparisons below meaningless; it ends
        // the whole test.
        ASSERT_TRUE(serbian.contains(QString::fromStdString(key)));
        const std::string builtin = serbian.value(QString::fromStdString(key)).toStdString();
        // Exception rule: a listed key must have two or more defaults, or a table text that no
        // call site uses. backup passes because its one default is "Backup / Restore" and the
        // table holds "Backup"; listing search would fail, as its only default equals the table
        // text.
        if (kOwnSerbianText.count(key)) {
            // Listed as an exception only where some call site really differs.
            EXPECT_TRUE(texts.size() > 1 || !texts.count(builtin));
        } else {
            // An unlisted key may have only one default; a second, different default such as
            // theme's two requires an entry in kOwnSerbianText.
            EXPECT_EQ(texts.size(), 1u);
            // The table text must then be that single default exactly.
            EXPECT_EQ(builtin, *texts.begin());
        }
    }
    // Each exception's text must equal the table text, so kOwnSerbianText also pins what a Serbian
    // user sees for those keys.
    for (const auto& [key, text] : kOwnSerbianText) {
        EXPECT_EQ(serbian.value(QString::fromStdString(key)).toStdString(), text) << key;
    }

    // The table holds the keys looked up somewhere, with a default, and the
    // held ones, and nothing else.
    QSet<QString> looked_up;
    // Every key with at least one call-site default counts as looked up.
    for (const auto& [key, texts] : defaults) {
        looked_up.insert(QString::fromStdString(key));
    }
    // Keys kept only for older translation files.
    QSet<QString> held;
    for (const char* key : kHeldKeys) {
        held.insert(QString::fromUtf8(key));
    }
    // The Serbian keys as a QSet, for the difference, union and intersection below.
    const QStringList keys = serbian.keys();
    const QSet<QString> actual(keys.begin(), keys.end());
    // Entries that neither a lookup site nor kHeldKeys accounts for.
    for (const QString& key : actual - looked_up - held) {
        ADD_FAILURE() << "looked up nowhere and not held: " << key.toStdString();
    }
    // Keys named by a lookup site or kHeldKeys but absent from the table; the ASSERT above already
    // ends the test on a missing looked-up key, so in practice this reports missing held keys.
    for (const QString& key : (looked_up + held) - actual) {
        ADD_FAILURE() << "missing: " << key.toStdString();
    }
    // A key has one role only: once a screen looks it up again, it must leave kHeldKeys.
    for (const QString& key : looked_up & held) {
        ADD_FAILURE() << "held but looked up: " << key.toStdString();
    }
}

// Pins the chosen Serbian and English texts exactly, catching wording changes that the key and
// shape checks cannot see.
TEST(BuiltinTables, AgreedSerbianAndEnglishTexts)
{
    const TranslationTable& serbian = builtin_translations("sr");
    const TranslationTable& english = builtin_translations("en");
    // The trace names the key because texts repeat across keys: days_30 and days_30_filter share
    // both their Serbian and English texts.
    for (const AgreedText& row : kAgreedTexts) {
        SCOPED_TRACE(row.key);
        // Both sides pass through QString::fromUtf8, so literals with diacritics compare as text
        // rather than as bytes.
        EXPECT_EQ(serbian.value(QString::fromUtf8(row.key)), QString::fromUtf8(row.serbian));
        // The English table is checked the same way, row by row, against the english column.
        EXPECT_EQ(english.value(QString::fromUtf8(row.key)), QString::fromUtf8(row.english));
    }
}

TEST(BuiltinTables, TranslationsAreNotCopiesOfOneAnother)
{
    // A table pasted from another language would pass every key check above.
    for (const char* a : kCodes) {
        // Each unordered pair of codes is visited once: the string comparison skips self-pairs and
        // the mirrored order, giving ten pairs for five codes, e.g. de/en but not en/de.
        for (const char* b : kCodes) {
            if (std::string(a) >= std::string(b)) {
                continue;
            }
            const TranslationTable& first = builtin_translations(QString::fromUtf8(a));
            const TranslationTable& second = builtin_translations(QString::fromUtf8(b));
            // Counts keys whose text is identical in both tables. The limit is strictly below a
            // quarter of the first table's size, in integer division: with 400 keys, at most 99
            // shared texts pass. The first test makes all key sets equal, so the choice of which
            // table sets the limit does not matter.
            int same = 0;
            for (auto it = first.constBegin(); it != first.constEnd(); ++it) {
                // Compares by key, so the same word stored under different keys in the two tables
                // does not count as shared.
                same += second.value(it.key()) == it.value() ? 1 : 0;
            }
            // Names, codes and a few international words may agree; a quarter may not.
            EXPECT_LT(same, first.size() / 4) << a << " and " << b << " share " << same << " texts";
        }
    }
}

// Goes through Localization instead of the raw table: a Serbian Localization asked with only a key
// must return the table text, even where a call site writes another default.
TEST(BuiltinTables, SerbianCatalogueOutranksTheCallSiteDefault)
{
    // A Localization built from the language code alone.
    const Localization serbian("sr");
    EXPECT_EQ(serbian.t("search"), "Pretraži");
    EXPECT_EQ(serbian.t("edit_transaction"), "Izmena transakcije");
    // projection_30_days has two call-site defaults; the table's "narednih" form is the one
    // required.
    EXPECT_EQ(serbian.t("projection_30_days"), "Projekcija narednih 30 dana");
    // A call site also writes the upper-case PARTNER; t must return the table's mixed-case text.
    EXPECT_EQ(serbian.t("partner"), "Partner");
    EXPECT_EQ(serbian.t("all"), "Svi");
}

// For each language the restart note keeps exactly one {0}, and language_in_note supplies the word
// for it in the same language.
TEST(BuiltinTables, RestartNoteIsATemplateForTheLanguageWord)
{
    // The settings screen puts the word for "language" where {0} stands.
    struct Case {
        // Language code passed to Localization.
        const char* code;
        // Expected note text, with {0} left unfilled.
        const char* note;
        // Expected word for the settings screen to place at {0}.
        const char* language;
    };
    // The Serbian and English rows repeat kCallSiteDefaults and kAgreedTexts; the Chinese note
    // holds a full-width colon mid-text, which TextsAreWholeAndLeaveCompositionToCallers permits
    // because only the end is checked.
    const Case cases[] = {
        {"sr", "Napomena: {0} će biti primenjen nakon restarta aplikacije.", "jezik"},
        {"en", "Note: the {0} change takes effect after restarting the application.", "language"},
        {"de", "Hinweis: Die {0} wird nach einem Neustart der Anwendung übernommen.", "Sprache"},
        {"es", "Nota: el {0} se aplicará después de reiniciar la aplicación.", "idioma"},
        {"zh", "注意：{0}设置将在重启应用后生效。", "语言"},
    };
    // Every case is checked in full; the language code in each message tells which one failed.
    for (const Case& c : cases) {
        // A separate Localization is built for each code.
        const Localization loc(QString::fromUtf8(c.code));
        // Compared as std::string so the message can carry the code; the raw template is checked,
        // with {0} still in it.
        EXPECT_EQ(loc.t("note_restart_required").toStdString(), c.note) << c.code;
        // The word must come from the same language as the note; every case expects a different
        // word.
        EXPECT_EQ(loc.t("language_in_note").toStdString(), c.language) << c.code;
    }
}

} // namespace
} // namespace tillwise
