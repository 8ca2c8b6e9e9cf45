#include "dialogs/proxy_list_dialog.h"

#include "bounded_file.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Each line that is no proxy, by its number from 0, with the reason.
QMap<int, QString> bad_lines(const QString& text) {
    QMap<int, QString> bad;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int line = 0; line < int(lines.size()); ++line) {
        try {
            veltrane::validate_proxy(lines[line]);
        } catch (const veltrane::VeltraneError& error) {
            bad.insert(line, error.message());
        }
    }
    return bad;
}

}  // namespace

ProxyListDialog::ProxyListDialog(int device_count, QWidget* parent) : QDialog(parent), device_count_(device_count) {
    setObjectName(QStringLiteral("proxy_list_dialog"));
    setWindowTitle(tr("Assign proxies"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("One host:port a line, for the %1 selected devices in order.").arg(device_count));
    layout->addWidget(label);
    lines_ = new QPlainTextEdit;
    lines_->setObjectName(QStringLiteral("proxy_lines"));
    label->setBuddy(lines_);
    lines_->setAccessibleName(tr("Proxies, one a line"));
    lines_->setPlaceholderText(QStringLiteral("10.8.0.1:3128\n10.8.0.2:3128"));
    layout->addWidget(lines_);
    problems_label_ = new QLabel;
    problems_label_->setObjectName(QStringLiteral("proxy_problems"));
    problems_label_->setAccessibleName(tr("Problems of the list"));
    problems_label_->setProperty("problem", true);
    problems_label_->setWordWrap(true);
    problems_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(problems_label_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    auto* load = buttons->addButton(tr("Load from file…"), QDialogButtonBox::ActionRole);
    load->setObjectName(QStringLiteral("load_proxies_button"));
    connect(load, &QPushButton::clicked, this, &ProxyListDialog::load_file);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(lines_, &QPlainTextEdit::textChanged, this, &ProxyListDialog::check);
    check();
    resize(420, 360);
}

QStringList ProxyListDialog::proxies() const {
    QStringList proxies;
    for (const QString& line : lines_->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) proxies << line.trimmed();
    return proxies;
}

QStringList ProxyListDialog::problems() const {
    QStringList problems;
    const QMap<int, QString> bad = bad_lines(lines_->toPlainText());
    for (auto it = bad.cbegin(); it != bad.cend(); ++it) problems << tr("Line %1: %2").arg(it.key() + 1).arg(it.value());
    if (const qsizetype count = proxies().size(); count < device_count_)
        problems.prepend(tr("The list has %1 proxies for %2 selected devices.").arg(count).arg(device_count_));
    return problems;
}

void ProxyListDialog::accept() {
    if (problems().isEmpty()) QDialog::accept();
}

// The bad lines are underlined where they are typed, and their reasons listed.
void ProxyListDialog::check() {
    const QStringList problems = this->problems();
    problems_label_->setText(problems.join(QLatin1Char('\n')));
    ok_->setEnabled(problems.isEmpty());
    QList<QTextEdit::ExtraSelection> marks;
    for (const int line : bad_lines(lines_->toPlainText()).keys()) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(lines_->document()->findBlockByNumber(line));
        mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        mark.format.setUnderlineColor(QColor(0xff, 0x8a, 0x80));
        marks << mark;
    }
    lines_->setExtraSelections(marks);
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
