// "Assign proxies…": host:port lines, typed, pasted or loaded from a text
// file, given to the selected devices in order.
#pragma once

#include <QDialog>

class QPlainTextEdit;

class ProxyListDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProxyListDialog(int device_count, QWidget* parent = nullptr);
    // The non-empty lines, trimmed.
    QStringList proxies() const;

private:
    void load_file();

    QPlainTextEdit* lines_;
};
