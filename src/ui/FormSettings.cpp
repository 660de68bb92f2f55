/*
 * Builds the modal settings dialog. On the left is an icon list of categories. On the right is a
 * stacked widget holding one tab widget for the first three pages and one framed page for each
 * other category, with Reset, Apply, OK and Cancel below. Every page's changed signal re-evaluates
 * Apply for the current category. Apply and Reset act only on that category's pages, while OK
 * applies every page in a fixed order and stores the category that was last shown. The closing
 * flag is set only by OK and Cancel; until then, Esc, Enter, the close request and reject() cannot
 * end the dialog.
 */
#include "ui/FormSettings.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/TavixTApp.h"
#include "ui/SettingsPages.h"
#include "ui/SettingsPagesLists.h"
#include "ui/SettingsResources.h"

namespace {
// Indexed by category in the constructor's item loop, so the order here must follow the category
// order, and there must be at least kSettingsCategoryCount entries.
const char* const kCategoryIcons[] = {":/settings/comparison.svg", ":/settings/odr.svg", ":/settings/filters.svg",
                                      ":/settings/schedule.svg", ":/settings/misc.svg"};

// Uses the enum value directly as the index into the seven-slot pages array.
size_t Slot(SettingsPageId id) { return static_cast<size_t>(id); }
}  // namespace

