#include "dialogs/dialog_frame.h"

#include "app/screen.h"
#include "app/services.h"
#include "i18n/localization.h"
#include "store/errors.h"
#include "theme/theme.h"
#include "theme/widget_sheets.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QTimer>
#include <QPointer>
#include <QVBoxLayout>

namespace tillwise {

namespace {

constexpr int kBodyPadding = 15;
// Two neighbours each keep 5 pixels of their own around them.
constexpr int kFieldSpacing = 10;
constexpr int kButtonChars = 15;
// Padding and border the theme gives an entry on both sides of its text.
constexpr int kEntryChrome = 24;
const char* const kChoiceCode = "choiceCode";

// The form scrolls by its scroll bar only: the wheel would otherwise scroll it
// from wherever the pointer rests, including over a drop-down list.
class WheelBlocker final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The BG colour of the theme applied, or nothing when there is no readable
// theme.
std::optional<QString> theme_background(const Services& services)
{
    try {
        if (!services.theme_colors()) {
            return std::nullopt;
        }
        const QString colour = services.theme_colors()->at(QStringLiteral("BG"));
        if (!QColor::isValidColorName(colour)) {
            return std::nullopt;
        }
        return colour;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

DialogFrame::DialogFrame(QWidget* parent, Services& services, Database& db, Localization* localization)
    : QDialog(parent), services_(services), db_(db)
{
    if (localization == nullptr) {
        localization = services.localization();
    }
    if (localization == nullptr) {
        own_localization_ = std::make_unique<Localization>(QStringLiteral("sr"));
        localization = own_localization_.get();
    }
    localization_ = localization;

    setObjectName(QStringLiteral("dialogWindow"));
    window_layout_ = new QVBoxLayout(this);
    window_layout_->setContentsMargins(0, 0, 0, 0);
    window_layout_->setSpacing(0);
}

DialogFrame::~DialogFrame() = default;

QString DialogFrame::t(const QString& key) const
{
    return localization_->t(key);
}

Interactor& DialogFrame::interactor() const
{
    return services_.interactor();
}

void DialogFrame::setup_window(const QString& title, int width, int height, int min_width, int min_height)
{
    setWindowTitle(title);
    resize(width, height);
    setMinimumSize(min_width, min_height);
    // A dialog with a parent is already transient for it; application-modal
    // keeps every other window of the program from taking input meanwhile.
    setWindowModality(Qt::ApplicationModal);
}

QVBoxLayout* DialogFrame::create_scrollable_body()
{
    canvas_ = new QScrollArea(this);
    canvas_->setObjectName(QStringLiteral("dialogCanvas"));
    canvas_->viewport()->setObjectName(QStringLiteral("dialogCanvasViewport"));
    canvas_->setFrameShape(QFrame::NoFrame);
    canvas_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The form takes the canvas's width (fields that fill follow the window)
    // and grows taller than it only when its fields need the room.
    canvas_->setWidgetResizable(true);

    form_ = new QWidget;
    form_->setObjectName(QStringLiteral("dialogForm"));
    fields_ = new QVBoxLayout(form_);
    fields_->setContentsMargins(kBodyPadding, kBodyPadding, kBodyPadding, kBodyPadding);
    fields_->setSpacing(kFieldSpacing);
    canvas_->setWidget(form_);

    auto* blocker = new WheelBlocker(canvas_);
    canvas_->viewport()->installEventFilter(blocker);
    canvas_->verticalScrollBar()->installEventFilter(blocker);

    window_layout_->addWidget(canvas_, 1);
    apply_theme_to_canvas(canvas_);
    return fields_;
}

void DialogFrame::bring_into_view(QWidget* widget)
{
    if (canvas_ == nullptr) {
        return;
    }
    // After the events that lay out a part just shown.
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(widget)] {
        if (target == nullptr) {
            return;
        }
        const int title_bar = frameGeometry().height() - geometry().height();
        const int wanted = height() - canvas_->viewport()->height() + form_->sizeHint().height();
        if (const QScreen* shown_on = screen(); shown_on != nullptr && wanted > height()) {
            const QRect room = shown_on->availableGeometry();
            const int grown = std::min(wanted, room.height() - title_bar);
            if (grown > height()) {
                resize(width(), grown);
                // Kept whole on the screen: moved up by what it grew past its bottom.
                const int past = frameGeometry().top() + grown + title_bar - (room.bottom() + 1);
                if (past > 0) {
                    move(x(), std::max(room.top(), y() - past));
                }
            }
        }
        window_layout_->activate();
        canvas_->ensureWidgetVisible(target, 0, 0);
    });
}

QVBoxLayout* DialogFrame::create_plain_body()
{
    form_ = new QWidget(this);
    form_->setObjectName(QStringLiteral("dialogForm"));
    fields_ = new QVBoxLayout(form_);
    fields_->setContentsMargins(kBodyPadding, kBodyPadding, kBodyPadding, kBodyPadding);
    fields_->setSpacing(kFieldSpacing);
    window_layout_->addWidget(form_, 1);
    return fields_;
}

void DialogFrame::create_button_row()
{
    if (fields_ != nullptr) {
        fields_->addStretch(1);
    }
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("dialogButtonRow"));
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(kBodyPadding + 5, 10, kBodyPadding + 5, 10);
    buttons->setSpacing(10);
    buttons->addStretch(1);

