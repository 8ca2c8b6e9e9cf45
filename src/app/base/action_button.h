// A button that shows an action: its text, whether it is on, checked or
// not, and its tooltip. Styled and sized as the window's push buttons are.
#pragma once

#include <QToolButton>

class ActionButton : public QToolButton {
    Q_OBJECT
public:
    // The object name is the button's own; a primary button stands out.
    ActionButton(QAction* action, const QString& object_name, bool primary = false, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void actionEvent(QActionEvent* event) override;

private:
    void drop_text_tooltip();
};
