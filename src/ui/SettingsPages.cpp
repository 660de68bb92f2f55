/*
 * Builds the settings pages on a common frame that tracks whether the user has touched a page.
 * Each constructor builds its controls, loads values from app.settings, shows them and then calls
 * WatchControls last, so the event filter covers every control. A key press or left click sets the
 * changed flag, and Apply clears it after calling the page's ApplyValues. The General and Schedule
 * pages read their controls when applied, while Misc keeps a STR_MISC_PAGE model that control
 * signals update and Show copies back into the controls.
 */
#include "ui/SettingsPages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include "core/TavixTApp.h"
#include "frontend/OptionTable.h"
#include "platform/StoragePlaces.h"
#include "storage/SettingsStore.h"
#include "ui/CommandLineOptions.h"

// ---- The page frame ---------------------------------------------------------------------

CSettingsPage::CSettingsPage(SettingsPageId id, CTavixTApp& app, SettingsStore& store, QWidget* parent)
    : QWidget(parent), app(app), store(store), pageId(id) {
    // The numeric page id goes into the object name, so each page gets a distinct one.
    setObjectName(QStringLiteral("settingsPage%1").arg(static_cast<int>(id)));
}

bool CSettingsPage::Apply() {
    // An untouched page writes nothing and reports success.
    if (!changed) return true;
    const bool ok = ApplyValues();
    // The flag is cleared and signalled even when ApplyValues fails, so the page is not written
    // again unless it is touched again.
    changed = false;
    Q_EMIT changedStateChanged(false);
    return ok;
}

void CSettingsPage::Reset() {
    // The page is marked changed so that the reset values are written at the next Apply.
    ResetValues();
    MarkChanged();
}

void CSettingsPage::MarkChanged() {
    // Emits on every call, even when the flag was already set.
    changed = true;
    Q_EMIT changedStateChanged(true);
}

