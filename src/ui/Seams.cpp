#include "Seams.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

namespace {

// For as long as a box or file dialog runs its loop over parent: parent and
// the widgets it lies in are not deleted. A window that deletes itself once
// closed can be closed from under its box (an accessibility action presses
// its buttons past the box's hold on the mouse and keys), and its deferred
// delete, run inside the box's loop, freed the box on the stack with it.
// Such deletes follow once the box has returned.
class KeptUnderBox : public QObject {
public:
    explicit KeptUnderBox(QWidget *parent)
    {
        for (QWidget *w = parent; w; w = w->parentWidget()) {
            m_kept << w;
            w->installEventFilter(this);
        }
    }
    ~KeptUnderBox() override
    {
        for (const QPointer<QWidget> &w : std::as_const(m_kept)) {
            if (!w)
                continue;
            w->removeEventFilter(this);
            if (m_deleteAsked.contains(w.data()))
                QCoreApplication::postEvent(w, new QDeferredDeleteEvent);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::DeferredDelete)
            return false;
        m_deleteAsked << watched;
        return true;
    }

private:
    QList<QPointer<QWidget>> m_kept;
    QList<QObject *> m_deleteAsked;
};

void qtMessage(const QString &message, int icon, const QString &title, QWidget *parent)
{
    const KeptUnderBox kept(parent);
    QMessageBox box(icon == 1 ? QMessageBox::Warning : QMessageBox::Information, title, message,
                    QMessageBox::Ok, parent);
    // A driver's error text must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

QString qtOpenFile(QWidget *parent, const QString &caption, const QString &filter)
{
    const KeptUnderBox kept(parent);
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString qtSaveFile(QWidget *parent, const QString &caption, const QString &suggestedName, const QString &filter)
{
    const KeptUnderBox kept(parent);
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
