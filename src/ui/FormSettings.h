#pragma once
// The settings dialog: five categories on the left, the page of the chosen category on the
// right (three tabs for the comparison criteria), and Apply, Reset, OK and Cancel. Every
// page applies itself through the settings store and the data files; nothing is returned.
#include <QDialog>
#include <array>
#include <functional>

#include "frontend/SettingsRules.h"

class CTavixTApp;
class CSettingsPage;
class SettingsStore;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;

class FormSettings : public QDialog {
    Q_OBJECT
public:
    // startingCategory: 0-4 opens that category; any other value the one stored as
    // Settings/LastCategory.
    FormSettings(CTavixTApp& app, SettingsStore& store, int startingCategory, QWidget* parent = nullptr);

    int CurrentCategory() const { return currentCategory; }
    void ShowCategory(int category);
    CSettingsPage* Page(SettingsPageId id) const;
    QPushButton* ApplyButton() const { return applyButton; }

    // The dialog's buttons.
    void ApplyCurrentCategory();
    void ResetCurrentCategory();
    void AcceptAll();
    void CancelDialog();

Q_SIGNALS:
    // The filter list or Filters/Match was applied: the main window refreshes its filter
    // indicator.
    void filtersApplied();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void ApplyPage(CSettingsPage* page);
    void UpdateApplyButton();

    CTavixTApp& app;
    SettingsStore& store;
    int currentCategory = -1;
    bool closing = false;
    QListWidget* categories;
    QStackedWidget* pageArea;
    QTabWidget* comparisonTabs;
    std::array<CSettingsPage*, 7> pages{};
    QPushButton* applyButton;
    QPushButton* resetButton;
    QPushButton* okButton;
    QPushButton* cancelButton;
};

// Opens the dialog modally over parent; onFiltersApplied runs each time the Filters page
// is applied. Returns when the dialog has closed.
void RunSettingsDialog(CTavixTApp& app, SettingsStore& store, int startingCategory, QWidget* parent,
                       const std::function<void()>& onFiltersApplied = {});
