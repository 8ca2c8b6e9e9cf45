// The application style sheet; object names match those set in the window.
#pragma once

inline constexpr const char STYLE[] = R"(
QWidget { background: #101827; color: #edf3fc; font: 10pt 'Segoe UI'; }
QLabel#title { font: 24pt 'Segoe UI Semibold'; }
QLabel#subtitle, QLabel#identity { color: #9caec5; }
QLabel#status { color: #63d2c1; }
QGroupBox { border: 1px solid #34445b; border-radius: 9px; margin-top: 14px; padding: 18px 12px 12px 12px; font: 12pt 'Segoe UI Semibold'; }
QGroupBox::title { subcontrol-origin: margin; left: 14px; padding: 0 6px; }
QLineEdit, QComboBox, QSpinBox { background: #25334b; border: 1px solid #384d66; border-radius: 5px; padding: 6px; min-height: 20px; }
QPushButton { background: #293b55; border: 0; border-radius: 5px; padding: 8px 13px; }
QPushButton:hover { background: #3b5273; }
QPushButton#primary { background: #63d2c1; color: #0e2630; font-weight: 600; }
QPushButton#primary:hover { background: #81e4d6; }
QPushButton:disabled, QPushButton#primary:disabled { background: #1f2b3d; color: #6f8096; }
QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #63d2c1; border-radius: 3px; background: #25334b; }
QCheckBox::indicator:checked { background: #63d2c1; }
QTableWidget { background: #192437; border: 1px solid #34445b; border-radius: 7px; gridline-color: #34445b; selection-background-color: #31566c; }
QHeaderView::section { background: #283852; padding: 8px; border: 0; }
)";
