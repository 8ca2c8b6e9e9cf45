// "Assign places…": a line for each selected device, in order, typed,
// pasted or loaded from a text file: LAT,LON[,ALT] [ZONE] [SPEED/LATENCY].
// An empty line clears that device's place. Every bad line is marked and
// told under the text as it is typed; OK waits until every line is good and
// there is one for every device.
#pragma once

#include "place.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class PlaceListDialog : public QDialog {
    Q_OBJECT
public:
    explicit PlaceListDialog(int device_count, QWidget* parent = nullptr);
    // A place for each device, in order; only once problems() is empty.
    QList<veltrane::Place> places() const;
    // What keeps OK off: a count that differs from the devices', and
    // "Line 3: …" for each bad line.
    QStringList problems() const;
    // Only a list OK would take.
    void accept() override;

private:
    // The lines, less the empty ones after the last device's.
    QStringList lines() const;
    void load_file();
    void check();

    int device_count_;
    QPlainTextEdit* lines_;
    QLabel* problems_label_;
    QPushButton* ok_;
};
