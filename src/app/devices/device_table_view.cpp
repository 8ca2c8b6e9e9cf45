/*
 * Shows the model's devices through a sorting and filtering proxy, so a row number on screen is
 * the proxy's and is mapped before the model is asked. What must outlast a refresh is kept by
 * device name, since rows move. A refresh goes between name_to_keep() and keep_selected();
 * show_rows() leaves names in to_show_, which scroll_to_shown() works off as the proxy reports new
 * rows. The row menu, the copy shortcut and dropped files act on the selection. Changes to the
 * other columns' widths or visibility lead to fit_proxy_column(), which gives the proxy column
 * what is left.
 */
#include "devices/device_table_view.h"

#include "devices/device_sort_model.h"
#include "devices/device_table_model.h"
#include "devices/shared_cell_delegate.h"
#include "devices/trend_delegate.h"

#include <QApplication>
#include <QClipboard>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

#include <iterator>

using veltrane::Device;

namespace {

// Room for a proxy's address, "proxy.example.com:8080".
constexpr int kProxyWidth = 170;
// Long enough to be noticed, short enough not to be taken for a state.
constexpr int kMarkedMs = 4000;

}  // namespace

DeviceTableView::DeviceTableView(DeviceTableModel& model, QWidget* parent)
    : QTableView(parent), model_(model), sorted_(new DeviceSortModel(this)), unmark_(new QTimer(this)) {
    setObjectName(QStringLiteral("device_table"));
    sorted_->setSourceModel(&model_);
    sorted_->setSortRole(DeviceTableModel::SortRole);
    sorted_->setFilterKeyColumn(-1);
    sorted_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Setting a model gives the view a new selection model, so selectionChanged can be connected
    // only after this line.
    setModel(sorted_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    viewport()->setAcceptDrops(true);
    // Filters run latest first, so this one sees the viewport's drags before the scroll area's own
    // filter passes them to the view.
    viewport()->installEventFilter(this);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideMiddle);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The minimum height set below counts 8 rows of this same 33, 264 pixels in all: change both
    // together.
    verticalHeader()->setDefaultSectionSize(33);
    // The tools' order until the user sorts by a column.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the header's indicator, so the indicator has to be
    // cleared before; column -1 keeps the source model's order.
    setSortingEnabled(true);
    const int widths[] = {190, 105, 120, 120, 150, kProxyWidth, 150, 70, 50, 70, 85, 260};
    // A column added to the model without a width here stops the build.
    static_assert(std::size(widths) == DeviceTableModel::ColumnCount);
    for (int column = 0; column < DeviceTableModel::ColumnCount; ++column) setColumnWidth(column, widths[column]);
    setColumnHidden(DeviceTableModel::ProxyCheck, true);
    setColumnHidden(DeviceTableModel::Place, true);
    for (const int column : {DeviceTableModel::Ip, DeviceTableModel::Mac})
        setItemDelegateForColumn(column, new SharedCellDelegate(this));
    // The CPU line is drawn against at least 100, so a peak of 5 stays at a twentieth of the band;
    // memory, with 0, is drawn against its own peak.
    setItemDelegateForColumn(DeviceTableModel::Cpu, new TrendDelegate(100, this));
    setItemDelegateForColumn(DeviceTableModel::Memory, new TrendDelegate(0, this));
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        // fit_proxy_column() resizes the proxy section itself: answering that signal too would
        // call it again from within.
        if (column != DeviceTableModel::Proxy) fit_proxy_column();
    });
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this, &DeviceTableView::column_menu);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QTableView::customContextMenuRequested, this, &DeviceTableView::context_menu);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &DeviceTableView::selection_changed);
    // However the log panel below is pulled, the table keeps 8 rows in view.
    setMinimumHeight(horizontalHeader()->sizeHint().height() + 8 * 33 + 2 * frameWidth() +
                     horizontalScrollBar()->sizeHint().height());
    unmark_->setSingleShot(true);
    unmark_->setInterval(kMarkedMs);
    connect(unmark_, &QTimer::timeout, this, [this] { sorted_->set_marked({}); });
    // Once the view has placed the rows a refresh added.
    connect(sorted_, &QAbstractItemModel::rowsInserted, this, &DeviceTableView::scroll_to_shown, Qt::QueuedConnection);
    connect(sorted_, &QAbstractItemModel::layoutChanged, this, &DeviceTableView::scroll_to_shown, Qt::QueuedConnection);
    // Works only while the table itself has the focus, so copying in other fields is left to them.
    // The shortcut is matched before the key press reaches the view, which by itself would copy
    // the current cell alone.
    auto* copy = new QShortcut(QKeySequence::Copy, this, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, &DeviceTableView::copy_rows);
}

