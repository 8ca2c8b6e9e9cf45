// Help → About: the version and the build, the licences of Veltrane and of
// what it uses, the folders it keeps its files in (each selectable), and the
// user's guide.
#pragma once

#include <QDialog>

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    struct Folders {
        QString settings, logs, sdk;
    };
    explicit AboutDialog(const Folders& folders, QWidget* parent = nullptr);

    // The README shipped beside the program (the Windows folder, or
    // share/doc/veltrane beside bin), else the project's page.
    static QUrl guide();
};
