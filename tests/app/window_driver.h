// The real main window, reached the way a user sees it: widgets by their
// object names, the table through its model.
#pragma once

#include "base/job_runner.h"
#include "base/status_line.h"
#include "window/main_window.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

class WindowDriver {
public:
    explicit WindowDriver(bool smoke_test = true) : window(smoke_test) {
        QObject::connect(find<StatusLine>("status_line"), &StatusLine::shown, [this](const QString& text) { said << text; });
    }

    template <typename Widget = QWidget>
    Widget* find(const char* name) {
        auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
        if (!widget) qFatal("no widget named %s", name);
        return widget;
    }
    QAbstractButton* button(const char* name) { return find<QAbstractButton>(name); }
    QLineEdit* field(const char* name) { return find<QLineEdit>(name); }
    // Runs the command of that action, as its menu item does.
    void trigger(const char* action) { find<QAction>(action)->trigger(); }
    QString status() { return find<QLabel>("status")->text(); }
    // Whether the status line has shown a text that starts so since the window opened.
    bool has_said(const QString& start) const {
        return std::any_of(said.begin(), said.end(), [&](const QString& text) { return text.startsWith(start); });
    }
    bool busy() { return window.jobs().busy(); }
    bool wait_until_idle(int timeout_ms = 10000) {
        return QTest::qWaitFor([&] { return !busy(); }, timeout_ms);
    }

    QTableView* table() { return find<QTableView>("device_table"); }
    int rows() { return table()->model()->rowCount(); }
    QString cell(int row, int column) { return table()->model()->index(row, column).data().toString(); }
    QStringList column(int column) {
        QStringList texts;
        for (int row = 0; row < rows(); ++row) texts << cell(row, column);
        return texts;
    }
    int row_of(const QString& name) {
        for (int row = 0; row < rows(); ++row)
            if (cell(row, 0) == name) return row;
        return -1;
    }
    // As a plain click on the row: it alone is selected. (selectRow() would
    // add to the selection, or toggle the row, while Qt holds a modifier
    // pressed, as it does after a QTest::keyClick() with one.)
    void select(const QString& name) {
        const int row = row_of(name);
        if (row < 0) qFatal("no row %s", qPrintable(name));
        table()->selectionModel()->setCurrentIndex(table()->model()->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QString selected() {
        const QModelIndexList rows = table()->selectionModel()->selectedRows();
        return rows.isEmpty() ? QString() : rows.first().data().toString();
    }
    // Loads the SDK the settings name and waits for the table.
    bool load() {
        button("load_sdk_button")->click();
        return QTest::qWaitFor([&] { return !busy() && !find<QLabel>("refreshed_at")->text().isEmpty(); }, 10000);
    }

    MainWindow window;
    QStringList said;
};

// A shown window that has loaded the SDK its settings name.
inline std::unique_ptr<WindowDriver> loaded_window() {
    auto driver = std::make_unique<WindowDriver>();
    driver->window.show();
    if (!driver->load()) qWarning("the SDK did not load: %s", qPrintable(driver->status()));
    return driver;
}

// Runs `look` on the next modal dialog of this type, which stays open for
// it to answer.
template <typename Dialog>
void on_next(std::function<void(Dialog*)> look) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, look] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        look(dialog);
    });
    timer->start();
}

// Fills in the next modal dialog of this type and accepts it.
template <typename Dialog>
void answer_next(std::function<void(Dialog*)> fill) {
    on_next<Dialog>([fill](Dialog* dialog) {
        fill(dialog);
        dialog->accept();
    });
}
