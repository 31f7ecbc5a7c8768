// The main window's form: every control with its name, page, place, first
// state and handler bindings, built from the tables below in creation order.
// Positions are in the window's content coordinates, also for the controls on
// the tab panel's pages (each page holds its controls on a layer whose origin
// is the content area's origin).
#include "wdwMain.h"

#include "datefield/DateFieldZRN.h"
#include "ui/BrowseLists.h"
#include "ui/Controls.h"
#include "ui/UpDownArrows.h"
#include "ui/WaitState.h"
#include "ui/SearchFormLists.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <limits>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// The Kind selects which widget class newControl makes for a definition.
enum class Kind { TabPanel, Label, Button, Radio, Popup, Edit, DateField, Arrows, BrowseList, List, ResultsList };

// These bits are combined in ControlDef::flags, and createControl tests each one; for example,
// Hidden | SmallFont is 3.
enum Flag : unsigned {
    Hidden = 1u << 0,
    SmallFont = 1u << 1,
    WordWrap = 1u << 2,
    AlignRight = 1u << 3,
    AlignCenter = 1u << 4,
    Disabled = 1u << 5,
    DefaultButton = 1u << 6,
    Checked = 1u << 7,
    ReadOnly = 1u << 8,
};

// Page of a control: on the window itself, or one of the tab panel's pages.
constexpr int OnWindow = -1;
// The page constants are tab indices. createControl stores page + 1 as TabPanelIndex, so OnWindow
// becomes 0 and the pages count from 1.
constexpr int Criteria = wdwMain::PageCriteria;
constexpr int Display = wdwMain::PageDisplay;
constexpr int Sort = wdwMain::PageSort;
constexpr int Results = wdwMain::PageResults;

// Keeps the typed member and binds the control's events; index is the array
// member's index, -1 for a plain control.
using Wire = void (*)(wdwMain *w, QWidget *control, int index);

// One control's definition: its kind, page, geometry, flags and text drive createControl, and wire
// then stores the typed member and connects the handlers.
struct ControlDef {
    const char *name;
    int index;          // array member index; -1 plain; kRow for a criteria-row member
    Kind kind;
    int page;
    int left, top, width, height;
    unsigned flags;
    const char *text;   // caption, label text or heading
    Wire wire;
};

// kRow only marks criteria-row members. _CreateControls1 passes the row number as the index, so
// the table's own index value is never used for them.
constexpr int kRow = -2;
// Row i is placed kRowStep × i lower than row 0, so row 3's controls have a top of 65 + 99 = 164.
constexpr int kRowStep = 33;

// This is an unchecked cast. Each wire relies on newControl having made the class that matches the
// definition's Kind.
template <class T>
T *as(QWidget *w)
{
    return static_cast<T *>(w);
}

// Sets up a flat, single-selection field list. The length of columnWidths gives the column count,
// and its values give fixed widths; a single negative width instead lets the one column stretch.
void setUpList(QTreeWidget *list, const QList<int> &columnWidths, int rowHeight, bool heading, bool dragReorder)
{
    list->setColumnCount(columnWidths.size());
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHeaderHidden(!heading);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The delegate fixes the row height, and bindCellBackgroundPaint is given the same 21 by the
    // callers.
    list->setItemDelegate(new FixedRowHeightDelegate(rowHeight, list));
    QHeaderView *h = list->header();
    // A minimum of 0 lets columns sized 0, such as the display list's aggregate columns, stay zero
    // pixels wide.
    h->setMinimumSectionSize(0);
    h->setSectionResizeMode(QHeaderView::Fixed);
    h->setSectionsMovable(false);
    if (columnWidths.size() == 1 && columnWidths.first() < 0) {
        // No width expression: the one column fills the list.
        h->setStretchLastSection(true);
    } else {
        h->setStretchLastSection(false);
        for (int c = 0; c < columnWidths.size(); ++c)
            h->resizeSection(c, columnWidths.at(c));
    }
    // InternalMove with MoveAction lets rows be dragged to a new place within the same list only.
    if (dragReorder) {
        list->setDragEnabled(true);
        list->setDragDropMode(QAbstractItemView::InternalMove);
        list->setDefaultDropAction(Qt::MoveAction);
    }
}

