#include "wdwMain.h"

#include "app/App.h"
#include "app/MenuBars.h"
#include "datefield/DateFieldZRN.h"
#include "ui/BrowseLists.h"
#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"
#include "ui/KeyboardFocus.h"
#include "ui/Seams.h"
#include "ui/WaitState.h"
#include "ui/WindowInstance.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {
// The window's contents are placed once a resize has settled, not during the drag.
constexpr int kResizeSettleMs = 150;
} // namespace

wdwMain *wdwMain::instance()
{
    const bool fresh = !WindowInstance<wdwMain>::existing();
    wdwMain *w = WindowInstance<wdwMain>::get();
    if (fresh)
        w->show(); // the window is visible from its creation on
    return w;
}

wdwMain *wdwMain::existing()
{
    return WindowInstance<wdwMain>::existing();
}

HandOverTarget *HandOverTarget::instance()
{
    return wdwMain::instance();
}

wdwMain::wdwMain()
{
    setObjectName(QStringLiteral("wdwMain"));
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("wdwMainContent"));
    setCentralWidget(m_content);
    DateFieldHost::setCurrent(this);
    setDialogAnchor(this);

    // The Query menu's handlers are the application's; its items are on this
    // window's bar only, and run this window's commands.
    if (auto *app = qobject_cast<App *>(QCoreApplication::instance())) {
        const QPointer<wdwMain> self(this);
        app->setQueryCommands({.estimate = [self] { if (self) self->EstimateQuery(); },
                               .explain = [self] { if (self) self->ExplainQuery(); }});
    }

    m_resizeTimer = new QTimer(this);
    m_resizeTimer->setSingleShot(true);
    m_resizeTimer->setInterval(kResizeSettleMs);
    connect(m_resizeTimer, &QTimer::timeout, this, &wdwMain::Event_Resized);

    Layout();
    CreateControls();
    // The controls that conflict with a wait: they start one (Search, a
    // choice in the browse lists, Show Values), or read what one is filling
    // (a cell's detail).
    for (QWidget *command : std::initializer_list<QWidget *>{cmdSearch, lstDatabaseNames, lstSchemaNames,
                                                             lstTableViewNames, lstResults})
        WaitState::addCommand(command);
    for (QPushButton *button : cmdShowValuesCalendar)
        WaitState::addCommand(button);
    // A chosen database or schema is listed afresh when it is clicked again.
    for (QTreeWidget *list : {lstDatabaseNames, lstSchemaNames})
        static_cast<BrowseList *>(list)->setChoosesAgainOnClick(true);
    // Search asked for as the typing of a table's name ends (Return, or a
    // press on Search within the typing interval): the typed table is set
    // up first, and the search follows once the set-up has ended.
    auto *tables = static_cast<BrowseList *>(lstTableViewNames);
    // A typed name that ends on the chosen table sets nothing up: the key or
    // the press searches at once, and no later set-up may search again.
    connect(tables, &BrowseList::typingEndedByReturn, this, [this] { m_searchAfterSetUp = WaitState::running(); });
    connect(cmdSearch, &QPushButton::pressed, this, [this, tables] {
        if (!tables->typedChoicePending())
            return;
        tables->chooseTyped();
        m_searchAfterSetUp = WaitState::running();
    });
    Event_EnableMenuItems();
    // A click into the window always gives it the keyboard back.
    new KeyboardOnClick(this);
}

wdwMain::~wdwMain()
{
    if (DateFieldHost::current() == this)
        DateFieldHost::setCurrent(nullptr);
}

void wdwMain::setConnection(const ConnectionDetails &connection)
{
    m_connection = connection;
    // The database is the browse lists' choice.
    m_connection.databaseName.clear();
}

ConnectionDetails wdwMain::connectionDetails() const
{
    ConnectionDetails d = m_connection;
    d.databaseName = m_selection.database;
    return d;
}

int HandOverTarget::tableListTop(DatabaseKind kind)
{
    return BrowseListSpacing * (int(hasDatabases(kind)) + int(hasSchemas(kind)));
}

void wdwMain::dateFieldFocused(DateFieldZRN *field)
{
    DateRangeHasFocusIndex = controlIndex(field);
    if (field->objectName() == QLatin1String("dtcValueLowerRange")) {
        LowerDateRangeHasFocus = true;
        UpperDateRangeHasFocus = false;
    } else if (field->objectName() == QLatin1String("dtcValueUpperRange")) {
        LowerDateRangeHasFocus = false;
        UpperDateRangeHasFocus = true;
    }
}

DateFieldZRN *wdwMain::calendarTargetField()
{
    // The row whose Calendar button was pressed; its upper field only when
    // that, and not the lower one, had the focus last.
    QString name = QStringLiteral("dtcValueLowerRange");
    if (!LowerDateRangeHasFocus && UpperDateRangeHasFocus)
        name = QStringLiteral("dtcValueUpperRange");
    return findControlAs<DateFieldZRN>(this, name, ShowValuesCalendarFieldIndex);
}

void wdwMain::Layout()
{
    mnuMain::instance()->attachTo(this);
    // The enabling of three items follows the window's state; it is brought
    // up to date whenever one of the menus is about to open.
    if (QMenuBar *bar = qobject_cast<QMenuBar *>(menuWidget()))
        for (QMenu *menu : bar->findChildren<QMenu *>())
            connect(menu, &QMenu::aboutToShow, this, &wdwMain::Event_EnableMenuItems);

    setWindowTitle(QStringLiteral("Palomir"));
    const int bar = menuBarHeight();
    setMinimumSize(MinimumWidth, MinimumHeight + bar);
    setMaximumSize(MaximumWidth, MaximumHeight + bar);
    resize(MinimumWidth, MinimumHeight + bar);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.left() + (avail.width() - width()) / 2, avail.top() + (avail.height() - height()) / 2);
    }
}