void DeviceTableView::set_filter(const QString& text) {
    sorted_->set_filter_text(text);
    // Going from one text without a match to another changes no row, so nothing else need repaint
    // the message.
    viewport()->update();
}

void DeviceTableView::hold_rows(const QStringList& names) { sorted_->set_held(QSet<QString>(names.begin(), names.end())); }

// Does nothing for a view on another kind of model, or while the proxy has no message. Call it
// from the view's paint event only, as a widget can be painted at no other time.
void paint_no_match(QAbstractItemView& view) {
    const auto* sorted = qobject_cast<const DeviceSortModel*>(view.model());
    const QString text = sorted ? sorted->no_match_text() : QString();
    if (text.isEmpty()) return;
    QPainter painter(view.viewport());
    painter.setPen(view.palette().color(QPalette::PlaceholderText));
    painter.drawText(view.viewport()->rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, text);
}

void DeviceTableView::paintEvent(QPaintEvent* event) {
    // The base class comes first: its painter is finished when it returns, and the message is then
    // drawn over the empty table.
    QTableView::paintEvent(event);
    paint_no_match(*this);
}

// The actions are kept as pointers and not owned, so they must live as long as the menu can be
// opened. A new call replaces both lists.
void DeviceTableView::set_menu_commands(const QList<QAction*>& first, const QList<QAction*>& last) {
    menu_first_ = first;
    menu_last_ = last;
}

// selectedRows() promises no order, so the rows are sorted as they stand on screen. The indexes
// returned are the proxy's: callers map them before asking the model.
QModelIndexList DeviceTableView::rows_in_order() const {
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return rows;
}

QString DeviceTableView::selected_name() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.size() != 1) return {};
    return model_.device(sorted_->mapToSource(rows.first()).row()).name;
}

QStringList DeviceTableView::selected_names() const {
    QStringList names;
    for (const QModelIndex& index : rows_in_order()) names << model_.device(sorted_->mapToSource(index).row()).name;
    return names;
}

// Looks each name up again and leaves out one the model no longer has, so the list may be shorter
// than selected_names().
QList<Device> DeviceTableView::selected_devices() const {
    QList<Device> devices;
    for (const QString& name : selected_names())
        if (const auto device = model_.device(name)) devices << *device;
    return devices;
}

qsizetype DeviceTableView::selected_count() const { return selectionModel()->selectedRows().size(); }

// A name the model lacks leaves the selection alone. So does one the filter hides: its mapped row
// is -1, which selectRow() ignores.
void DeviceTableView::select(const QString& name) {
    const int row = model_.row_of(name);
    if (row < 0) return;
    selectRow(sorted_->mapFromSource(model_.index(row, 0)).row());
}

// A name set by select_after_refresh() wins once: the exchange empties it, and the next call falls
// back on the selected row. With none or several selected and no such name, the result is empty.
QString DeviceTableView::name_to_keep() {
    return select_after_refresh_.isEmpty() ? selected_name() : std::exchange(select_after_refresh_, QString());
}

void DeviceTableView::keep_selected(const QString& name) {
    // An empty name also matches a selection of none or of several rows, which is then left as it
    // is; a single row that the refresh selected is cleared.
    if (selected_name() == name) return;
    clearSelection();
    select(name);
}

