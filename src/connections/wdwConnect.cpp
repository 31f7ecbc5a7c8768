/*
 * The connect dialog: the user picks a saved connection or a database type, fills in server fields
 * or picks a file, and Connect proves the connection on a worker thread under the status window
 * before handing it over, saving it first if asked. Picking a type rebuilds the visible rows and
 * clears the fields. Editing the host, port or user name resets the saved-connection popup to its
 * empty row. Loading a saved connection sets those fields under a guard flag so the pick survives.
 * The text handlers copy the fields into Host, Port, Username and Password, and DatabaseType holds
 * the last type seen.
 */
#include "wdwConnect.h"

#include "app/App.h"
#include "ui/WaitState.h"
#include "app/MenuBars.h"
#include "app/modCommon.h"
#include "core/connections/ConnectionRecipe.h"
#include "core/connections/ConnectionWork.h"
#include "connections/ConnectionFields.h"
#include "connections/RequiredFields.h"
#include "connections/StoreFunctions.h"
#include "mainwindow/StatusWindowWait.h"
#include "platform/ProgramSettings.h"
#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"
#include "ui/Seams.h"
#include "ui/WindowInstance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

#include <memory>

namespace {

// Written into the name field when Save is ticked; Connect treats it as no name at all.
const QString kNamePlaceholder = QStringLiteral("connection name");

// A connection or file that did not open: the driver's (or the file's) text
// alone; a failure it gave no text for is still worded.
const modCommon::FailureMessage kConnectFailed{modCommon::Wording::OwnText,
                                               QStringLiteral("An error occurred trying to connect.")};

} // namespace

wdwConnect *wdwConnect::instance()
{
    return WindowInstance<wdwConnect>::get();
}

wdwConnect::wdwConnect()
{
    // Layout makes content, which CreateControls uses as the parent of every control, and
    // Event_Open needs those controls; so this order must hold.
    Layout();
    CreateControls();
    Event_Open();
}

wdwConnect::~wdwConnect() = default;

void wdwConnect::Layout()
{
    content = setUpDialog(this, {
        .name = QStringLiteral("wdwConnect"),
        .title = QStringLiteral("Palomir"),
        // A document window with a close box only: not resizable, no zoom or minimise.
        .flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
        .contentSize = QSize(430, 265),
        .deleteOnClose = true,
        .placement = DialogPlacement::CentredOnFirstShow,
        // Connect is the default button, skipped while it is hidden; there
        // is no cancel button, so Escape does not close the dialog.
        .keys = DialogKeys{.pressDefault = [this] { if (cmdConnect->isVisible()) cmdConnect->click(); },
                           .pressCancel = nullptr},
    });
    // The bar's actions are shared with the other dialogs that use the same bar.
    mnuSheet::instance()->attachTo(this);
}

