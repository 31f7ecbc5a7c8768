#pragma once
#include <QDialog>

// The About box: title band with the version, company line and Done.
class wdwAboutPLR : public QDialog {
    Q_OBJECT
public:
    static wdwAboutPLR *instance();
    wdwAboutPLR();

    void Event_Open();
    void cmdDone_Action();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
