#pragma once
// The seven pages of the settings dialog. Each page loads its controls from the application
// object when it is made, marks itself changed at any key press or left click inside it,
// and writes its values (to the application object, the settings store and its data file)
// only when it is applied. The rules live in frontend/SettingsRules and SettingsListRules.
#include <QWidget>
#include <string>

#include "frontend/SettingsListRules.h"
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

// Headers Comparison and Attachments Comparison: a mode and a working list of names.
class FormCategoryNameList : public CSettingsPage {
    Q_OBJECT
public:
    FormCategoryNameList(NameListKind kind, CTavixTApp& app, SettingsStore& store, QWidget* parent);
    const CNameListPage& Model() const { return model; }

protected:
    bool ApplyValues() override;
    void ResetValues() override;

private:
    void ShowModel();
    void UpdateEnabling();
    std::vector<int> SelectedRows() const;
    void AddName();
    void UpdateName();
    void RemoveName();

    CNameListPage model;
    QButtonGroup* modes;
    QTreeWidget* list;
    QLineEdit* field;
    QPushButton* addButton;
    QPushButton* updateButton;
    QPushButton* removeButton;
};

class FormCategoryHeaders : public FormCategoryNameList {
    Q_OBJECT
public:
    FormCategoryHeaders(CTavixTApp& app, SettingsStore& store, QWidget* parent)
        : FormCategoryNameList(NameListKind::Headers, app, store, parent) {}
};

class FormCategoryAttachments : public FormCategoryNameList {
    Q_OBJECT
public:
    FormCategoryAttachments(CTavixTApp& app, SettingsStore& store, QWidget* parent)
        : FormCategoryNameList(NameListKind::Attachments, app, store, parent) {}
};

// Originals Detection Rules: the prioritized mailfolders.
class FormCategoryODR : public CSettingsPage {
    Q_OBJECT
public:
    FormCategoryODR(CTavixTApp& app, SettingsStore& store, QWidget* parent);
    const CPrioritizedPage& Model() const { return model; }

protected:
    bool ApplyValues() override;
    void ResetValues() override {}

private:
    void ShowModel(const std::vector<int>& selection);
    void UpdateEnabling();
    std::vector<int> SelectedRows() const;

    CPrioritizedPage model;
    QListWidget* list;
    QPushButton* upButton;
    QPushButton* downButton;
    QPushButton* removeButton;
};

// Filters.
class FormCategoryFilters : public CSettingsPage {
    Q_OBJECT
public:
    FormCategoryFilters(CTavixTApp& app, SettingsStore& store, QWidget* parent);
    const CFiltersPage& Model() const { return model; }

protected:
    bool ApplyValues() override;
    void ResetValues() override {}

private:
    void ShowModel(const std::vector<int>& selection, int scrollTo);
    void FillOptions(int criterion);
    void UpdateEnabling();
    std::vector<int> SelectedRows() const;
    STR_FILTER_FIELDS Fields() const;
    void ShowEdit(const STR_FILTER_EDIT& edit);
    void MoveUp();
    void MoveDown();
    void EditFilter();
    void DeleteFilters();
    void FilteringClicked();

    CFiltersPage model;
    QCheckBox* filtering;
    QRadioButton* anyButton;
    QRadioButton* allButton;
    QTableWidget* list;
    QPushButton* upButton;
    QPushButton* downButton;
    QPushButton* editButton;
    QPushButton* deleteButton;
    QComboBox* criterion;
    QComboBox* option;
    QCheckBox* matchCase;
    QLineEdit* text;
    QDateEdit* date;
    QPushButton* addButton;
    QPushButton* updateButton;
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
