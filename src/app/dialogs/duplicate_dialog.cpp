#include "dialogs/duplicate_dialog.h"

#include "validators.h"
#include "veltrane_error.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DuplicateDialog::DuplicateDialog(const QString& source, const QStringList& existing, QWidget* parent)
    : QDialog(parent), existing_(existing) {
    setObjectName(QStringLiteral("duplicate_dialog"));
    setWindowTitle(tr("Duplicate %1").arg(source));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("Name of the copy"));
    layout->addWidget(label);
    name_field_ = new QLineEdit(source + QStringLiteral("_copy"));
    name_field_->setObjectName(QStringLiteral("copy_name_field"));
    name_field_->setAccessibleName(tr("Name of the copy"));
    label->setBuddy(name_field_);
    layout->addWidget(name_field_);
    problem_label_ = new QLabel;
    problem_label_->setObjectName(QStringLiteral("copy_name_problem"));
    problem_label_->setAccessibleName(tr("Problem of the name"));
    problem_label_->setProperty("problem", true);
    problem_label_->setWordWrap(true);
    layout->addWidget(problem_label_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(name_field_, &QLineEdit::textChanged, this, &DuplicateDialog::check);
    check();
    setMinimumWidth(420);
}

QString DuplicateDialog::name() const { return name_field_->text().trimmed(); }

QString DuplicateDialog::problem() const {
    try {
        veltrane::validate_name(name());
    } catch (const veltrane::VeltraneError& error) {
        return error.message();
    }
    if (existing_.contains(name())) return tr("AVD already exists: %1").arg(name());
    return {};
}

void DuplicateDialog::accept() {
    if (problem().isEmpty()) QDialog::accept();
}

void DuplicateDialog::check() {
    const QString problem = this->problem();
    problem_label_->setText(problem);
    problem_label_->setVisible(!problem.isEmpty());
    ok_->setEnabled(problem.isEmpty());
}