// The three browse lists down the window's left edge differ only in these.
struct BrowseListLayout {
    QTreeWidget *wdwMain::*member;
    const char *heading;
    const char *widthExpression;
    void (wdwMain::*change)();
    bool (wdwMain::*headerPressed)(int);
};

constexpr BrowseListLayout kDatabaseList{&wdwMain::lstDatabaseNames, "Databases", "150%",
                                       &wdwMain::lstDatabaseNames_Change, &wdwMain::lstDatabaseNames_HeaderPressed};
constexpr BrowseListLayout kSchemaList{&wdwMain::lstSchemaNames, "Schemas", "150%", &wdwMain::lstSchemaNames_Change,
                                     &wdwMain::lstSchemaNames_HeaderPressed};
constexpr BrowseListLayout kTableViewList{&wdwMain::lstTableViewNames, "Tables/Views", "100%",
                                        &wdwMain::lstTableViewNames_Change,
                                        &wdwMain::lstTableViewNames_HeaderPressed};

// The layout is a template argument, so each lambda can read it without capturing anything. A
// captureless lambda converts to the Wire function pointer.
template <const BrowseListLayout &layout>
constexpr ControlDef browseList(const char *name, int top, int height)
{
    // All three browse lists are 185 pixels wide at the window's left edge; only their top and
    // height differ.
    return {name, -1, Kind::BrowseList, OnWindow, 0, top, 185, height, SmallFont, nullptr,
            [](wdwMain *w, QWidget *c, int) {
                auto *list = as<BrowseList>(c);
                // The new list is stored in the wdwMain member that the layout names.
                w->*layout.member = list;
                list->setHeaderLabel(QString::fromUtf8(layout.heading));
                list->setItemDelegate(new FixedRowHeightDelegate(20, list));
                list->setWidthExpression(QString::fromLatin1(layout.widthExpression));
                // Every selection change, including one that empties the selection, runs the
                // list's _Change handler.
                QObject::connect(list, &QTreeWidget::itemSelectionChanged, w, [w] { (w->*layout.change)(); });
                QObject::connect(list->header(), &QHeaderView::sectionClicked, w,
                                 [w](int column) { (w->*layout.headerPressed)(column); });
            }};
}

// --- The window itself (creation group 1) ---
const ControlDef kWindowControls[] = {
    {"tabQuerySearch", -1, Kind::TabPanel, OnWindow, 200, 10, 785, 540, 0, nullptr,
     [](wdwMain *w, QWidget *c, int) {
         // The tab panel is the first control created, because _CreateControls0 needs it to make
         // the page layers.
         w->tabQuerySearch = as<QTabWidget>(c);
         QObject::connect(w->tabQuerySearch, &QTabWidget::currentChanged, w, [w] { w->tabQuerySearch_Change(); });
     }},
    browseList<kDatabaseList>("lstDatabaseNames", 0, 101),
    browseList<kSchemaList>("lstSchemaNames", 100, 101),
    browseList<kTableViewList>("lstTableViewNames", 200, 400),
    {"lblConnection", -1, Kind::Label, OnWindow, 200, 560, 600, 30, SmallFont | WordWrap, "",
     [](wdwMain *w, QWidget *c, int) { w->lblConnection = as<QLabel>(c); }},
};

