#include "Seams.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace {

void qtMessage(const QString &message, int icon, const QString &title, QWidget *parent)
{
    QMessageBox box(icon == 1 ? QMessageBox::Warning : QMessageBox::Information, title, message,
                    QMessageBox::Ok, parent);
    // A driver's error text must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

QString qtOpenFile(QWidget *parent, const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString qtSaveFile(QWidget *parent, const QString &caption, const QString &suggestedName, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggestedName, filter);
}

int qtScreenWidth()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() : 1024;
}

} // namespace

std::function<void(const QString &, int, const QString &, QWidget *)> Seams::message = qtMessage;
std::function<QString(QWidget *, const QString &, const QString &)> Seams::openFile = qtOpenFile;
std::function<QString(QWidget *, const QString &, const QString &, const QString &)> Seams::saveFile = qtSaveFile;
std::function<bool(const QUrl &)> Seams::openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
std::function<void()> Seams::quit = [] { QApplication::quit(); };
std::function<QDate()> Seams::today = [] { return QDate::currentDate(); };
std::function<int()> Seams::availableScreenWidth = qtScreenWidth;

void Seams::restoreDefaults()
{
    message = qtMessage;
    openFile = qtOpenFile;
    saveFile = qtSaveFile;
    openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    quit = [] { QApplication::quit(); };
    today = [] { return QDate::currentDate(); };
    availableScreenWidth = qtScreenWidth;
}
