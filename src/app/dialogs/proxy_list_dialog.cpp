#include "dialogs/proxy_list_dialog.h"

#include "bounded_file.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ProxyListDialog::ProxyListDialog(int device_count, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("proxy_list_dialog"));
    setWindowTitle(tr("Assign proxies"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("One host:port a line, for the %1 selected devices in order.").arg(device_count));
    layout->addWidget(label);
    lines_ = new QPlainTextEdit;
    lines_->setObjectName(QStringLiteral("proxy_lines"));
    label->setBuddy(lines_);
    lines_->setPlaceholderText(QStringLiteral("10.8.0.1:3128\n10.8.0.2:3128"));
    layout->addWidget(lines_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* load = buttons->addButton(tr("Load from file…"), QDialogButtonBox::ActionRole);
    load->setObjectName(QStringLiteral("load_proxies_button"));
    connect(load, &QPushButton::clicked, this, &ProxyListDialog::load_file);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 360);
}

QStringList ProxyListDialog::proxies() const {
    QStringList proxies;
    for (const QString& line : lines_->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) proxies << line.trimmed();
    return proxies;
}

void ProxyListDialog::load_file() {
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Load proxies"), QString(), tr("Text files (*.txt);;All files (*)"));
    if (path.isEmpty()) return;
    // A list for 64 devices is a few KiB; a FIFO or a device is never waited on.
    veltrane::BoundedFile file(path);
    const auto contents = file.read_all(veltrane::kLargestDocument);
    if (!contents) {
        QMessageBox::warning(this, tr("Veltrane"),
                             tr("Could not read %1: %2.").arg(QDir::toNativeSeparators(path), file.reason()));
        return;
    }
    lines_->setPlainText(QString::fromUtf8(*contents));
}