// --- One criteria row, as row 0 (creation group 2); row i is 33 * i lower ---
const ControlDef kCriteriaRow[] = {
    {"popCriteriaFieldNames", kRow, Kind::Popup, Criteria, 215, 65, 220, 20, Hidden, nullptr,
     [](wdwMain *w, QWidget *c, int i) {
         // Row i's popup is stored in slot i of the member array, and its handler gets i as its
         // row.
         w->popCriteriaFieldNames[i] = as<QComboBox>(c);
         QObject::connect(w->popCriteriaFieldNames[i], &QComboBox::currentIndexChanged, w,
                          [w, i] { w->popCriteriaFieldNames_Change(i); });
         c->installEventFilter(w); // MouseDown
     }},
    {"popOperators", kRow, Kind::Popup, Criteria, 445, 65, 130, 20, Hidden, nullptr,
     [](wdwMain *w, QWidget *c, int i) {
         w->popOperators[i] = as<QComboBox>(c);
         QObject::connect(w->popOperators[i], &QComboBox::currentIndexChanged, w,
                          [w, i] { w->popOperators_Change(i); });
         c->installEventFilter(w); // MouseDown
     }},
    {"txtValueLowerRange", kRow, Kind::Edit, Criteria, 585, 65, 40, 22, Hidden, nullptr,
     [](wdwMain *w, QWidget *c, int i) {
         w->txtValueLowerRange[i] = as<QLineEdit>(c);
         // The values picker writes every chosen value here; the default cap
         // of 32767 characters would cut a value in two.
         w->txtValueLowerRange[i]->setMaxLength(std::numeric_limits<int>::max());
     }},
    {"dtcValueLowerRange", kRow, Kind::DateField, Criteria, 630, 65, 50, 22, Hidden | ReadOnly, nullptr,
     [](wdwMain *w, QWidget *c, int i) { w->dtcValueLowerRange[i] = as<DateFieldZRN>(c); }},
    {"udaLowerRange", kRow, Kind::Arrows, Criteria, 683, 65, 13, 22, Hidden, nullptr,
     [](wdwMain *w, QWidget *c, int i) {
         w->udaLowerRange[i] = as<UpDownArrows>(c);
         QObject::connect(w->udaLowerRange[i], &UpDownArrows::up, w, [w, i] { w->udaLowerRange_Up(i); });
         QObject::connect(w->udaLowerRange[i], &UpDownArrows::down, w, [w, i] { w->udaLowerRange_Down(i); });
     }},
    {"lblAnd", kRow, Kind::Label, Criteria, 713, 65, 25, 20, Hidden | AlignCenter, "and",
     [](wdwMain *w, QWidget *c, int i) { w->lblAnd[i] = as<QLabel>(c); }},
    {"txtValueUpperRange", kRow, Kind::Edit, Criteria, 715, 65, 40, 22, Hidden, nullptr,
     [](wdwMain *w, QWidget *c, int i) {
         w->txtValueUpperRange[i] = as<QLineEdit>(c);
         w->txtValueUpperRange[i]->setMaxLength(std::numeric_limits<int>::max()); // as the lower field
     }},
    {"dtcValueUpperRange", kRow, Kind::DateField, Criteria, 760, 65, 20, 22, Hidden | ReadOnly, nullptr,
     [](wdwMain *w, QWidget *c, int i) { w->dtcValueUpperRange[i] = as<DateFieldZRN>(c); }},
    {"udaUpperRange", kRow, Kind::Arrows, Criteria, 783, 65, 13, 22, Hidden, nullptr,
     [](wdwMain *w, QWidget *c, int i) {
         w->udaUpperRange[i] = as<UpDownArrows>(c);
         QObject::connect(w->udaUpperRange[i], &UpDownArrows::up, w, [w, i] { w->udaUpperRange_Up(i); });
         QObject::connect(w->udaUpperRange[i], &UpDownArrows::down, w, [w, i] { w->udaUpperRange_Down(i); });
     }},
    {"popValues", kRow, Kind::Popup, Criteria, 810, 65, 55, 20, Hidden, nullptr,
     [](wdwMain *w, QWidget *c, int i) { w->popValues[i] = as<QComboBox>(c); }},
    {"cmdShowValuesCalendar", kRow, Kind::Button, Criteria, 875, 65, 90, 20, Hidden | SmallFont, "Show Values",
     [](wdwMain *w, QWidget *c, int i) {
         w->cmdShowValuesCalendar[i] = as<QPushButton>(c);
         c->setToolTip(QStringLiteral("Click to see all distinct values in this field. Note: This may take "
                                      "time if table has too many records."));
         QObject::connect(w->cmdShowValuesCalendar[i], &QPushButton::clicked, w,
                          [w, i] { w->cmdShowValuesCalendar_Action(i); });
     }},
};

