#pragma once
// The about box: product name, version line and an icon that alternates every second; after
// five seconds the icon stays and the end-of-scan sound plays once.
#include <QDialog>
#include <QTimer>

class QLabel;

class FormAbout : public QDialog {
    Q_OBJECT
public:
    explicit FormAbout(QWidget* parent = nullptr);

    QLabel* TitleLabel() const { return title; }
    QLabel* VersionLabel() const { return version; }
    QLabel* NoticeLabel() const { return notice; }
    QLabel* IconLabel() const { return icon; }
    bool ShowsSecondPicture() const { return second; }
    bool TimersRunning() const { return alternate.isActive() || finish.isActive(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowPicture();

    QLabel* title = nullptr;
    QLabel* version = nullptr;
    QLabel* notice = nullptr;
    QLabel* icon = nullptr;
    QTimer alternate;
    QTimer finish;
    bool second = false;
};