void CSettingsPage::WatchControls() {
    // findChildren is recursive, but it only finds widgets that exist now, so each constructor
    // calls this after building all its controls.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

bool CSettingsPage::eventFilter(QObject* watched, QEvent* event) {
    // Touching the page is what counts, whether or not a value changes.
    if (event->type() == QEvent::KeyPress ||
        (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton))
        MarkChanged();
    // The base filter does not swallow the event, so the control still gets it.
    return QWidget::eventFilter(watched, event);
}

namespace {
QLabel* Heading(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}
}  // namespace

// ---- General ----------------------------------------------------------------------------

FormCategoryComparison::FormCategoryComparison(CTavixTApp& app, SettingsStore& store, QWidget* parent)
    : CSettingsPage(SettingsPageId::General, app, store, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* standard = new QGroupBox(QStringLiteral("Standard Method"), this);
    auto* standardLayout = new QVBoxLayout(standard);
    standardLayout->addWidget(Heading("Exclude from comparison:", standard));
    leading = new QCheckBox(QStringLiteral("Leading spaces and empty lines from text parts"), standard);
    leading->setObjectName(QStringLiteral("control1041"));
    trailing = new QCheckBox(QStringLiteral("Trailing spaces and empty lines from text parts"), standard);
    trailing->setObjectName(QStringLiteral("control1042"));
    standardLayout->addWidget(leading);
    standardLayout->addWidget(trailing);
    layout->addWidget(standard);

    auto* light = new QGroupBox(QStringLiteral("Light Method"), this);
    auto* lightLayout = new QVBoxLayout(light);
    lightLayout->addWidget(Heading("When the message-id is not present:", light));
    skipMessage = new QRadioButton(QStringLiteral("Skip the message"), light);
    skipMessage->setObjectName(QStringLiteral("control1043"));
    compareBasic =
        new QRadioButton(QStringLiteral("Compare sizes and basic headers (From+Subject+To+CC+BCC+Date)"), light);
    compareBasic->setObjectName(QStringLiteral("control1044"));
    lightLayout->addWidget(skipMessage);
    lightLayout->addWidget(compareBasic);
    layout->addWidget(light);
    layout->addStretch(1);

    // The Show calls in this file set values in code, and the filter only sees key and mouse
    // events, so loading values never marks the page changed.
    Show(LoadGeneralPage(app.settings));
    WatchControls();
}

STR_GENERAL_PAGE FormCategoryComparison::Values() const {
    // Ticked boxes become 1 and clear ones 0; the radio pair maps to the light-method alternative,
    // with SkipMessage unless compareBasic is checked.
    return {leading->isChecked() ? 1 : 0, trailing->isChecked() ? 1 : 0, compareBasic->isChecked() ? LightAlternative::CompareSizesAndHeaders : LightAlternative::SkipMessage};
}

void FormCategoryComparison::Show(const STR_GENERAL_PAGE& page) {
    // Only a stored value of exactly 1 ticks a box; 0 or any other value leaves it clear.
    leading->setChecked(page.trimTextLeading == 1);
    trailing->setChecked(page.trimTextTrailing == 1);
    (page.lightAlternative == LightAlternative::CompareSizesAndHeaders ? compareBasic : skipMessage)->setChecked(true);
}

// The values are read from the controls at the moment of applying.
bool FormCategoryComparison::ApplyValues() { return ApplyGeneralPage(Values(), app, store); }
void FormCategoryComparison::ResetValues() { Show(ResetGeneralPage()); }

// ---- Scan on Schedule -------------------------------------------------------------------

FormCategorySOS::FormCategorySOS(CTavixTApp& app, SettingsStore& store, QWidget* parent)
    : CSettingsPage(SettingsPageId::Schedule, app, store, parent), executablePath(ExecutablePath()) {
    // executablePath starts as the running executable and can be replaced through
    // SetExecutablePath before Apply.
    auto* layout = new QVBoxLayout(this);
    startWithWindows = new QCheckBox(QString::fromLatin1(kStartWithSessionText), this);
    startWithWindows->setObjectName(QStringLiteral("control1075"));
    startWithWindows->setToolTip(
        QStringLiteral("Starts the program with your desktop session (an autostart entry) so that it can scan on "
                       "the days checked below"));
    layout->addWidget(startWithWindows);
    layout->addSpacing(8);
    auto* group = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(Heading("Automatically scan checked mailfolders on these days:", group));
    // Day box i carries WeekdayText(i), has object name control(1068+i) and maps to page.days[i],
    // so index order must match between Values and Show.
    for (int i = 0; i < 7; ++i) {
        days[i] = new QCheckBox(QString::fromStdString(WeekdayText(i)), group);
        days[i]->setObjectName(QStringLiteral("control%1").arg(1068 + i));
        groupLayout->addWidget(days[i]);
    }
    layout->addWidget(group);
    layout->addStretch(1);
    Show(LoadSchedulePage(app.settings));
    WatchControls();
}

STR_SCHEDULE_PAGE FormCategorySOS::Values() const {
    STR_SCHEDULE_PAGE page;
    page.windowsStartup = startWithWindows->isChecked() ? 1 : 0;
    // Each day becomes 1 or 0 in the same index order used by Show.
    for (int i = 0; i < 7; ++i) page.days[static_cast<size_t>(i)] = days[i]->isChecked() ? 1 : 0;
    return page;
}

void FormCategorySOS::Show(const STR_SCHEDULE_PAGE& page) {
    startWithWindows->setChecked(page.windowsStartup == 1);
    for (int i = 0; i < 7; ++i) days[i]->setChecked(page.days[static_cast<size_t>(i)] == 1);
}

bool FormCategorySOS::ApplyValues() {
    // The entry starts a run that uses this run's data folder.
    return ApplySchedulePage(Values(), app, store, executablePath, DataChoosingArguments(CommandLineOptions()));
}
void FormCategorySOS::ResetValues() { Show(ResetSchedulePage()); }

// ---- Misc -------------------------------------------------------------------------------

namespace {
// The names of the speed slider's positions, each centred under its tick mark (the outer
// ones kept inside the scale so that none is cut).
class CSpeedScale : public QWidget {
public:
    CSpeedScale(QSlider* slider, QWidget* parent) : QWidget(parent), slider(slider) {
        // One text line tall plus two pixels.
        setMinimumHeight(fontMetrics().height() + 2);
        setObjectName(QStringLiteral("speedScale"));
    }

    // Asks for the width of every speed label plus 12 pixels each. For example, five labels of 40
    // pixels ask for 260, so neighbouring labels have room not to overlap.
    QSize sizeHint() const override {
        int width = 0;
        for (int i = kScanningSpeedMinimum; i <= kScanningSpeedMaximum; ++i)
            width += fontMetrics().horizontalAdvance(QString::fromStdString(ScanningSpeedText(i))) + 12;
        return {width, fontMetrics().height() + 2};
    }
    // The minimum equals the preferred size, so a layout never squeezes the labels together.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The slider's own style option is rebuilt so the style reports the same groove and handle
        // rectangles that the slider draws with.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.tickPosition = slider->tickPosition();
        option.tickInterval = slider->tickInterval();
        const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        // The handle centre travels from groove.x plus half the handle over span pixels. For
        // example, a 200-pixel groove and a 20-pixel handle give a span of 180.
        const int span = groove.width() - handle.width();
        // The slider and the scale can start at different x positions, so the distance between
        // them in window coordinates moves the centres under the slider's ticks.
        const int offset = slider->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
        for (int i = option.minimum; i <= option.maximum; ++i) {
            const QString text = QString::fromStdString(ScanningSpeedText(i));
            const int textWidth = fontMetrics().horizontalAdvance(text);
            // For example, with a range of 1 to 5 and a span of 180, value 3 maps to 90, so its
            // centre is offset + groove.x + 10 + 90.
            const int centre = offset + groove.x() + handle.width() / 2 +
                               QStyle::sliderPositionFromValue(option.minimum, option.maximum, i, span);
            // Labels are kept inside the scale; std::max keeps the upper bound at 0 when a label
            // is wider than the scale.
            const int left = std::clamp(centre - textWidth / 2, 0, std::max(0, width() - textWidth));
            painter.drawText(QRect(left, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }

private:
    QSlider* slider;
};
}  // namespace

FormCategoryMisc::FormCategoryMisc(CTavixTApp& app, SettingsStore& store, QWidget* parent)
    : CSettingsPage(SettingsPageId::Misc, app, store, parent) {
    auto* layout = new QVBoxLayout(this);

    auto* compare = new QGroupBox(this);
    auto* compareLayout = new QGridLayout(compare);
    compareLayout->addWidget(Heading("Compare messages across:", compare), 0, 0, 1, 3);
    mailfolders = new QCheckBox(QStringLiteral("Mailfolders"), compare);
    mailfolders->setObjectName(QStringLiteral("control1025"));
    accounts = new QCheckBox(QStringLiteral("Accounts"), compare);
    accounts->setObjectName(QStringLiteral("control1024"));
    compareLayout->addWidget(mailfolders, 1, 0);
    compareLayout->addWidget(accounts, 1, 1);
    // The stretching third column keeps the two boxes packed at the left.
    compareLayout->setColumnStretch(2, 1);
    extraWarnings = new QCheckBox(QStringLiteral("Display extra warnings"), compare);
    extraWarnings->setObjectName(QStringLiteral("control1023"));
    compareLayout->addWidget(extraWarnings, 2, 0, 1, 3);
    layout->addWidget(compare);

    auto* notify = new QGroupBox(this);
    auto* notifyLayout = new QGridLayout(notify);
    notifyLayout->addWidget(Heading("Apply these notifications when the scan is over:", notify), 0, 0, 1, 3);
    playSound = new QCheckBox(QStringLiteral("Play the sound"), notify);
    playSound->setObjectName(QStringLiteral("control1026"));
    showInfoBox = new QCheckBox(QStringLiteral("Show Info-Box"), notify);
    showInfoBox->setObjectName(QStringLiteral("control1027"));
    notifyLayout->addWidget(playSound, 1, 0);
    notifyLayout->addWidget(showInfoBox, 1, 1);
    notifyLayout->setColumnStretch(2, 1);
    layout->addWidget(notify);

    auto* performance = new QGroupBox(QStringLiteral("Performance"), this);
    auto* performanceLayout = new QVBoxLayout(performance);
    performanceLayout->addWidget(Heading("Scanning speed:", performance));
    speed = new QSlider(Qt::Horizontal, performance);
    speed->setObjectName(QStringLiteral("control1067"));
    speed->setRange(kScanningSpeedMinimum, kScanningSpeedMaximum);
    // Page Up and Page Down move one position, like the arrow keys.
    speed->setPageStep(1);
    speed->setTickInterval(1);
    speed->setTickPosition(QSlider::TicksBelow);
    performanceLayout->addWidget(speed);
    // The scale reads the slider's geometry at paint time, so it must be given the slider it sits
    // under.
    performanceLayout->addWidget(new CSpeedScale(speed, performance));
    useMork = new QCheckBox(QStringLiteral("Use mork-files when available"), performance);
    useMork->setObjectName(QStringLiteral("control1028"));
    performanceLayout->addSpacing(4);
    performanceLayout->addWidget(useMork);
    layout->addWidget(performance);
    layout->addStretch(1);

    // The model is filled before the connections are made, so this first Show writes only through
    // handlers that do not exist yet.
    model = LoadMiscPage(app.settings);
    Show();
    // clicked fires only on user action, so Show's setChecked never runs ToggleCrossMailfolders.
    // The toggle may change other fields, which is why Show runs again.
    connect(mailfolders, &QCheckBox::clicked, this, [this] {
        ToggleCrossMailfolders(model);
        Show();
    });
    // The other controls use toggled or valueChanged, which also fire when Show sets them in code.
    connect(accounts, &QCheckBox::toggled, this, [this](bool on) { model.crossAccounts = on; });
    connect(extraWarnings, &QCheckBox::toggled, this, [this](bool on) { model.displayExtraWarnings = on ? 1 : 0; });
    connect(playSound, &QCheckBox::toggled, this, [this](bool on) { model.playSound = on ? 1 : 0; });
    connect(showInfoBox, &QCheckBox::toggled, this, [this](bool on) { model.showScanSummary = on ? 1 : 0; });
    connect(useMork, &QCheckBox::toggled, this, [this](bool on) { model.useMorkFiles = on ? 1 : 0; });
    connect(speed, &QSlider::valueChanged, this, [this](int value) { model.scanningSpeed = value; });
    WatchControls();
}

void FormCategoryMisc::Show() {
    // After the setters, the model is put back to this copy, so it leaves Show exactly as it came
    // in, whatever the handlers wrote meanwhile.
    const STR_MISC_PAGE shown = model;  // the setters below report back into the model
    mailfolders->setChecked(shown.crossMailfolders);
    accounts->setChecked(shown.crossAccounts);
    // Whether Accounts can be used depends on the shown values, and is recomputed each time the
    // model is shown.
    accounts->setEnabled(AccountsEnabled(shown));
    extraWarnings->setChecked(shown.displayExtraWarnings == 1);
    playSound->setChecked(shown.playSound == 1);
    showInfoBox->setChecked(shown.showScanSummary == 1);
    speed->setValue(shown.scanningSpeed);
    useMork->setChecked(shown.useMorkFiles == 1);
    model = shown;
}

// The model, not the controls, is what gets written.
bool FormCategoryMisc::ApplyValues() { return ApplyMiscPage(model, app, store); }

void FormCategoryMisc::ResetValues() {
    // Show runs after the model is replaced, so the controls follow the reset values.
    model = ResetMiscPage();
    Show();
}