void DeviceTableView::show_rows(const QStringList& names) {
    to_show_ = names;
    sorted_->set_marked(QSet<QString>(names.begin(), names.end()));
    // Keeps an earlier call's countdown from clearing the new marks. scroll_to_shown() starts it
    // again once a row can be shown, so marks set ahead of a refresh wait for it.
    unmark_->stop();
    scroll_to_shown();
}

// The first and the last of the rows listed, so that all are in view when they fit.
void DeviceTableView::scroll_to_shown() {
    QList<int> rows;
    for (const QString& name : std::as_const(to_show_))
        if (const int row = model_.row_of(name); row >= 0)
            if (const QModelIndex index = sorted_->mapFromSource(model_.index(row, 0)); index.isValid()) rows << index.row();
    // No row to show yet: the names stay for the next signal from the proxy, and the countdown is
    // not started.
    if (rows.isEmpty()) return;
    // Names the model lists are done with, even those the filter hides; the rest wait. With A
    // listed and B still to come, only B remains.
    to_show_.removeIf([this](const QString& name) { return model_.row_of(name) >= 0; });
    const auto [first, last] = std::minmax_element(rows.begin(), rows.end());
    // The last row goes first, so that when they do not all fit, the second call leaves the first
    // row in view.
    scrollTo(sorted_->index(*last, 0));
    scrollTo(sorted_->index(*first, 0));
    unmark_->start();
}

bool DeviceTableView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport()) return QTableView::eventFilter(watched, event);
    const auto apks = [](const QMimeData* mime) {
        QStringList files;
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(".apk"), Qt::CaseInsensitive))
                files << url.toLocalFile();
        return files;
    };
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // A drag-enter event derives from the drag-move event, so one cast serves both. Moves need
        // accepting as well as the entry, or the drop may be refused.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (apks(drag->mimeData()).isEmpty()) return false;
        drag->acceptProposedAction();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = apks(drop->mimeData());
        if (files.isEmpty()) return false;
        // Dropped on a row outside the selection: that row is the target.
        const QModelIndex row = indexAt(drop->position().toPoint());
        if (row.isValid() && !selectionModel()->isRowSelected(row.row(), {})) selectRow(row.row());
        drop->acceptProposedAction();
        // The signal carries the files alone, so the target row is selected before it. A drop
        // below the rows keeps the selection, which may be empty.
        emit apks_dropped(files);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void DeviceTableView::context_menu(const QPoint& position) {
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) return;
    // A click inside the selection keeps all of it, so the commands act on several rows; one
    // outside makes that row the selection.
    if (!selectionModel()->isRowSelected(index.row(), {})) selectRow(index.row());
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("device_menu"));
    menu.setToolTipsVisible(true);
    menu.addActions(menu_first_);
    menu.addSeparator();
    menu.addAction(tr("Copy name"), this, [this] { copy_cell(DeviceTableModel::Name); });
    menu.addAction(tr("Copy serial"), this, [this] { copy_cell(DeviceTableModel::Serial); });
    menu.addAction(tr("Copy IP"), this, [this] { copy_cell(DeviceTableModel::Ip); });
    menu.addAction(tr("Copy MAC"), this, [this] { copy_cell(DeviceTableModel::Mac); });
    menu.addSeparator();
    menu.addActions(menu_last_);
    menu.exec(viewport()->mapToGlobal(position));
}

namespace {

// A cell as copied: its value, nothing for an empty cell.
QString copied(const DeviceTableModel& model, int row, int column) {
    // The row is the model's, not the proxy's. Only a text that is the dash and nothing else
    // counts as empty.
    const QString text = model.text(row, DeviceTableModel::Column(column));
    return text == QStringLiteral("—") ? QString() : text;
}

}  // namespace

void DeviceTableView::show_proxy_checks() { show_column(DeviceTableModel::ProxyCheck); }

