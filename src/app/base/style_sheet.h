// The application style sheet; object names and properties match those set
// in the window. Arrows and the tick come from the window's resources,
// since a styled spin box, combo box or check box draws none of its own.
// Outlines, selections and rings keep 3:1 against what is around them: a
// button shows focus by its ring and being pressed by its fill, never both
// by the same.
#pragma once

// Qt applies these rules by specificity, then by order, so moving a line can change the result.
// The disabled button rule follows the checked, hover and focus rules and repeats the primary
// selectors, so that its colours win over theirs. Buttons keep a 2px border with and without
// focus, so gaining focus changes the colour but not the size; a primary button gets a pale ring
// because the usual one is close to its fill. The spin box's 22px right padding keeps its text
// clear of the 20px arrow buttons. Rules on error or warning need a repolish when the property
// changes, as StatusLine::mark() does.
inline constexpr const char kStyle[] = R"(
QWidget { background: #101827; color: #edf3fc; font: 10pt 'Segoe UI'; }
QLabel#title { font: 22pt 'Segoe UI Semibold'; }
QLabel#subtitle, QLabel#identity, QLabel#refreshed_at { color: #9caec5; }
QLabel#status { color: #63d2c1; }
QLabel#status[error="true"], QLabel#refreshed_at[error="true"] { color: #ff8a80; }
QLabel#status[warning="true"] { color: #ffd37a; }
QLabel[problem="true"] { color: #ff8a80; }
QLabel#notice { color: #ffd37a; background: #3a2f1c; border-radius: 5px; padding: 4px 8px; }
#acted_notices, #acted_notices QLabel { color: #ffd37a; background: #3a2f1c; }
#acted_notices { border-radius: 5px; }
QGroupBox { border: 1px solid #34445b; border-radius: 9px; margin-top: 14px; padding: 18px 12px 12px 12px; font: 12pt 'Segoe UI Semibold'; }
QGroupBox::title { subcontrol-origin: margin; left: 14px; padding: 0 6px; }
QLineEdit, QComboBox, QSpinBox { background: #25334b; border: 1px solid #547399; border-radius: 5px; padding: 5px; min-height: 20px; }
QLineEdit:focus, QComboBox:focus, QSpinBox:focus { border: 1px solid #81e4d6; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 22px; border: 0; }
QComboBox::down-arrow { image: url(:/icons/arrow-down.png); width: 10px; height: 6px; }
QComboBox QAbstractItemView { background: #192437; selection-background-color: #447897; selection-color: #ffffff; }
QSpinBox { padding-right: 22px; }
QSpinBox::up-button, QSpinBox::down-button { subcontrol-origin: border; width: 20px; border: 0; background: #2e3f5a; }
QSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 5px; }
QSpinBox::down-button { subcontrol-position: bottom right; border-bottom-right-radius: 5px; }
QSpinBox::up-button:hover, QSpinBox::down-button:hover { background: #3b5273; }
QSpinBox::up-arrow { image: url(:/icons/arrow-up.png); width: 10px; height: 6px; }
QSpinBox::down-arrow { image: url(:/icons/arrow-down.png); width: 10px; height: 6px; }
QPushButton, ActionButton { background: #293b55; border: 2px solid #547399; border-radius: 5px; padding: 6px 12px; }
QPushButton:hover, ActionButton:hover { background: #3b5273; }
QPushButton:focus, ActionButton:focus { border: 2px solid #81e4d6; }
QPushButton:checked, ActionButton:checked { background: #a9c8f0; color: #0e2630; }
QPushButton[primary="true"], ActionButton[primary="true"] { background: #63d2c1; color: #0e2630; font-weight: 600; }
QPushButton[primary="true"]:hover, ActionButton[primary="true"]:hover { background: #81e4d6; }
QPushButton[primary="true"]:focus, ActionButton[primary="true"]:focus { border: 2px solid #edf3fc; }
QPushButton:disabled, QPushButton[primary="true"]:disabled, ActionButton:disabled, ActionButton[primary="true"]:disabled { background: #1f2b3d; color: #6f8096; border-color: #2b3a50; }
QCheckBox:focus { color: #81e4d6; }
QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #63d2c1; border-radius: 3px; background: #25334b; }
QCheckBox::indicator:checked { background: #63d2c1; image: url(:/icons/check.png); }
QTableView { background: #192437; border: 1px solid #547399; border-radius: 7px; gridline-color: #34445b; selection-background-color: #447897; selection-color: #ffffff; }
QTableView:focus { border: 1px solid #81e4d6; }
QHeaderView::section { background: #283852; padding: 6px 8px; border: 0; }
QToolTip { background: #25334b; color: #edf3fc; border: 1px solid #63d2c1; padding: 4px; }
QMenu { background: #192437; border: 1px solid #34445b; }
QMenu::item { padding: 6px 18px; }
QMenu::item:selected { background: #447897; color: #ffffff; }
QMenu::item:disabled { color: #6f8096; }
)";