FormSettings::FormSettings(CTavixTApp& app, SettingsStore& store, int startingCategory, QWidget* parent)
    : QDialog(parent), app(app), store(store) {
    // Registers the resources before the ":/settings/..." icons below are loaded.
    EnsureSettingsResources();
    setObjectName(QStringLiteral("FormSettings"));
    setModal(true);
    // No close box: only OK and Cancel end the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    categories = new QListWidget(this);
    categories->setObjectName(QStringLiteral("control1017"));
    categories->setToolTip(QString::fromUtf8(kCategoryListTooltip));
    categories->setViewMode(QListView::IconMode);
    categories->setFlow(QListView::TopToBottom);
    categories->setWrapping(false);
    categories->setMovement(QListView::Static);
    categories->setResizeMode(QListView::Adjust);
    categories->setIconSize(QSize(32, 32));
    categories->setWordWrap(true);
    categories->setSpacing(2);
    // The 140x80 grid cells hold items with a 136x76 size hint inside a list fixed at 152 pixels,
    // which leaves room for the spacing and the frame.
    categories->setGridSize(QSize(140, 80));
    categories->setFixedWidth(152);
    categories->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    categories->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (int category = 0; category < kSettingsCategoryCount; ++category) {
        auto* item = new QListWidgetItem(QIcon(QString::fromUtf8(kCategoryIcons[category])),
                                         QString::fromStdString(SettingsCategoryText(category)), categories);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        item->setSizeHint(QSize(136, 76));
    }

    // Seven pages fill five categories; the first three share the comparison category as tabs.
    pages[Slot(SettingsPageId::General)] = new FormCategoryComparison(app, store, this);
    pages[Slot(SettingsPageId::Headers)] = new FormCategoryHeaders(app, store, this);
    pages[Slot(SettingsPageId::Attachments)] = new FormCategoryAttachments(app, store, this);
    pages[Slot(SettingsPageId::ODR)] = new FormCategoryODR(app, store, this);
    pages[Slot(SettingsPageId::Filters)] = new FormCategoryFilters(app, store, this);
    pages[Slot(SettingsPageId::Schedule)] = new FormCategorySOS(app, store, this);
    pages[Slot(SettingsPageId::Misc)] = new FormCategoryMisc(app, store, this);

    comparisonTabs = new QTabWidget(this);
    comparisonTabs->setObjectName(QStringLiteral("control1020"));
    for (int tab = 0; tab < 3; ++tab)
        comparisonTabs->addTab(pages[static_cast<size_t>(tab)], QString::fromStdString(ComparisonTabText(tab)));
    pageArea = new QStackedWidget(this);
    pageArea->setObjectName(QStringLiteral("control1019"));
    pageArea->addWidget(comparisonTabs);
    for (SettingsPageId id : {SettingsPageId::ODR, SettingsPageId::Filters, SettingsPageId::Schedule, SettingsPageId::Misc}) {
        // The other categories get a plain frame where the first one has its tabs.
        auto* frame = new QFrame(pageArea);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(2, 2, 2, 2);
        // Adding the page to the frame's layout reparents it to the frame, which is why
        // ShowCategory finds the frame through parentWidget().
        frameLayout->addWidget(pages[Slot(id)]);
        pageArea->addWidget(frame);
    }
    for (CSettingsPage* page : pages) connect(page, &CSettingsPage::changedStateChanged, this, &FormSettings::UpdateApplyButton);

    // Looks up the button's text and tooltip by its numeric id in the shared button table.
    auto makeButton = [this](int id) -> QPushButton* {
        for (const STR_DIALOG_BUTTON& b : SettingsDialogButtons()) {
            if (b.id != id) continue;
            auto* button = new QPushButton(QString::fromUtf8(b.text), this);
            button->setObjectName(QStringLiteral("dialogButton%1").arg(id));
            // An empty tooltip string (first character the terminator) leaves the button without a
            // tooltip.
            if (*b.tooltip) button->setToolTip(QString::fromUtf8(b.tooltip));
            // Enter goes to the focused control, never to a default button.
            button->setAutoDefault(false);
            button->setDefault(false);
            return button;
        }
        return nullptr;
    };
    applyButton = makeButton(1018);
    resetButton = makeButton(1021);
    okButton = makeButton(1016);
    cancelButton = makeButton(1014);
    connect(applyButton, &QPushButton::clicked, this, &FormSettings::ApplyCurrentCategory);
    connect(resetButton, &QPushButton::clicked, this, &FormSettings::ResetCurrentCategory);
    connect(okButton, &QPushButton::clicked, this, &FormSettings::AcceptAll);
    connect(cancelButton, &QPushButton::clicked, this, &FormSettings::CancelDialog);

    auto* body = new QHBoxLayout;
    body->addWidget(categories);
    body->addWidget(pageArea, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(resetButton);
    buttons->addStretch(1);
    buttons->addWidget(applyButton);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    resize(740, 500);

    // Connected before the first ShowCategory; ShowCategory blocks this list's signals when it
    // sets the row, so the two never call each other in a loop.
    connect(categories, &QListWidget::currentRowChanged, this, &FormSettings::ShowCategory);
    // Changing the comparison tab re-evaluates the Apply button.
    connect(comparisonTabs, &QTabWidget::currentChanged, this, &FormSettings::UpdateApplyButton);
    // currentCategory is still -1 here, so the first ShowCategory counts as arriving from another
    // category and opens the comparison tabs at tab 0.
    ShowCategory(ResolveStartingCategory(startingCategory, app.settings.lastCategory));
}

CSettingsPage* FormSettings::Page(SettingsPageId id) const { return pages[Slot(id)]; }

void FormSettings::ShowCategory(int category) {
    // Out-of-range values are ignored, for example the -1 that currentRowChanged sends when the
    // list has no current row.
    if (category < 0 || category >= kSettingsCategoryCount) return;
    // The tab is reset to 0 only when arriving from another category; reselecting the comparison
    // category keeps the user's tab.
    const bool wasComparison = currentCategory == CATEGORY_COMPARISON;
    currentCategory = category;
    setWindowTitle(QString::fromStdString(SettingsWindowTitle(category)));
    {
        // The blocker stops currentRowChanged from calling ShowCategory again while the row is set
        // from code.
        QSignalBlocker block(categories);
        categories->setCurrentRow(category);
    }
    if (category == CATEGORY_COMPARISON) {
        if (!wasComparison) comparisonTabs->setCurrentIndex(0);
        pageArea->setCurrentWidget(comparisonTabs);
    } else {
        // Shows the frame that holds the category's first page.
        pageArea->setCurrentWidget(pages[Slot(PagesOfCategory(category).front())]->parentWidget());
    }
    UpdateApplyButton();
}

void FormSettings::UpdateApplyButton() {
    std::vector<bool> changed;
    // Collects one changed flag per page of the current category; ApplyEnabled turns the flags
    // into the button state.
    for (SettingsPageId id : PagesOfCategory(currentCategory)) changed.push_back(pages[Slot(id)]->IsChanged());
    applyButton->setEnabled(ApplyEnabled(changed));
}

void FormSettings::ApplyPage(CSettingsPage* page) {
    // The flag is read before Apply runs, so filtersApplied is emitted only when this apply had a
    // changed Filters page to write.
    const bool announce = page->IsChanged() && page->PageId() == SettingsPageId::Filters;
    page->Apply();
    if (announce) Q_EMIT filtersApplied();
}

void FormSettings::ApplyCurrentCategory() {
    for (SettingsPageId id : PagesOfCategory(currentCategory)) ApplyPage(pages[Slot(id)]);
    UpdateApplyButton();
}

void FormSettings::ResetCurrentCategory() {
    for (SettingsPageId id : PagesOfCategory(currentCategory)) pages[Slot(id)]->Reset();
    UpdateApplyButton();
}

void FormSettings::AcceptAll() {
    // OK calls Apply on every page in kSettingsPagesInApplyOrder, not only on the current
    // category's pages.
    for (SettingsPageId id : kSettingsPagesInApplyOrder) ApplyPage(pages[Slot(id)]);
    StoreLastCategory(currentCategory, app, store);
    // Set before accept() so that closeEvent and reject() let the dialog end.
    closing = true;
    accept();
}

void FormSettings::CancelDialog() {
    closing = true;
    // Calls QDialog::reject directly, bypassing this class's reject override.
    QDialog::reject();
}

void FormSettings::keyPressEvent(QKeyEvent* event) {
    // Enter and Esc stay with the focused control: neither closes the dialog.
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        // Accepting the event keeps QDialog from treating Esc as reject and Enter as the default
        // button.
        case Qt::Key_Enter: event->accept(); return;
        default: QDialog::keyPressEvent(event);
    }
}

void FormSettings::closeEvent(QCloseEvent* event) {
    // A close request from the system is ignored until OK or Cancel has set closing.
    if (closing) QDialog::closeEvent(event);
    else event->ignore();
}

void FormSettings::reject() {
    // Only Cancel ends the dialog without applying.
    if (closing) QDialog::reject();
}

void RunSettingsDialog(CTavixTApp& app, SettingsStore& store, int startingCategory, QWidget* parent,
                       const std::function<void()>& onFiltersApplied) {
    // The dialog lives on the stack and is destroyed on return; because it is also the context of
    // the connection, the callback is disconnected with it.
    FormSettings dialog(app, store, startingCategory, parent);
    if (onFiltersApplied) QObject::connect(&dialog, &FormSettings::filtersApplied, &dialog, onFiltersApplied);
    dialog.exec();
}
