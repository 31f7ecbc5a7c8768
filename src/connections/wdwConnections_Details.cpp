// The manager's details page: one saved connection's type, server, port and
// user name, with Test Connection, Save and Cancel. The password typed here
// serves the test only and is never stored.
#include "wdwConnections.h"
#include "ui/WaitState.h"

#include "app/App.h"
#include "app/modCommon.h"
#include "core/connections/ConnectionRecipe.h"
#include "core/connections/ConnectionWork.h"
#include "connections/ConnectionFields.h"
#include "connections/RequiredFields.h"
#include "connections/StoreFunctions.h"
#include "mainwindow/StatusWindowWait.h"
#include "platform/ProgramSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTreeWidget>

#include <memory>

void wdwConnections::cmdEditConnection_Action()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    {
        // Refilling is not a choice of type: only the stored type, selected
        // by the store below, runs the change handler.
        const QSignalBlocker blocker(popDatabaseTypes);
        popDatabaseTypes->clear();
        popDatabaseTypes->addItems(databaseTypeTexts(false));
        popDatabaseTypes->setCurrentIndex(-1);
    }
    const Outcome loaded = modCommon::ShowConnectionDetails(cellText(row, 0), popDatabaseTypes, txtHost, txtPort,
                                                            txtUsername, txtPassword, cbxWindowsAuthentication, this);
    if (!loaded) {
        const QString sentence = QStringLiteral("An error occurred trying to display connection details.");
        caution(modCommon::FailureText(loaded, {modCommon::Wording::Sentence, sentence}), QStringLiteral("Error"));
        return;
    }
    pnlConnections->setCurrentIndex(1);
}

void wdwConnections::popDatabaseTypes_Change()
{
    cbxWindowsAuthentication->hide();
    cbxWindowsAuthentication->setEnabled(false);
    const DatabaseKind kind = kindChosenIn(popDatabaseTypes);
    if (isServerKind(kind))
        txtPort->setText(ProgramSettings::defaultPort(kind));
}

void wdwConnections::txtHost_TextChange()
{
    EnableDisableTestConnectionButton();
}

void wdwConnections::txtPort_TextChange()
{
    EnableDisableTestConnectionButton();
}

void wdwConnections::txtUsername_TextChange()
{
    EnableDisableTestConnectionButton();
}

void wdwConnections::txtPassword_TextChange()
{
    EnableDisableTestConnectionButton();
}

void wdwConnections::EnableDisableTestConnectionButton()
{
    WaitState::setEnabled(cmdTestConnection, !txtHost->text().trimmed().isEmpty() && !txtPort->text().trimmed().isEmpty()
                                  && !txtUsername->text().trimmed().isEmpty()
                                  && !txtPassword->text().trimmed().isEmpty());
}

void wdwConnections::cbxWindowsAuthentication_Action()
{
    if (cbxWindowsAuthentication->isChecked()) {
        txtUsername->setEnabled(false);
        txtUsername->clear();
        txtPassword->setEnabled(false);
        txtPassword->clear();
    } else {
        txtUsername->setEnabled(true);
        txtPassword->setEnabled(true);
    }
    EnableDisableTestConnectionButton();
}

void wdwConnections::cmdTestConnection_Action()
{
    const DatabaseKind kind = kindChosenIn(popDatabaseTypes);
    if (!isServerKind(kind))
        return;
    const ConnectionDetails details = connectionFromFields(kind, txtHost, txtPort, txtUsername, txtPassword,
                                                           cbxWindowsAuthentication);
    // The class path is the drivers' one, as for the connect command's
    // check. The login runs on a thread of its own under the status window.
    auto proof = std::make_shared<Outcome>();
    ConnectionWork::Work login = [proof, details, classPath = App::instance()->ConnectorPaths](
                                     ConnectionWork::Worker &worker) {
        *proof = ConnectionRecipe::open(ConnectionRecipe::Purpose::ServerCheck, details, classPath,
                                        worker.interrupter())
                     ->outcome();
    };
    waitUnderStatusWindow(this, this, QStringLiteral("Connecting."), std::move(login),
                          [this, proof](ConnectionWork::End end) {
        // Stopped: nothing is shown, the page keeps its fields.
        if (end == ConnectionWork::End::Stopped)
            return;
        if (end == ConnectionWork::End::NoThread)
            *proof = Outcome::failed(ResultNotConnected, ConnectionWork::noThreadText());
        if (*proof)
            modCommon::ShowMessage(QStringLiteral("Test successful."), modCommon::IconNote,
                                   QStringLiteral("Connection"), this);
        else
            // The driver's text alone; a failure it gave no text for is still worded.
            modCommon::ShowFailure(
                *proof, {modCommon::Wording::OwnText, QStringLiteral("An error occurred trying to connect.")}, this);
    });
}

void wdwConnections::cmdCancel_Action()
{
    HideConnectionDetails();
}

void wdwConnections::cmdSave_Action()
{
    QString type = popDatabaseTypes->currentText();
    const QString host = txtHost->text().trimmed();
    const QString port = txtPort->text().trimmed();
    const QString username = txtUsername->text().trimmed();
    if (isServerKind(kindChosenIn(popDatabaseTypes))) {
        // The password here serves Test Connection only: it is not asked for.
        if (const QString missing = missingServerField(host, port, username); !missing.isEmpty()) {
            caution(missing, QStringLiteral("Connection"));
            return;
        }
    }

    const int row = selectedRow();
    // A stored type that the popup does not offer selects nothing; the page
    // cannot change the type, so the stored one (shown in the list) is kept
    // rather than overwritten with an empty text.
    if (type.isEmpty())
        type = cellText(row, 1);
    if (const Outcome saved = modCommon::UpdateConnection(cellText(row, 0), type, host, port, username))
        modCommon::ShowMessage(QStringLiteral("Connection saved successfully."), modCommon::IconNote,
                               QStringLiteral("Connect"), this);
    else
        caution(modCommon::FailureText(saved, {modCommon::Wording::SentenceThenCause,
                                               QStringLiteral("An error occurred trying to save connection.")}),
                QStringLiteral("Error"));
    HideConnectionDetails();
    PopulateConnectionsListBox();
}

int wdwConnections::HideConnectionDetails()
{
    pnlConnections->setCurrentIndex(0);
    txtHost->clear();
    txtPort->clear();
    txtUsername->clear();
    txtPassword->clear();
    lstConnections->setFocus();
    return 0;
}