void wdwConnect::CreateControls()
{
    popSavedConnections = new QComboBox(content);
    nameControl(popSavedConnections, QStringLiteral("popSavedConnections"));
    popSavedConnections->setGeometry(155, 15, 260, 20);
    // Most rows start hidden; Event_Open and the type change handler decide which ones to show.
    popSavedConnections->hide();

    popDatabaseTypes = new QComboBox(content);
    nameControl(popDatabaseTypes, QStringLiteral("popDatabaseTypes"));
    popDatabaseTypes->setGeometry(155, 65, 260, 20);

    txtHost = makeField(content, "txtHost", QRect(155, 95, 140, 22));
    txtHost->hide();
    txtPort = makeField(content, "txtPort", QRect(350, 95, 65, 22));
    txtPort->hide();
    txtUsername = makeField(content, "txtUsername", QRect(155, 125, 260, 22));
    txtUsername->hide();
    txtPassword = makeField(content, "txtPassword", QRect(155, 155, 260, 22));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->hide();

    cbxWindowsAuthentication = new QCheckBox(QStringLiteral("Windows Authentication"), content);
    nameControl(cbxWindowsAuthentication, QStringLiteral("cbxWindowsAuthentication"));
    cbxWindowsAuthentication->setGeometry(155, 185, 260, 20);
    cbxWindowsAuthentication->hide();
    // Disabled here and by every type change, and nothing enables it, so connectionFromFields
    // never asks for the system login.
    cbxWindowsAuthentication->setEnabled(false);

    cbxSaveConnection = new QCheckBox(QStringLiteral("Save connection"), content);
    nameControl(cbxSaveConnection, QStringLiteral("cbxSaveConnection"));
    cbxSaveConnection->setGeometry(15, 230, 130, 20);

    txtConnectionName = makeField(content, "txtConnectionName", QRect(155, 230, 140, 22));
    txtConnectionName->hide();

    cmdConnect = makeButton(content, QStringLiteral("cmdConnect"), QStringLiteral("Connect"), QRect(335, 230, 80, 20),
                            {.isDefault = true});
    cmdConnect->hide();

    lblSavedConnections = makeLabel(content, "lblSavedConnections", QStringLiteral("Saved Connections:"),
                                    QRect(15, 15, 130, 20));
    lblSavedConnections->hide();
    sprSavedConnections = new QFrame(content);
    nameControl(sprSavedConnections, QStringLiteral("sprSavedConnections"));
    sprSavedConnections->setFrameShape(QFrame::HLine);
    sprSavedConnections->setFrameShadow(QFrame::Sunken);
    sprSavedConnections->setGeometry(15, 50, 400, 1);
    sprSavedConnections->hide();
    lblDatabaseTypes = makeLabel(content, "lblDatabaseTypes", QStringLiteral("Database Type:"), QRect(15, 65, 130, 20));
    lblHost = makeLabel(content, "lblHost", QStringLiteral("Server:"), QRect(15, 95, 130, 20));
    lblHost->hide();
    lblPort = makeLabel(content, "lblPort", QStringLiteral("Port:"), QRect(305, 95, 35, 20));
    lblPort->hide();
    lblUsername = makeLabel(content, "lblUsername", QStringLiteral("Username:"), QRect(15, 125, 130, 20));
    lblUsername->hide();
    lblPassword = makeLabel(content, "lblPassword", QStringLiteral("Password:"), QRect(15, 155, 130, 20));
    lblPassword->hide();

    // Change handlers also run for changes made by code; the save option
    // follows the user's clicks only.
    connect(popSavedConnections, &QComboBox::currentIndexChanged, this, &wdwConnect::popSavedConnections_Change);
    connect(popDatabaseTypes, &QComboBox::currentIndexChanged, this, &wdwConnect::popDatabaseTypes_Change);
    connect(txtHost, &QLineEdit::textChanged, this, &wdwConnect::txtHost_TextChange);
    connect(txtPort, &QLineEdit::textChanged, this, &wdwConnect::txtPort_TextChange);
    connect(txtUsername, &QLineEdit::textChanged, this, &wdwConnect::txtUsername_TextChange);
    connect(txtPassword, &QLineEdit::textChanged, this, &wdwConnect::txtPassword_TextChange);
    connect(cbxSaveConnection, &QCheckBox::clicked, this, &wdwConnect::cbxSaveConnection_Action);
    connect(cmdConnect, &QPushButton::clicked, this, &wdwConnect::cmdConnect_Action);
    // One login at a time, and none during another wait.
    WaitState::addCommand(cmdConnect);
}

void wdwConnect::Event_Open()
{
    // A store that cannot be read leaves the popup with its empty row; the
    // dialog opens all the same, and says nothing of it.
    static_cast<void>(modCommon::PopulatePopupMenu(
        QStringLiteral("select * from connection order by connection_name"), popSavedConnections));
    lblSavedConnections->show();
    popSavedConnections->show();
    sprSavedConnections->show();

    {
        // Blocked so that the clear and refill do not run the handler on passing states. Index -1
        // makes the later setCurrentIndex(0) a real change that does emit.
        const QSignalBlocker blocker(popDatabaseTypes);
        popDatabaseTypes->clear();
        popDatabaseTypes->addItems(databaseTypeTexts(true));
        popDatabaseTypes->setCurrentIndex(-1);
    }
    // Selecting the first type from code applies its layout through the change handler.
    popDatabaseTypes->setCurrentIndex(0);
}

