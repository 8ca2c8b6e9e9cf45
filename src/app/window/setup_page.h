// The one-time setup card: the terms, the install button and its progress.
#pragma once

#include "install_android.h"

#include <QWidget>

class JobRunner;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

class SetupPage : public QWidget {
    Q_OBJECT
public:
    explicit SetupPage(JobRunner& jobs, QWidget* parent = nullptr);

    void show_progress(const veltrane::SetupProgress& progress);
    // Hides the progress rows and lets the terms box decide the button again.
    void reset();

signals:
    void installed(const veltrane::InstalledSdk& installed);

private:
    void install();

    JobRunner& jobs_;
    QCheckBox* license_box_;
    QPushButton* setup_button_;
    QProgressBar* progress_bar_;
    QLabel* item_;
    QLabel* detail_;
};
