#pragma once
#include "platform/DatabaseKind.h"
#include <QDialog>
#include <QString>

struct ConnectionDetails;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The connect dialog: database type, server, port, user name and password, or
// a saved connection, optionally saved under a name; Connect proves the
// connection and hands it to the main window. Setting a control from code
// runs its change handler, as a user's change does: the set-up and the
// loading of a saved connection rely on that.
class wdwConnect : public QDialog {
    Q_OBJECT
public:
    static wdwConnect *instance();
    wdwConnect();
    ~wdwConnect() override;

    // The database type whose layout is shown; empty until the first type change.
    QString DatabaseType;
    // The last texts seen in the server, port, user-name and password fields.
    QString Host;
    QString Port;
    QString Username;
    QString Password;
    // The row of popSavedConnections being loaded.
    int SavedConnectionListIndex = 0;

    void popSavedConnections_Change();
    void popDatabaseTypes_Change();
    void txtHost_TextChange();
    void txtPort_TextChange();
    void txtUsername_TextChange();
    void txtPassword_TextChange();
    void cbxSaveConnection_Action();
    void cmdConnect_Action();

private:
    // The window settings and its menu bar.
    void Layout();
    // The controls with their settings and handlers.
    void CreateControls();
    void Event_Open();
    // Moves the rows for a type: content height and the top of the bottom row.
    void placeRows(int contentHeight, int bottomRowTop);
    void selectSavedConnectionRow(int row);
    void mirrorText(const QString &text, QString &property);

    // The hand-over of a proven connection to the main window; closes the dialog.
    void HandOver(ConnectionDetails connection);
    void arrangeBrowseLists(DatabaseKind kind);

    // The area below the menu bar that holds the controls.
    QWidget *content = nullptr;
    QComboBox *popSavedConnections = nullptr;
    QComboBox *popDatabaseTypes = nullptr;
    QLineEdit *txtHost = nullptr;
    QLineEdit *txtPort = nullptr;
    QLineEdit *txtUsername = nullptr;
    QLineEdit *txtPassword = nullptr;
    QCheckBox *cbxWindowsAuthentication = nullptr;
    QCheckBox *cbxSaveConnection = nullptr;
    QLineEdit *txtConnectionName = nullptr;
    QPushButton *cmdConnect = nullptr;
    QLabel *lblSavedConnections = nullptr;
    QFrame *sprSavedConnections = nullptr;
    QLabel *lblDatabaseTypes = nullptr;
    QLabel *lblHost = nullptr;
    QLabel *lblPort = nullptr;
    QLabel *lblUsername = nullptr;
    QLabel *lblPassword = nullptr;

    // Set while a saved connection is being loaded: the loading's own field
    // changes move the popup, which must not start another load.
    bool m_loadingSavedConnection = false;
};
