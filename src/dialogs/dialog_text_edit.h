#pragma once

#include <QPlainTextEdit>

namespace tillwise {

// A multi-line field of a data-entry dialog. Enter types its line break and
// then asks the dialog to save, so a form can be saved from any field; the
// key is consumed here, so the dialog never sees it a second time.
class DialogTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    DialogTextEdit(int lines, int columns, QWidget* parent = nullptr);

    QSize sizeHint() const override;

signals:
    void enter_pressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int lines_;
    int columns_;
};

} // namespace tillwise