    cancel_button_ = new QPushButton(t(QStringLiteral("cancel")), row);
    cancel_button_->setObjectName(QStringLiteral("cancel"));
    save_button_ = new QPushButton(t(QStringLiteral("save")), row);
    save_button_->setObjectName(QStringLiteral("save"));
    for (QPushButton* button : {cancel_button_, save_button_}) {
        // Enter belongs to the dialog as a whole (it always saves), so no
        // button may claim it as the default.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setMinimumWidth(text_width(button, kButtonChars));
    }
    // Save rightmost, Cancel to its left.
    buttons->addWidget(cancel_button_);
    buttons->addWidget(save_button_);
    connect(save_button_, &QPushButton::clicked, this, &DialogFrame::save);
    connect(cancel_button_, &QPushButton::clicked, this, &DialogFrame::cancel);

    window_layout_->addWidget(row, 0);
}

void DialogFrame::set_tab_order(const std::vector<QWidget*>& fields)
{
    // Fields built parentless and placed later join the focus chain in the
    // order they were placed, which is not always the order they are seen.
    std::vector<QWidget*> chain = fields;
    chain.push_back(cancel_button_);
    chain.push_back(save_button_);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
    // The scroll area would otherwise be a stop of its own after Save; it
    // brings a focused field into view by itself.
    if (canvas_ != nullptr) {
        canvas_->setFocusPolicy(Qt::NoFocus);
    }
}

QLabel* DialogFrame::add_caption(QVBoxLayout* fields, const QString& text, bool required, QWidget* buddy)
{
    auto* caption = new QLabel(text + (required ? QStringLiteral(" *:") : QStringLiteral(":")));
    fields->addWidget(caption, 0, Qt::AlignLeft);
    if (buddy != nullptr) {
        caption->setBuddy(buddy);
        buddy->setAccessibleName(text);
    }
    return caption;
}

void DialogFrame::show_error(const QString& text)
{
    interactor().show_error(this, t(QStringLiteral("error")), text);
}

QString DialogFrame::failure_text(const std::exception& failure) const
{
    if (std::optional<QString> known = known_failure_text(failure, localization())) {
        return *known;
    }
    if (const auto* database_error = dynamic_cast<const DatabaseError*>(&failure)) {
        // The record the form edits was deleted meanwhile (in another window
        // or program); the form keeps what the user typed.
        if (dynamic_cast<const NotFoundError*>(database_error) != nullptr) {
            return t(QStringLiteral("transaction_not_found"));
        }
    }
    return t(QStringLiteral("error")) + QStringLiteral(":\n") + QString::fromUtf8(failure.what());
}

QButtonGroup* DialogFrame::add_choice_row(QVBoxLayout* fields, const std::vector<std::pair<QString, QString>>& options)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(5, 0, 5, 0);
    layout->setSpacing(10);
    auto* group = new QButtonGroup(row);
    for (const auto& [label, code] : options) {
        auto* button = new QRadioButton(label, row);
        button->setProperty(kChoiceCode, code);
        button->setObjectName(QStringLiteral("choice_") + code);
        group->addButton(button);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    fields->addWidget(row);
    return group;
}

QString DialogFrame::choice_of(const QButtonGroup* group)
{
    const QAbstractButton* checked = group->checkedButton();
    return checked == nullptr ? QString() : checked->property(kChoiceCode).toString();
}

void DialogFrame::select_choice(QButtonGroup* group, const QString& code)
{
    for (QAbstractButton* button : group->buttons()) {
        if (button->property(kChoiceCode).toString() == code) {
            button->setChecked(true);
            return;
        }
    }
    // An exclusive group cannot be emptied by unchecking its checked button.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) {
        button->setChecked(false);
    }
    group->setExclusive(true);
}

void DialogFrame::set_entry_width(QLineEdit* entry, int chars)
{
    entry->setFixedWidth(text_width(entry, chars) + kEntryChrome);
}

int DialogFrame::text_width(const QWidget* widget, int chars)
{
    return widget->fontMetrics().horizontalAdvance(QString(chars, u'0'));
}

void DialogFrame::save()
{
    if (saving_) {
        return;
    }
    saving_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{saving_};
    try {
        save_form();
    } catch (const std::exception& failure) {
        // The store wrote nothing; the form keeps what the user typed so the
        // Save can simply be tried again.
        show_error(failure_text(failure));
    }
}

void DialogFrame::cancel()
{
    reject();
}

void DialogFrame::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Keys the focused field did not use arrive here; this is the one
        // place where Enter saves, so one press saves once.
        event->accept();
        save();
        return;
    case Qt::Key_Escape:
        event->accept();
        cancel();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void DialogFrame::apply_theme_to_dialog()
{
    dialog_background_ = theme_background(services_).value_or(role_colour(ColourRole::dialog_background));
    update_style_sheet();
}

void DialogFrame::apply_theme_to_canvas(QScrollArea* canvas)
{
    if (canvas == nullptr) {
        return;
    }
    canvas_background_ = theme_background(services_).value_or(role_colour(ColourRole::dialog_background));
    canvas->setFrameShape(QFrame::NoFrame);
    update_style_sheet();
}

void DialogFrame::apply_theme_to_text(QAbstractScrollArea* text)
{
    try {
        if (text == nullptr) {
            return;
        }
        if (const TextThemeHook& hook = services_.text_theme_hook()) {
            hook(text);
        } else if (services_.theme_colors()) {
            apply_text_theme(text, *services_.theme_colors());
        }
    } catch (...) {
        // An uncoloured field is still a working field.
    }
}

void DialogFrame::update_style_sheet()
{
    // The dialog's own sheet wins over the main window's for these widgets;
    // object names keep message boxes opened over the dialog out of it.
    setStyleSheet(dialog_sheet(dialog_background_, canvas_background_));
}

} // namespace tillwise