int wdwMain::menuBarHeight() const
{
    const auto *bar = qobject_cast<const QMenuBar *>(menuWidget());
    if (!bar || bar->isNativeMenuBar())
        return 0;
    return bar->sizeHint().height();
}

QSize wdwMain::contentSize() const
{
    return QSize(width(), height() - menuBarHeight());
}

QWidget *wdwMain::pageLayer(int page) const
{
    return page >= 0 && page < static_cast<int>(m_pageLayers.size()) ? m_pageLayers[page] : nullptr;
}

void wdwMain::placePageLayers()
{
    // Each page's layer sits so that its origin is the content area's origin,
    // wherever the tab panel puts its pages.
    for (int p = 0; p < tabQuerySearch->count(); ++p) {
        QWidget *page = tabQuerySearch->widget(p);
        if (m_pageLayers[p])
            m_pageLayers[p]->move(-page->mapTo(m_content, QPoint(0, 0)));
    }
}

void wdwMain::Event_Close()
{
    // Closing the main window ends the program, whatever else is open or
    // running; a search still reading rows is stopped first.
    EndSearch();
    Seams::quit();
}

void wdwMain::closeEvent(QCloseEvent *e)
{
    e->accept();
    Event_Close();
}

void wdwMain::Event_EnableMenuItems()
{
    mnuMain *bar = mnuMain::instance();
    if (QAction *a = bar->item(QStringLiteral("FileSeparator1")))
        a->setVisible(false);
    // Each also waits for the end of a running wait (WaitState).
    if (QAction *a = bar->item(QStringLiteral("FileExportResults")))
        WaitState::setEnabled(a, lstResults && !lstResults->isHidden());
    const bool chosen = !m_selection.tableView.isEmpty();
    if (QAction *a = bar->item(QStringLiteral("QueryEstimate")))
        WaitState::setEnabled(a, chosen && tabQuerySearch && tabQuerySearch->currentIndex() != PageResults);
    if (QAction *a = bar->item(QStringLiteral("QueryExplain")))
        WaitState::setEnabled(a, chosen);
}

void wdwMain::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    // The size given when the window first appears is no resize.
    if (e->oldSize().isValid() && e->oldSize() != e->size())
        m_resizeTimer->start();
}

void wdwMain::Event_Resized()
{
    if (tabQuerySearch->currentIndex() != PageResults) {
        // Held at the minimum size outside the Results page, in place.
        resize(minimumWidth(), height());
        resize(width(), minimumHeight());
    }
    PlaceSizeControls();
}

void wdwMain::PlaceSizeControls()
{
    const QSize content = contentSize();
    const int W = content.width();
    const int H = content.height();

    // The table list reaches the window's bottom edge from where the hand-over
    // put it; before the first hand-over it keeps the form's height.
    if (DatabaseType() != DatabaseKind::Unknown)
        lstTableViewNames->resize(lstTableViewNames->width(), H - tableListTop(DatabaseType()));

    lstResults->resize(W - 245, H - 145);
    lblRecordCount->move(lblRecordCount->x(), H - 85);
    lblInstructions[2]->move(W - 330, H - 85);
    lblConnection->move(lblConnection->x(), H - 35);
    cmdSearch->move(W - 95, H - 35);
    tabQuerySearch->resize(W - 215, H - 65);
}

void wdwMain::tabQuerySearch_Change()
{
    tabQuerySearch->update();
    if (tabQuerySearch->currentIndex() == PageResults) {
        WaitState::setEnabled(cmdSearch, false);
        Event_EnableMenuItems();
        return;
    }
    WaitState::setEnabled(cmdSearch, !m_selection.tableView.isEmpty());
    Event_EnableMenuItems();

    const QSize content = contentSize();
    if (content.width() > MinimumWidth || content.height() > MinimumHeight) {
        resize(minimumWidth(), height());
        resize(width(), minimumHeight());
        const int left = static_cast<int>((Seams::availableScreenWidth() - width()) / 2.0);
        setGeometry(left, 80, width(), height());
        PlaceSizeControls();
    }
}

void wdwMain::keyPressEvent(QKeyEvent *e)
{
    // Search is the window's default button: Return runs it while it can be pressed.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && cmdSearch && cmdSearch->isEnabled()
        && cmdSearch->isVisible()) {
        cmdSearch->animateClick();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

bool wdwMain::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        if (tabQuerySearch && (watched == tabQuerySearch || watched->parent() == tabQuerySearch
                               || (watched->parent() && watched->parent()->parent() == tabQuerySearch)))
            placePageLayers();
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        if (watched == lstResults)
            Event_EnableMenuItems();
        break;
    case QEvent::MouseButtonPress: {
        auto *combo = qobject_cast<QComboBox *>(watched);
        if (!combo)
            break;
        const auto *me = static_cast<QMouseEvent *>(event);
        const QPoint p = me->position().toPoint();
        const int index = controlIndex(combo);
        // A handler answering true consumes the click.
        if (combo->objectName() == QLatin1String("popCriteriaFieldNames"))
            return popCriteriaFieldNames_MouseDown(index, p.x(), p.y());
        if (combo->objectName() == QLatin1String("popOperators"))
            return popOperators_MouseDown(index, p.x(), p.y());
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}
