/*
 * Builds the red band and the grey company line as named child widgets at fixed positions, then
 * fills in the band's version text separately. setBandVersion finds the version label by the name
 * buildTitleBand gives it, so the band must be built first; on a window without that label it does
 * nothing.
 */
#include "TitleBand.h"

#include "app/App.h"
#include "ui/Controls.h"

#include <QFrame>
#include <QLabel>

void buildTitleBand(QWidget *window, int width)
{
    auto *band = new QFrame(window);
    nameControl(band, QStringLiteral("rctRedBackdrop"));
    band->setGeometry(0, 0, width, 38);
    band->setFrameShape(QFrame::NoFrame);
    // Without autofill the band would not paint its palette's Window colour, and the window's own
    // background would show through.
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, QColor(255, 0, 0));
    band->setPalette(pal);

    auto *title = new QLabel(band);
    nameControl(title, QStringLiteral("cnvAppTitle"));
    title->setGeometry(10, 10, 148, 18);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    title->setPixmap(Pictures::app_title());
    title->setFocusPolicy(Qt::NoFocus);

    auto *version = new QLabel(band);
    nameControl(version, QStringLiteral("txtVersion"));
    // The label's place is fixed and does not follow width: it spans x 240 to 390, so any band
    // narrower than 390 clips it.
    version->setGeometry(240, 10, 150, 20);
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    version->setFont(smallSystemFont());
    QPalette vp = version->palette();
    vp.setColor(QPalette::WindowText, QColor(255, 255, 255));
    version->setPalette(vp);
}

void setBandVersion(QWidget *window)
{
    // The text comes from App::VersionText, built from the major, minor and revision numbers.
    if (auto *v = findControlAs<QLabel>(window, QStringLiteral("txtVersion")))
        v->setText(App::VersionText(App::VersionMajor(), App::VersionMinor(), App::VersionRevision()));
}

void buildCompanyInfo(QWidget *window, const QRect &geometry)
{
    auto *info = new QLabel(QStringLiteral("Palomir searches your databases without SQL."), window);
    nameControl(info, QStringLiteral("lblCompanyInfo"));
    info->setGeometry(geometry);
    info->setFont(smallSystemFont());
    QPalette palette = info->palette();
    palette.setColor(QPalette::WindowText, QColor(102, 102, 102));
    info->setPalette(palette);
}
