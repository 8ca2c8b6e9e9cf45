// "Duplicate…": the name of a stopped device's copy. What is wrong with the
// name is told under the field as it is typed; OK waits for a good one.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class DuplicateDialog : public QDialog {
    Q_OBJECT
public:
    // `existing`: the AVDs a copy may not be named after.
    DuplicateDialog(const QString& source, const QStringList& existing, QWidget* parent = nullptr);
    // The name typed, trimmed.
    QString name() const;
    // Why the name cannot be the copy's, or empty.
    QString problem() const;
    // Only a name OK would take.
    void accept() override;

private:
    void check();

    QStringList existing_;
    QLineEdit* name_field_;
    QLabel* problem_label_;
    QPushButton* ok_;
};