void wdwConnect::selectSavedConnectionRow(int row)
{
    // A row past the end is ignored, and a row that is already current raises no change.
    if (popSavedConnections->count() > row)
        popSavedConnections->setCurrentIndex(row);
}

void wdwConnect::placeRows(int contentHeight, int bottomRowTop)
{
    // Resizes the content and moves the bottom row (save box, name field, Connect) to
    // bottomRowTop; for example, server kinds pass 235 and 200, and file kinds pass 145 and 110.
    setContentSize(this, QSize(430, contentHeight));
    for (QWidget *w : {static_cast<QWidget *>(cbxSaveConnection), static_cast<QWidget *>(txtConnectionName),
                       static_cast<QWidget *>(cmdConnect)})
        moveTop(w, bottomRowTop);
}

void wdwConnect::popSavedConnections_Change()
{
    // Returns while a load is running, because the load moves this popup itself and restores the
    // pick at the end.
    if (m_loadingSavedConnection)
        return;
    SavedConnectionListIndex = popSavedConnections->currentIndex();

    // Any pick, the empty row included, unticks the save option and hides and clears its name.
    cbxSaveConnection->setChecked(false);
    cbxSaveConnection->show();
    cbxSaveConnection->setText(QStringLiteral("Save connection"));
    txtConnectionName->hide();
    txtConnectionName->clear();

    // Row 0 is the empty row and -1 means none; neither loads anything.
    if (SavedConnectionListIndex <= 0)
        return;
    m_loadingSavedConnection = true;
    // Loading selects the stored type and sets the fields. Each of those changes calls
    // selectSavedConnectionRow(0) and moves this popup, which is why the guard is set around the
    // load.
    const Outcome loaded = modCommon::ShowConnectionDetails(popSavedConnections->itemText(SavedConnectionListIndex),
                                                            popDatabaseTypes, txtHost, txtPort, txtUsername,
                                                            txtPassword, cbxWindowsAuthentication, this);
    // Focus goes to the password, which is never stored, even when the load failed.
    txtPassword->setFocus();
    if (!loaded) {
        const QString sentence = QStringLiteral("An error occurred trying to display connection details.");
        modCommon::ShowFailure(loaded, {modCommon::Wording::Sentence, sentence}, this);
        // After a failure the pick falls back to the empty row.
        SavedConnectionListIndex = 0;
    }
    // The loading itself moved the popup to its empty row; show the pick again.
    selectSavedConnectionRow(SavedConnectionListIndex);
    m_loadingSavedConnection = false;
}

