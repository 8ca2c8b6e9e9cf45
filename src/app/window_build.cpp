// Every widget of the main window, created in one pass.
#include "veltrane_window.h"

#include "setup_sources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QPushButton* primary_button(const QString& text) {
    auto* button = new QPushButton(text);
    button->setObjectName(QStringLiteral("primary"));
    return button;
}

QLabel* named_label(const QString& text, const QString& object_name) {
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    return label;
}

}  // namespace

void Veltrane::_build() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(12);
    setCentralWidget(page);

    layout->addWidget(named_label(QStringLiteral("Veltrane"), QStringLiteral("title")));
    layout->addWidget(named_label(QStringLiteral("Create and manage Google Play enabled Android virtual devices."),
                                  QStringLiteral("subtitle")));

    setup_group = new QGroupBox(QStringLiteral("One-time setup"));
    auto* setup_layout = new QVBoxLayout(setup_group);
    setup_layout->addWidget(new QLabel(QStringLiteral(
        "Click below to install Android Emulator and a Google Play image automatically. The download is several gigabytes.")));
    license_box = new QCheckBox(
        QStringLiteral("I have read and agree to the Android SDK license terms and package licenses."));
    setup_layout->addWidget(license_box);
    auto* terms_link = new QLabel(QStringLiteral("<a href=\"%1\" style=\"color:#63d2c1\">Read Android SDK license terms</a>")
                                      .arg(QString::fromUtf8(veltrane::ANDROID_TERMS).toHtmlEscaped()));
    terms_link->setTextFormat(Qt::RichText);
    terms_link->setOpenExternalLinks(true);
    setup_layout->addWidget(terms_link);
    auto* setup_row = new QHBoxLayout;
    setup_button = primary_button(QStringLiteral("Install Android components"));
    setup_button->setEnabled(false);
    connect(setup_button, &QPushButton::clicked, this, &Veltrane::install_components);
    connect(license_box, &QCheckBox::toggled, setup_button, &QPushButton::setEnabled);
    setup_row->addWidget(setup_button);
    setup_row->addStretch();
    setup_layout->addLayout(setup_row);
    setup_item = new QLabel;
    setup_item->hide();
    setup_progress = new QProgressBar;
    setup_progress->setRange(0, 0);
    setup_progress->setTextVisible(true);
    setup_progress->hide();
    setup_detail = new QLabel;
    setup_detail->hide();
    setup_layout->addWidget(setup_item);
    setup_layout->addWidget(setup_progress);
    setup_layout->addWidget(setup_detail);
    layout->addWidget(setup_group);

    auto* advanced_button = new QPushButton(QStringLiteral("Advanced: choose an existing Android SDK"));
    layout->addWidget(advanced_button, 0, Qt::AlignLeft);
    virtualization_button = new QPushButton(QStringLiteral("Open Windows Features to enable virtualization"));
    virtualization_button->hide();
    connect(virtualization_button, &QPushButton::clicked, this, &Veltrane::open_windows_features);
    layout->addWidget(virtualization_button, 0, Qt::AlignLeft);

    sdk_row_widget = new QWidget;
    sdk_row_widget->hide();
    auto* sdk_row = new QHBoxLayout(sdk_row_widget);
    sdk_row->setContentsMargins(0, 0, 0, 0);
    sdk_row->addWidget(new QLabel(QStringLiteral("ANDROID SDK")));
    QString sdk_text = veltrane::saved_sdk(settings);
    if (sdk_text.isEmpty()) sdk_text = veltrane::find_sdk().value_or(QString());
    sdk_field = new QLineEdit(sdk_text);
    sdk_field->setPlaceholderText(QStringLiteral("C:\\Users\\you\\AppData\\Local\\Android\\Sdk"));
    sdk_row->addWidget(sdk_field, 1);
    auto* browse_button = new QPushButton(QStringLiteral("Browse…"));
    connect(browse_button, &QPushButton::clicked, this, &Veltrane::browse_sdk);
    sdk_row->addWidget(browse_button);
    auto* load_button = new QPushButton(QStringLiteral("Load SDK"));
    connect(load_button, &QPushButton::clicked, this, &Veltrane::load_sdk);
    sdk_row->addWidget(load_button);
    layout->addWidget(sdk_row_widget);
    connect(advanced_button, &QPushButton::clicked, this,
            [this] { sdk_row_widget->setVisible(!sdk_row_widget->isVisible()); });

    const bool ready = _ready_sdk();
    setup_group->setVisible(!ready);

    main_panel = new QWidget;
    auto* panel = new QVBoxLayout(main_panel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(12);
    layout->addWidget(main_panel, 1);
    main_panel->setVisible(ready);

    setup_spacer = new QWidget;
    setup_spacer->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    layout->addWidget(setup_spacer, 1);
    setup_spacer->setVisible(!ready);

    auto* create_group = new QGroupBox(QStringLiteral("Create virtual devices"));
    auto* grid = new QGridLayout(create_group);
    grid->addWidget(new QLabel(QStringLiteral("Name prefix")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Count")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Phone profile")), 0, 2);
    prefix_field = new QLineEdit(QStringLiteral("Classroom"));
    count_field = new QSpinBox;
    count_field->setRange(1, 16);
    count_field->setValue(2);
    profile_field = new QComboBox;
    grid->addWidget(prefix_field, 1, 0);
    grid->addWidget(count_field, 1, 1);
    grid->addWidget(profile_field, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Google Play system image")), 2, 0, 1, 3);
    image_field = new QComboBox;
    grid->addWidget(image_field, 3, 0, 1, 2);
    auto* create_button = primary_button(QStringLiteral("Create devices"));
    connect(create_button, &QPushButton::clicked, this, &Veltrane::create_devices);
    grid->addWidget(create_button, 3, 2);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 2);
    panel->addWidget(create_group);

    auto* heading = new QHBoxLayout;
    heading->addWidget(new QLabel(QStringLiteral("Devices")));
    heading->addStretch();
    heading->addWidget(new QLabel(QStringLiteral("Have this many open (64 recommended maximum)")));
    const auto saved_count = veltrane::saved_open_count(settings);
    open_count_field = new QLineEdit(saved_count ? QString::number(*saved_count) : QStringLiteral("2"));
    open_count_field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9][0-9]*")), open_count_field));
    open_count_field->setFixedWidth(90);
    open_count_field->setToolTip(QStringLiteral("Type any positive target. Google's emulator supports up to 64 "
                                                "simultaneous instances on one PC; higher targets may not be reached."));
    connect(open_count_field, &QLineEdit::editingFinished, this, &Veltrane::_save_settings);
    heading->addWidget(open_count_field);
    auto* open_button = primary_button(QStringLiteral("Open this many"));
    connect(open_button, &QPushButton::clicked, this, &Veltrane::open_many);
    heading->addWidget(open_button);
    auto* refresh_button = new QPushButton(QStringLiteral("Refresh"));
    connect(refresh_button, &QPushButton::clicked, this, &Veltrane::refresh);
    heading->addWidget(refresh_button);
    panel->addLayout(heading);

    table = new QTableWidget(0, 5);
    table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Status"), QStringLiteral("Private IP"),
                                      QStringLiteral("Wi-Fi MAC"), QStringLiteral("TCP proxy")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {190, 115, 155, 190, 200};
    for (int column = 0; column < 5; ++column) table->setColumnWidth(column, widths[column]);
    connect(table, &QTableWidget::itemSelectionChanged, this, &Veltrane::_selected);
    panel->addWidget(table, 1);

    auto* actions = new QHBoxLayout;
    auto* start_button = primary_button(QStringLiteral("Start"));
    connect(start_button, &QPushButton::clicked, this, &Veltrane::start_device);
    auto* stop_button = new QPushButton(QStringLiteral("Stop"));
    connect(stop_button, &QPushButton::clicked, this, &Veltrane::stop_device);
    auto* play_button = new QPushButton(QStringLiteral("Open Play Store"));
    connect(play_button, &QPushButton::clicked, this, [this] { open_play(false); });
    auto* listing_button = new QPushButton(QStringLiteral("View app on Play"));
    connect(listing_button, &QPushButton::clicked, this, [this] { open_play(true); });
    auto* launch_button = new QPushButton(QStringLiteral("Launch installed app"));
    connect(launch_button, &QPushButton::clicked, this, &Veltrane::launch_app);
    for (auto* button : {start_button, stop_button, play_button, listing_button, launch_button})
        actions->addWidget(button);
    actions->addStretch();
    panel->addLayout(actions);

    auto* form = new QHBoxLayout;
    form->addWidget(new QLabel(QStringLiteral("App package ID")));
    package_field = new QLineEdit;
    package_field->setPlaceholderText(QStringLiteral("com.example.app"));
    form->addWidget(package_field, 2);
    form->addSpacing(12);
    form->addWidget(new QLabel(QStringLiteral("TCP proxy for selected device")));
    proxy_field = new QLineEdit;
    proxy_field->setPlaceholderText(QStringLiteral("proxy.example.com:8080"));
    form->addWidget(proxy_field, 2);
    auto* save_proxy_button = new QPushButton(QStringLiteral("Save proxy"));
    connect(save_proxy_button, &QPushButton::clicked, this, &Veltrane::save_proxy);
    form->addWidget(save_proxy_button);
    panel->addLayout(form);

    identity_label = named_label(QStringLiteral("Select a running emulator to inspect its network identity."),
                                 QStringLiteral("identity"));
    identity_label->setWordWrap(true);
    panel->addWidget(identity_label);

    status_label = named_label(QStringLiteral("Click Install Android components to get started."), QStringLiteral("status"));
    status_label->setWordWrap(true);
    layout->addWidget(status_label);
}
