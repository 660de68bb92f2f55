#pragma once
// The information box: every notice, question and report of the program goes through
// ShowInfoBox, which shows FormInfo modally.
#include <QDialog>
#include <QIcon>
#include <functional>

#include "frontend/InfoBox.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class FormInfo : public QDialog {
    Q_OBJECT
public:
    FormInfo(const STR_INFO_REQUEST& request, const QIcon& icon, QWidget* parent);

    const STR_INFO_BOX& Box() const { return box; }
    QLabel* TextLabel() const { return textLabel; }
    QPlainTextEdit* ExtraBox() const { return extraBox; }
    QPushButton* Button1() const { return button1; }
    QPushButton* Button2() const { return button2; }
    QLabel* IconLabel() const { return iconLabel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

private:
    void PressButton1();
    void PressButton2();
    void PlaceControls();

    STR_INFO_REQUEST request;
    STR_INFO_BOX box;
    QLabel* textLabel = nullptr;
    QPlainTextEdit* extraBox = nullptr;
    QPushButton* button1 = nullptr;
    QPushButton* button2 = nullptr;
    QLabel* iconLabel = nullptr;
    int lineHeight = 17;
};

// Shows the box modally over parent (the main window when parent is null and one exists) and
// returns true when it was closed through button 1 or Enter.
bool ShowInfoBox(const STR_INFO_REQUEST& request, QWidget* parent = nullptr, const QIcon& icon = QIcon());
// The simple form: a text, optionally a caption and an extra text, one button.
bool ShowInfoBox(const std::string& text, const std::string& caption = {}, const std::string& extraText = {},
                 QWidget* parent = nullptr);

// Tests: when set, ShowInfoBox hands the prepared box to this function instead of showing
// it and returns its answer.
using InfoBoxHook = std::function<bool(const STR_INFO_BOX&, const STR_INFO_REQUEST&)>;
void SetInfoBoxHook(InfoBoxHook hook);

// Text of the program (CR LF line ends) for a Qt widget.
QString QtText(const std::string& text);