void wdwConnect::popDatabaseTypes_Change()
{
    const QString type = popDatabaseTypes->currentText();
    // Only a different type resets the saved pick; the same text selected again leaves it.
    if (DatabaseType != type)
        selectSavedConnectionRow(0);
    DatabaseType = type;

    for (QWidget *w : {static_cast<QWidget *>(lblHost), static_cast<QWidget *>(txtHost),
                       static_cast<QWidget *>(lblPort), static_cast<QWidget *>(txtPort),
                       static_cast<QWidget *>(lblUsername), static_cast<QWidget *>(txtUsername),
                       static_cast<QWidget *>(lblPassword), static_cast<QWidget *>(txtPassword),
                       static_cast<QWidget *>(cbxWindowsAuthentication)})
        w->hide();
    cbxWindowsAuthentication->setEnabled(false);
    cmdConnect->hide();

    // Clearing runs the text handlers, which copy the empty texts and may reset the saved pick.
    txtHost->clear();
    txtPort->clear();
    txtUsername->clear();
    txtPassword->clear();

    const DatabaseKind kind = kindChosenIn(popDatabaseTypes);
    // Any kind that is neither a server nor a file leaves all rows and Connect hidden.
    if (isServerKind(kind)) {
        placeRows(235, 200);
        moveTop(lblHost, 95);
        moveTop(txtHost, 95);
        moveTop(lblPort, 95);
        moveTop(txtPort, 95);
        moveTop(lblUsername, 125);
        moveTop(txtUsername, 125);
        moveTop(lblPassword, 155);
        moveTop(txtPassword, 155);
        for (QWidget *w : {static_cast<QWidget *>(lblHost), static_cast<QWidget *>(txtHost),
                           static_cast<QWidget *>(lblPort), static_cast<QWidget *>(txtPort),
                           static_cast<QWidget *>(lblUsername), static_cast<QWidget *>(txtUsername),
                           static_cast<QWidget *>(lblPassword), static_cast<QWidget *>(txtPassword)})
            w->show();
        cmdConnect->show();
        cbxSaveConnection->show();
        // Written after the clears above. When a saved connection is loaded, its stored port is
        // set after this handler and replaces this value.
        txtPort->setText(ProgramSettings::defaultPort(kind));
    } else if (isFileKind(kind)) {
        // File kinds show no server rows and no save option.
        placeRows(145, 110);
        cmdConnect->show();
        cbxSaveConnection->hide();
    }
}

void wdwConnect::mirrorText(const QString &text, QString &property)
{
    // Compared with the copied member, so the pick is reset only when the text really differs from
    // the last one seen.
    if (text != property)
        selectSavedConnectionRow(0);
    property = text;
}

void wdwConnect::txtHost_TextChange()
{
    mirrorText(txtHost->text(), Host);
}

void wdwConnect::txtPort_TextChange()
{
    mirrorText(txtPort->text(), Port);
}

void wdwConnect::txtUsername_TextChange()
{
    mirrorText(txtUsername->text(), Username);
}

void wdwConnect::txtPassword_TextChange()
{
    // A password change never moves the saved-connection popup.
    Password = txtPassword->text();
}

void wdwConnect::cbxSaveConnection_Action()
{
    if (cbxSaveConnection->isChecked()) {
        cbxSaveConnection->setText(QStringLiteral("Save connection:"));
        txtConnectionName->setText(kNamePlaceholder);
        txtConnectionName->show();
        txtConnectionName->setFocus();
        txtConnectionName->selectAll();
    } else {
        cbxSaveConnection->setText(QStringLiteral("Save connection"));
        txtConnectionName->clear();
        txtConnectionName->hide();
    }
}

