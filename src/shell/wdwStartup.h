#pragma once
#include <QDialog>

// The first window: title band with the version, and the choice between
// checking for updates and going straight to the connect dialog.
class wdwStartup : public QDialog {
    Q_OBJECT
public:
    static wdwStartup *instance();
    wdwStartup();

    void Event_Open();
    void cmdCheckForUpdates_Action();
    void cmdSkipUpdates_Action();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