// --- Criteria page: the rest, the Search button and the Display page (groups 3 to 5) ---
const ControlDef kCriteriaRestAndDisplay[] = {
    {"rdoMatch", 0, Kind::Radio, Criteria, 215, 465, 200, 20, Hidden | Checked, "Match ALL specified criteria",
     [](wdwMain *w, QWidget *c, int i) { w->rdoMatch[i] = as<QRadioButton>(c); }},
    {"rdoMatch", 1, Kind::Radio, Criteria, 435, 465, 200, 20, Hidden, "Match ANY specified criteria",
     [](wdwMain *w, QWidget *c, int i) { w->rdoMatch[i] = as<QRadioButton>(c); }},
    {"lblInstructions", 0, Kind::Label, Criteria, 215, 510, 575, 20, Hidden | SmallFont,
     "To see all records, do not specify any criteria and simply click the Search button.",
     [](wdwMain *w, QWidget *c, int i) { w->lblInstructions[i] = as<QLabel>(c); }},
    {"cmdResetCriteria", -1, Kind::Button, Criteria, 865, 510, 100, 20, Hidden, "Reset Form",
     [](wdwMain *w, QWidget *c, int) {
         w->cmdResetCriteria = as<QPushButton>(c);
         QObject::connect(w->cmdResetCriteria, &QPushButton::clicked, w, [w] { w->cmdResetCriteria_Action(); });
     }},
    {"cmdSearch", -1, Kind::Button, OnWindow, 905, 565, 80, 20, DefaultButton | Disabled, "Search",
     [](wdwMain *w, QWidget *c, int) {
         // Search sits on the window, not on a page, so it shows with every tab. It starts
         // disabled and is the default button.
         w->cmdSearch = as<QPushButton>(c);
         QObject::connect(w->cmdSearch, &QPushButton::clicked, w, [w] { w->cmdSearch_Action(); });
     }},
    {"lblDisplayFields", -1, Kind::Label, Display, 245, 65, 490, 20, Hidden,
     "Check fields to display in search results",
     [](wdwMain *w, QWidget *c, int) { w->lblDisplayFields = as<QLabel>(c); }},
    {"lblDataType", -1, Kind::Label, Display, 745, 65, 195, 20, Hidden, "Type",
     [](wdwMain *w, QWidget *c, int) { w->lblDataType = as<QLabel>(c); }},
    {"lstDisplayFields", -1, Kind::List, Display, 240, 90, 705, 395, Hidden, nullptr,
     [](wdwMain *w, QWidget *c, int) {
         // The aggregate columns 2 to 5 are zero pixels wide and stay so.
         w->lstDisplayFields = as<QTreeWidget>(c);
         // There is no heading, rows are 21 pixels high, and rows can be dragged to reorder them.
         setUpList(w->lstDisplayFields, {500, 205, 0, 0, 0, 0}, 21, false, true);
         SearchForm::enableRowDragReorder(w->lstDisplayFields);
         bindCellBackgroundPaint(w->lstDisplayFields, 21, [w](QPainter *g, const QRect &r, int row, int col) {
             return w->lstDisplayFields_CellBackgroundPaint(g, r, row, col);
         });
         // itemChanged gives the item, and its top-level index serves as the row passed to the
         // cell handler.
         QObject::connect(w->lstDisplayFields, &QTreeWidget::itemChanged, w, [w](QTreeWidgetItem *item, int col) {
             w->lstDisplayFields_CellAction(w->lstDisplayFields->indexOfTopLevelItem(item), col);
         });
     }},
    {"cmdCheckAllDisplayFields", -1, Kind::Button, Display, 240, 500, 90, 20, Hidden, "Check All",
     [](wdwMain *w, QWidget *c, int) {
         w->cmdCheckAllDisplayFields = as<QPushButton>(c);
         QObject::connect(w->cmdCheckAllDisplayFields, &QPushButton::clicked, w,
                          [w] { w->cmdCheckAllDisplayFields_Action(); });
     }},
    {"cmdUncheckAllDisplayFields", -1, Kind::Button, Display, 340, 500, 100, 20, Hidden, "Uncheck All",
     [](wdwMain *w, QWidget *c, int) {
         w->cmdUncheckAllDisplayFields = as<QPushButton>(c);
         QObject::connect(w->cmdUncheckAllDisplayFields, &QPushButton::clicked, w,
                          [w] { w->cmdUncheckAllDisplayFields_Action(); });
     }},
};