void wdwConnect::cmdConnect_Action()
{
    const QString type = popDatabaseTypes->currentText();
    auto caution = [this](const QString &message, const QString &title) {
        modCommon::ShowMessage(message, modCommon::IconCaution, title, this);
    };
    const QString connectTitle = QStringLiteral("Connect");
    const QString errorTitle = QStringLiteral("Error");

    // A blank type is refused before anything else is read.
    if (type.trimmed().isEmpty()) {
        caution(QStringLiteral("Please select a Database Type."), connectTitle);
        return;
    }
    const DatabaseKind kind = kindChosenIn(popDatabaseTypes);
    const bool server = isServerKind(kind);
    const ConnectionDetails details = connectionFromFields(kind, txtHost, txtPort, txtUsername, txtPassword,
                                                           cbxWindowsAuthentication);
    if (server) {
        // Only server kinds are checked. The password is passed as a value, so an empty password
        // is refused as well.
        if (const QString missing = missingServerField(details.host, details.port, details.username, details.password);
            !missing.isEmpty()) {
            caution(missing, connectTitle);
            return;
        }
    }

    // The prompt the save option writes is no name.
    if (txtConnectionName->text().trimmed() == kNamePlaceholder)
        txtConnectionName->clear();

    const bool save = cbxSaveConnection->isChecked();
    const QString name = txtConnectionName->text().trimmed();
    // The name checks run before connecting, so an empty or taken name is refused without a login.
    if (save) {
        if (name.isEmpty()) {
            caution(QStringLiteral("A name must be entered to save this connection."), connectTitle);
            return;
        }
        SettingsStore store = modCommon::SettingsStoreOf();
        // An empty path means the support folder is unknown, so there is no file to check or
        // write.
        if (store.databasePath().isEmpty()) {
            caution(QStringLiteral("The settings file's location is unknown."), errorTitle);
            return;
        }
        const SettingsStore::NameCheck saved = store.nameExists(name);
        if (!saved.outcome) {
            // OwnText with an empty sentence: if the failure's text is blank, FailureText falls
            // back to its generic line.
            modCommon::ShowFailure(saved.outcome, {modCommon::Wording::OwnText, QString()}, this);
            return;
        }
        if (saved.exists) {
            caution(QStringLiteral("A saved connection with the name '") + name
                        + QStringLiteral("' already exists. Please enter a different name."),
                    connectTitle);
            return;
        }
    }

    ConnectionDetails proven = details;
    // For file kinds, the server details are replaced by the chosen file's absolute path; an empty
    // choice ends the command.
    if (isFileKind(kind)) {
        const QString chosen = Seams::openFile(this, QString(), QString());
        if (chosen.isEmpty())
            return;
        proven = {.kind = kind, .databaseFile = QFileInfo(chosen).absoluteFilePath()};
    } else if (!server) {
        return; // a type the dialog does not know opens nothing
    }

    // The login, or the file's opening (another program's lock on it can
    // hold that for seconds), runs on a thread of its own under the status
    // window; the proven connection is held there until the command has ended.
    auto proof = std::make_shared<Outcome>();
    // proof is shared by the worker, which writes it, and the end handler, which reads it
    // afterwards. The lambda captures copies of the details and connector paths, so the thread
    // never touches the dialog's fields.
    ConnectionWork::Work login = [proof, proven, classPath = App::instance()->ConnectorPaths](
                                     ConnectionWork::Worker &worker) {
        const auto connection = ConnectionRecipe::open(ConnectionRecipe::Purpose::ServerCheck, proven, classPath,
                                                       worker.interrupter());
        *proof = connection->outcome();
        // The outcome is written before answer(); only a connection that opened is then held.
        worker.answer();
        if (connection->isConnected())
            worker.holdUntilReleased();
    };
    // A file's connection is never saved.
    waitUnderStatusWindow(this, this, QStringLiteral("Connecting."), std::move(login),
                          [this, proof, proven, save = save && server, name, type, connectTitle](
                              ConnectionWork::End end) {
        // Stopped: nothing is shown, the dialog keeps the entries.
        if (end == ConnectionWork::End::Stopped)
            return;
        // A thread that could not start is reported as a connection that did not open, with its
        // own text.
        if (end == ConnectionWork::End::NoThread)
            *proof = Outcome::failed(ResultNotConnected, ConnectionWork::noThreadText());
        if (!*proof) {
            modCommon::ShowFailure(*proof, kConnectFailed, this);
            return;
        }
        // save was narrowed to server kinds when captured. Saving happens only after a good proof.
        if (save) {
            // Stores the popup text captured when Connect was pressed, with the proven server
            // details. Whether the save succeeds or fails, the hand-over below still runs.
            const Outcome stored = modCommon::AddConnection(name, type, proven.host, proven.port, proven.username);
            if (stored)
                modCommon::ShowMessage(QStringLiteral("Connection saved successfully."), modCommon::IconNote,
                                       connectTitle, this);
            else
                modCommon::ShowFailure(stored,
                                       {modCommon::Wording::SentenceThenCause,
                                        QStringLiteral("An error occurred trying to save connection.")},
                                       this);
        }
        // The proving connection stays open until the hand-over has ended.
        HandOver(proven);
    });
}
