#include "dialogs/dialog_text_edit.h"

#include <QKeyEvent>

namespace tillwise {

namespace {

// Height of `lines` lines of text plus the frame and document margins around them.
int height_for_lines(const QPlainTextEdit* edit, int lines)
{
    const int margins = static_cast<int>(2 * edit->document()->documentMargin());
    return edit->fontMetrics().lineSpacing() * lines + margins + 2 * edit->frameWidth();
}

} // namespace

DialogTextEdit::DialogTextEdit(int lines, int columns, QWidget* parent)
    : QPlainTextEdit(parent), lines_(lines), columns_(columns)
{
    // Fills the width of the form; the height stays at its lines.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height_for_lines(this, lines_));
    // Tab moves on to the next field, as in the one-line entries around it.
    setTabChangesFocus(true);
}

QSize DialogTextEdit::sizeHint() const
{
    const int width = fontMetrics().horizontalAdvance(QString(columns_, u'0')) +
                      static_cast<int>(2 * document()->documentMargin()) + 2 * frameWidth();
    return {width, height_for_lines(this, lines_)};
}

void DialogTextEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // The style sheet may set another font when the field is polished.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        setFixedHeight(height_for_lines(this, lines_));
    }
}

void DialogTextEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QPlainTextEdit::keyPressEvent(event);
    if (enter) {
        event->accept();
        emit enter_pressed();
    }
}

} // namespace tillwise