// --- Sort page and Results page (groups 6 and 7) ---
const ControlDef kSortAndResults[] = {
    {"lblAvailableSortFields", -1, Kind::Label, Sort, 245, 65, 230, 20, Hidden, "Available Fields",
     [](wdwMain *w, QWidget *c, int) { w->lblAvailableSortFields = as<QLabel>(c); }},
    {"lstAvailableSortFields", -1, Kind::List, Sort, 240, 90, 240, 380, Hidden, nullptr,
     [](wdwMain *w, QWidget *c, int) {
         w->lstAvailableSortFields = as<QTreeWidget>(c);
         // A single negative width makes the one column fill the list.
         setUpList(w->lstAvailableSortFields, {-1}, 21, false, false);
         bindCellBackgroundPaint(w->lstAvailableSortFields, 21, [w](QPainter *g, const QRect &r, int row, int col) {
             return w->lstAvailableSortFields_CellBackgroundPaint(g, r, row, col);
         });
         QObject::connect(w->lstAvailableSortFields, &QTreeWidget::itemDoubleClicked, w,
                          [w] { w->lstAvailableSortFields_DoubleClick(); });
         QObject::connect(w->lstAvailableSortFields->header(), &QHeaderView::sectionClicked, w,
                          [w](int column) { w->lstAvailableSortFields_HeaderPressed(column); });
     }},
    {"lblInstructions", 1, Kind::Label, Sort, 240, 485, 240, 30, Hidden | SmallFont | WordWrap,
     "Add to Sort Fields list to sort search results.",
     [](wdwMain *w, QWidget *c, int i) { w->lblInstructions[i] = as<QLabel>(c); }},
    {"cmdAddSortField", -1, Kind::Button, Sort, 500, 225, 90, 20, Hidden, "Add \u203A",
     [](wdwMain *w, QWidget *c, int) {
         w->cmdAddSortField = as<QPushButton>(c);
         QObject::connect(w->cmdAddSortField, &QPushButton::clicked, w, [w] { w->cmdAddSortField_Action(); });
     }},
    {"cmdRemoveSortField", -1, Kind::Button, Sort, 500, 265, 90, 20, Hidden, "\u2039 Remove",
     [](wdwMain *w, QWidget *c, int) {
         w->cmdRemoveSortField = as<QPushButton>(c);
         QObject::connect(w->cmdRemoveSortField, &QPushButton::clicked, w,
                          [w] { w->cmdRemoveSortField_Action(); });
     }},
    {"lblSortFields", -1, Kind::Label, Sort, 615, 65, 230, 20, Hidden, "Sort Fields",
     [](wdwMain *w, QWidget *c, int) { w->lblSortFields = as<QLabel>(c); }},
    {"lblSortDirection", -1, Kind::Label, Sort, 855, 65, 85, 20, Hidden, "Direction",
     [](wdwMain *w, QWidget *c, int) { w->lblSortDirection = as<QLabel>(c); }},
    {"lstSortFields", -1, Kind::List, Sort, 610, 90, 335, 380, Hidden, nullptr,
     [](wdwMain *w, QWidget *c, int) {
         w->lstSortFields = as<QTreeWidget>(c);
         // The two columns of 240 and 95 pixels add up to exactly the list's 335-pixel width.
         setUpList(w->lstSortFields, {240, 95}, 21, false, true);
         SearchForm::enableRowDragReorder(w->lstSortFields);
         bindCellBackgroundPaint(w->lstSortFields, 21, [w](QPainter *g, const QRect &r, int row, int col) {
             return w->lstSortFields_CellBackgroundPaint(g, r, row, col);
         });
         QObject::connect(w->lstSortFields->header(), &QHeaderView::sectionClicked, w,
                          [w](int column) { w->lstSortFields_HeaderPressed(column); });
         QObject::connect(w->lstSortFields, &QTreeWidget::itemDoubleClicked, w,
                          [w] { w->lstSortFields_DoubleClick(); });
     }},
    {"cmdChangeSortDirection", -1, Kind::Button, Sort, 805, 485, 140, 20, Hidden, "Change Direction",
     [](wdwMain *w, QWidget *c, int) {
         w->cmdChangeSortDirection = as<QPushButton>(c);
         QObject::connect(w->cmdChangeSortDirection, &QPushButton::clicked, w,
                          [w] { w->cmdChangeSortDirection_Action(); });
     }},
    {"lstResults", -1, Kind::ResultsList, Results, 215, 55, 755, 455, Hidden | SmallFont, nullptr,
     [](wdwMain *w, QWidget *c, int) {
         auto *v = as<ResultsView>(c);
         w->lstResults = v;
         // The view's settings are made where its model is set (SetUpResultsList).
         v->setHeaderHidden(false);
         v->header()->setSectionsClickable(true);
         QObject::connect(v, &QAbstractItemView::doubleClicked, w, [w] { w->lstResults_DoubleClick(); });
         QObject::connect(v->header(), &QHeaderView::sectionClicked, w,
                          [w](int column) { w->lstResults_HeaderPressed(column); });
         // Export Results... follows the list's visibility.
         v->installEventFilter(w);
         // This is called only after lstResults has been set just above.
         w->SetUpResultsList();
     }},
    {"lblRecordCount", -1, Kind::Label, Results, 215, 515, 200, 20, SmallFont, "",
     [](wdwMain *w, QWidget *c, int) { w->lblRecordCount = as<QLabel>(c); }},
    {"lblInstructions", 2, Kind::Label, Results, 670, 515, 300, 20, Hidden | SmallFont | AlignRight,
     "Double-click a cell to view its full contents.",
     [](wdwMain *w, QWidget *c, int i) { w->lblInstructions[i] = as<QLabel>(c); }},
};

