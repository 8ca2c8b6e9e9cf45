#include "dialogs/place_list_dialog.h"

#include "bounded_file.h"
#include "veltrane_error.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Each line that is no place, by its number from 0, with the reason.
QMap<int, QString> bad_lines(const QStringList& lines) {
    QMap<int, QString> bad;
    for (int line = 0; line < int(lines.size()); ++line) {
        try {
            veltrane::parse_place_line(lines[line]);
        } catch (const veltrane::VeltraneError& error) {
            bad.insert(line, error.message());
        }
    }
    return bad;
}

}  // namespace

PlaceListDialog::PlaceListDialog(int device_count, QWidget* parent) : QDialog(parent), device_count_(device_count) {
    setObjectName(QStringLiteral("place_list_dialog"));
    setWindowTitle(tr("Assign places"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("One line for each of the %1 selected devices in order: LAT,LON[,ALT] [ZONE] "
                                "[SPEED/LATENCY]. An empty line clears that device's place.")
                                 .arg(device_count));
    label->setWordWrap(true);
    layout->addWidget(label);
    lines_ = new QPlainTextEdit;
    lines_->setObjectName(QStringLiteral("place_lines"));
    label->setBuddy(lines_);
    lines_->setAccessibleName(tr("Places, one a line"));
    lines_->setPlaceholderText(QStringLiteral("48.137,11.575 Europe/Berlin edge\n40.713,-74.006,10 America/New_York lte"));
    layout->addWidget(lines_);
    problems_label_ = new QLabel;
    problems_label_->setObjectName(QStringLiteral("place_problems"));
    problems_label_->setAccessibleName(tr("Problems of the list"));
    problems_label_->setProperty("problem", true);
    problems_label_->setWordWrap(true);
    problems_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(problems_label_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    auto* load = buttons->addButton(tr("Load from file…"), QDialogButtonBox::ActionRole);
    load->setObjectName(QStringLiteral("load_places_button"));
    connect(load, &QPushButton::clicked, this, &PlaceListDialog::load_file);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(lines_, &QPlainTextEdit::textChanged, this, &PlaceListDialog::check);
    check();
    resize(520, 360);
}

// A file's last newline, or a few blank lines after the list, adds no device.
QStringList PlaceListDialog::lines() const {
    QStringList lines = lines_->toPlainText().split(QLatin1Char('\n'));
    while (lines.size() > device_count_ && lines.last().trimmed().isEmpty()) lines.removeLast();
    return lines;
}

QList<veltrane::Place> PlaceListDialog::places() const {
    QList<veltrane::Place> places;
    for (const QString& line : lines()) places << veltrane::parse_place_line(line);
    return places;
}

QStringList PlaceListDialog::problems() const {
    const QStringList lines = this->lines();
    QStringList problems;
    if (lines.size() != device_count_)
        problems << tr("The list has %1 lines for %2 selected devices.").arg(lines.size()).arg(device_count_);
    const QMap<int, QString> bad = bad_lines(lines);
    for (auto it = bad.cbegin(); it != bad.cend(); ++it) problems << tr("Line %1: %2").arg(it.key() + 1).arg(it.value());
    return problems;
}

void PlaceListDialog::accept() {
    if (problems().isEmpty()) QDialog::accept();
}

// The bad lines are underlined where they are typed, and their reasons listed.
void PlaceListDialog::check() {
    const QStringList problems = this->problems();
    problems_label_->setText(problems.join(QLatin1Char('\n')));
    ok_->setEnabled(problems.isEmpty());
    QList<QTextEdit::ExtraSelection> marks;
    for (const int line : bad_lines(lines()).keys()) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(lines_->document()->findBlockByNumber(line));
        mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        mark.format.setUnderlineColor(QColor(0xff, 0x8a, 0x80));
        marks << mark;
    }
    lines_->setExtraSelections(marks);
}

void PlaceListDialog::load_file() {
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Load places"), QString(), tr("Text files (*.txt);;All files (*)"));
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
