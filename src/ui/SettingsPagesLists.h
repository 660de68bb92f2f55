#pragma once
// The settings pages that edit lists: Headers and Attachments Comparison, the prioritized
// mailfolders and the filters. Their rules live in frontend/SettingsListRules.
#include <string>
#include <vector>

#include "frontend/SettingsListRules.h"
#include "ui/SettingsPages.h"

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