QWidget *newControl(Kind kind, const QString &text, QWidget *parent)
{
    switch (kind) {
    case Kind::TabPanel: {
        auto *tab = new QTabWidget(parent);
        // Tabs are added in this order, so a page's index is its position here; the view opens on
        // the Criteria page.
        for (const char *caption : {"Criteria", "Display", "Sort", "Results"})
            tab->addTab(new QWidget, QString::fromLatin1(caption));
        tab->setCurrentIndex(wdwMain::PageCriteria);
        return tab;
    }
    case Kind::Label:
        return new QLabel(text, parent);
    case Kind::Button: {
        auto *b = new QPushButton(text, parent);
        b->setAutoDefault(false);
        return b;
    }
    case Kind::Radio:
        return new QRadioButton(text, parent);
    case Kind::Popup:
        return new QComboBox(parent);
    case Kind::Edit:
        return new QLineEdit(parent);
    case Kind::DateField:
        return new DateFieldZRN(parent);
    case Kind::Arrows:
        return new UpDownArrows(parent);
    case Kind::BrowseList:
        return new BrowseList(parent);
    case Kind::List:
        return new QTreeWidget(parent);
    case Kind::ResultsList:
        return new ResultsView(parent);
    }
    // This is reached only for a value outside the Kind enumeration.
    return nullptr;
}

