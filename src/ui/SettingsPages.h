#pragma once
// The pages of the settings dialog and what they share. Each page loads its controls from the
// application object when it is made, marks itself changed at any key press or left click
// inside it, and writes its values (to the application object, the settings store and its
// data file) only when it is applied. The rules live in frontend/SettingsRules. The pages
// that edit lists (headers, attachments, prioritized mailfolders, filters) are in
// SettingsPagesLists.h.
#include <QWidget>
#include <string>

#include "frontend/SettingsRules.h"

class CTavixTApp;
class SettingsStore;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QTableWidget;
class QTreeWidget;

class CSettingsPage : public QWidget {
    Q_OBJECT
public:
    CSettingsPage(SettingsPageId id, CTavixTApp& app, SettingsStore& store, QWidget* parent);

    SettingsPageId PageId() const { return pageId; }
    int Category() const { return CategoryOfPage(pageId); }
    bool IsChanged() const { return changed; }
    // Does nothing unless the page is changed; clears the flag. False when a value or file
    // could not be written (the values in memory are applied anyway).
    bool Apply();
    // Puts the reset values into the controls and marks the page changed.
    void Reset();
    void MarkChanged();

Q_SIGNALS:
    // The page's changed flag, whenever it is set or cleared (the dialog's Apply button).
    void changedStateChanged(bool changed);

protected:
    virtual bool ApplyValues() = 0;
    virtual void ResetValues() = 0;
    // Every control of the page reports its key presses and left clicks.
    void WatchControls();
    bool eventFilter(QObject* watched, QEvent* event) override;

    CTavixTApp& app;
    SettingsStore& store;

private:
    SettingsPageId pageId;
    bool changed = false;
};

// General (comparison criteria, first tab).
class FormCategoryComparison : public CSettingsPage {
    Q_OBJECT
public:
    FormCategoryComparison(CTavixTApp& app, SettingsStore& store, QWidget* parent);
    STR_GENERAL_PAGE Values() const;

protected:
    bool ApplyValues() override;
    void ResetValues() override;

private:
    void Show(const STR_GENERAL_PAGE& page);
    QCheckBox* leading;
    QCheckBox* trailing;
    QRadioButton* skipMessage;
    QRadioButton* compareBasic;
};

// Scan on Schedule.
class FormCategorySOS : public CSettingsPage {
    Q_OBJECT
public:
    FormCategorySOS(CTavixTApp& app, SettingsStore& store, QWidget* parent);
    STR_SCHEDULE_PAGE Values() const;
    // The program the autostart entry runs; the running executable unless set.
    void SetExecutablePath(const std::string& path) { executablePath = path; }

protected:
    bool ApplyValues() override;
    void ResetValues() override;

private:
    void Show(const STR_SCHEDULE_PAGE& page);
    QCheckBox* startWithWindows;
    QCheckBox* days[7];
    std::string executablePath;
};

// Misc.
class FormCategoryMisc : public CSettingsPage {
    Q_OBJECT
public:
    FormCategoryMisc(CTavixTApp& app, SettingsStore& store, QWidget* parent);
    STR_MISC_PAGE Values() const { return model; }

protected:
    bool ApplyValues() override;
    void ResetValues() override;

private:
    void Show();
    STR_MISC_PAGE model;
    QCheckBox* mailfolders;
    QCheckBox* accounts;
    QCheckBox* extraWarnings;
    QCheckBox* playSound;
    QCheckBox* showInfoBox;
    QSlider* speed;
    QCheckBox* useMork;
};