// Room is made only when the column was hidden until now, so calling this again does not squeeze
// widths the user has set since.
void DeviceTableView::show_column(DeviceTableModel::Column column) {
    if (isColumnHidden(column)) {
        setColumnHidden(column, false);
        make_room();
    }
    fit_proxy_column();
}

void DeviceTableView::make_room() {
    QHeaderView* header = horizontalHeader();
    // What the visible columns lack, counting the proxy column at its least. With 900 pixels of
    // others in a viewport of 1000 it is 170 - 1000 + 900 = 70; a column of 120 that needs 80
    // gives 40, and those to its right are asked for the other 30.
    int excess = kProxyWidth - viewport()->width();
    for (int column = 0; column < header->count(); ++column)
        if (column != DeviceTableModel::Proxy && !header->isSectionHidden(column)) excess += header->sectionSize(column);
    for (int column = 0; column < header->count() && excess > 0; ++column) {
        if (column == DeviceTableModel::Proxy || header->isSectionHidden(column)) continue;
        const int needed = std::max(sizeHintForColumn(column), header->sectionSizeHint(column));
        const int spare = std::min(header->sectionSize(column) - needed, excess);
        // A column already narrower than its contents gives a negative number here and is left as
        // it is, not widened.
        if (spare <= 0) continue;
        header->resizeSection(column, header->sectionSize(column) - spare);
        excess -= spare;
    }
}

void DeviceTableView::column_menu(const QPoint& position) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("column_menu"));
    for (int column = 0; column < DeviceTableModel::ColumnCount; ++column) {
        QAction* shown = menu.addAction(model_.headerData(column, Qt::Horizontal).toString());
        shown->setCheckable(true);
        shown->setChecked(!isColumnHidden(column));
        // Every row is named: a table without names would name nothing.
        shown->setEnabled(column != DeviceTableModel::Name);
        // Connected after setChecked(), so that building the menu changes no column.
        connect(shown, &QAction::toggled, this, [this, column](bool on) {
            setColumnHidden(column, !on);
            fit_proxy_column();
        });
    }
    menu.exec(horizontalHeader()->viewport()->mapToGlobal(position));
}

// Also runs when a vertical scroll bar comes or goes, since that changes the viewport's width.
void DeviceTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fit_proxy_column();
}

void DeviceTableView::fit_proxy_column() {
    QHeaderView* header = horizontalHeader();
    int others = 0;
    for (int column = 0; column < header->count(); ++column)
        if (column != DeviceTableModel::Proxy && !header->isSectionHidden(column)) others += header->sectionSize(column);
    // With 1000 pixels of other columns, a viewport of 1200 leaves 200 and the column stretches to
    // that; one of 1100 leaves 100, so it is held at 170 and the table scrolls.
    const bool room = viewport()->width() - others >= kProxyWidth;
    header->setSectionResizeMode(DeviceTableModel::Proxy, room ? QHeaderView::Stretch : QHeaderView::Interactive);
    // Has to follow the change of mode, as the header itself sets the size of a stretched section.
    if (!room) header->resizeSection(DeviceTableModel::Proxy, kProxyWidth);
}

void DeviceTableView::copy_rows() const {
    QStringList lines;
    for (const QModelIndex& index : rows_in_order()) {
        const int row = sorted_->mapToSource(index).row();
        QStringList cells;
        // What the user sees: a hidden column is not copied.
        for (int column = 0; column < DeviceTableModel::ColumnCount; ++column)
            if (!isColumnHidden(column)) cells << copied(model_, row, column);
        // An empty cell still gets its tab, so that columns line up when pasted.
        lines << cells.join(QLatin1Char('\t'));
    }
    // Without a selection the clipboard keeps what it had.
    if (!lines.isEmpty()) QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void DeviceTableView::copy_cell(int column) const {
    QStringList cells;
    // A device without the value gives an empty line, so that lines and selected rows still
    // correspond.
    for (const QString& name : selected_names()) cells << copied(model_, model_.row_of(name), column);
    if (!cells.isEmpty()) QApplication::clipboard()->setText(cells.join(QLatin1Char('\n')));
}