// Creates one control from its definition; topOffset moves a criteria row down.
void createControl(wdwMain *w, const ControlDef &d, int index, int topOffset)
{
    // Page controls go on that page's layer, which carries them in window coordinates; the others
    // go on the central widget.
    QWidget *parent = d.page == OnWindow ? w->centralWidget() : w->pageLayer(d.page);
    QWidget *c = newControl(d.kind, QString::fromUtf8(d.text ? d.text : ""), parent);
    nameControl(c, QString::fromLatin1(d.name), index);
    c->setProperty("TabPanelIndex", d.page == OnWindow ? 0 : d.page + 1);
    c->setGeometry(d.left, d.top + topOffset, d.width, d.height);
    if (d.flags & SmallFont)
        c->setFont(smallSystemFont());
    if (auto *label = qobject_cast<QLabel *>(c)) {
        // WordWrap also aligns the text to the top rather than the vertical centre, and AlignRight
        // wins over AlignCenter when both are set.
        label->setWordWrap(d.flags & WordWrap);
        Qt::Alignment h = Qt::AlignLeft;
        if (d.flags & AlignRight)
            h = Qt::AlignRight;
        else if (d.flags & AlignCenter)
            h = Qt::AlignHCenter;
        label->setAlignment(h | ((d.flags & WordWrap) ? Qt::AlignTop : Qt::AlignVCenter));
    }
    if (auto *b = qobject_cast<QPushButton *>(c); b && (d.flags & DefaultButton))
        b->setDefault(true);
    if (auto *r = qobject_cast<QRadioButton *>(c))
        r->setChecked(d.flags & Checked);
    // ReadOnly takes effect only on a control that is a QLineEdit.
    if (auto *e = qobject_cast<QLineEdit *>(c); e && (d.flags & ReadOnly))
        e->setReadOnly(true);
    if (d.flags & Disabled)
        c->setEnabled(false);
    // Hidden labels are only hidden. Every other hidden control is also registered with WaitState,
    // so it takes no command while the program keeps it hidden.
    if (d.flags & Hidden) {
        c->hide();
        // Shown and hidden by the program: hidden, it takes no command.
        if (d.kind != Kind::Label)
            WaitState::addControl(c);
    }
    // Wiring comes last, after every setting above. That way, a change made during setup, such as
    // setChecked, fires no handler, because none is connected yet.
    if (d.wire)
        d.wire(w, c, index);
}

// Each definition is created with its own index and without any offset.
template <size_t N>
void createAll(wdwMain *w, const ControlDef (&defs)[N])
{
    for (const ControlDef &d : defs)
        createControl(w, d, d.index, 0);
}

} // namespace

// The order is required: group 0 makes the tab panel and the page layers, which pageLayer returns
// for every page control made later.
void wdwMain::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
    _CreateControls2();
    _CreateControls3();
}

void wdwMain::_CreateControls0()
{
    createAll(this, kWindowControls);
    // The page layers carry the pages' controls in window coordinates.
    for (int p = 0; p < tabQuerySearch->count(); ++p) {
        QWidget *page = tabQuerySearch->widget(p);
        auto *layer = new QWidget(page);
        layer->setObjectName(QStringLiteral("pageLayer%1").arg(p));
        // The layer is made far larger than the window's maximum size, so controls placed in
        // window coordinates are never clipped by it.
        layer->setGeometry(0, 0, 4 * MaximumWidth, 4 * MaximumHeight);
        m_pageLayers[p] = layer;
        page->installEventFilter(this);
    }
    if (QWidget *stack = tabQuerySearch->findChild<QWidget *>(QStringLiteral("qt_tabwidget_stackedwidget")))
        stack->installEventFilter(this);
    tabQuerySearch->installEventFilter(this);
}

void wdwMain::_CreateControls1()
{
    // Each row gets every member of kCriteriaRow, with the row number as its array index and the
    // row offset added to its top.
    for (int row = 0; row < CriteriaRowCount; ++row)
        for (const ControlDef &d : kCriteriaRow)
            createControl(this, d, row, row * kRowStep);
}

void wdwMain::_CreateControls2()
{
    createAll(this, kCriteriaRestAndDisplay);
}

void wdwMain::_CreateControls3()
{
    createAll(this, kSortAndResults);
}
