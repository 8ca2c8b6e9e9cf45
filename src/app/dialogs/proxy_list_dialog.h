// "Assign proxies…": host:port lines, typed, pasted or loaded from a text
// file, given to the selected devices in order. Every bad line is marked and
// told under the text as it is typed; OK waits until there is a good line
// for every device.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class ProxyListDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProxyListDialog(int device_count, QWidget* parent = nullptr);
    // The non-empty lines, trimmed.
    QStringList proxies() const;
    // What keeps OK off: "Line 3: …" for each bad line, and a count short of the devices.
    QStringList problems() const;
    // Only a list OK would take.
    void accept() override;

private:
    void load_file();
    void check();

    int device_count_;
    QPlainTextEdit* lines_;
    QLabel* problems_label_;
    QPushButton* ok_;
};
