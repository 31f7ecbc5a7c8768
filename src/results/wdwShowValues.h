#pragma once
#include "core/connections/ConnectionRecipe.h"
#include "core/querybuilder/FormState.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPainter;
class QPushButton;
class QRect;
class ShowValuesList;
enum class ColumnTypeTag : int;

// The criteria row a Show Values sheet serves, handed over by the window
// that holds the row as it opens the sheet.
struct ShowValuesSource {
    // The window the sheet stands on.
    QWidget *window = nullptr;
    // The row's field list: its text names the field, and its chosen entry's
    // tag (the column type tag) is read at every comparison of two values.
    QPointer<QComboBox> fieldList{};
    // The row's lower value field, which the picked values are appended to.
    QPointer<QLineEdit> valueField{};
    // The search form as it stands (under "Match ALL" the other rows narrow
    // the list), and the connection to the chosen database.
    FormState form{};
    ConnectionDetails connection{};
};

// The distinct-values picker: a sheet on the main window that lists the
// distinct non-empty values of one criteria row's field and writes the
// chosen ones into that row's lower value field. Closing it destroys it; the
// next opening lists the values afresh.
class wdwShowValues : public QWidget {
    Q_OBJECT
public:
    // The one instance. When there is none, it is made for source's row and
    // the listing of its values starts (Event_Open); showing it is the
    // caller's (showOnceListed). An instance already open keeps serving its
    // own row. A listing that is stopped takes the window with it.
    static wdwShowValues *instance(const ShowValuesSource &source);
    // The instance if there is one, without making it.
    static wdwShowValues *existing();
    ~wdwShowValues() override;

    ShowValuesList *lstValues = nullptr;
    QPushButton *cmdUseSelectedValues = nullptr;
    QPushButton *cmdCancel = nullptr;

    void lstValues_DoubleClick();
    // Fills the cell's background by its row; answers false so that the
    // list still draws the text and the selection.
    bool lstValues_CellBackgroundPaint(QPainter *g, const QRect &cell, int row, int column);
    // For a numeric field sets result to 1 when row1's number is greater than
    // row2's and to -1 otherwise, and answers true; for any other field
    // answers false (the list's text order applies).
    bool lstValues_CompareRows(int row1, int row2, int column, int &result);
    bool lstValues_HeaderPressed(int column);
    void cmdUseSelectedValues_Action();
    void cmdCancel_Action();
    // Starts listing the row's distinct values (run once, when the window is
    // made); they are in the list once listed() is true.
    void Event_Open();
    bool listed() const { return m_listed; }
    // Shows the window now if its values are listed, else once they are.
    void showOnceListed();
    // Appends the selected values, in list order, to the row's lower value
    // field, then closes the window.
    void PopulateSelectedValues();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    explicit wdwShowValues(const ShowValuesSource &source);
    void Layout();
    // The controls with their settings and handlers.
    void CreateControls();
    // The column type tag of the row's chosen field, read afresh.
    ColumnTypeTag currentTypeTag() const;
    // Sorts the list as its heading asks.
    void sortByHeading(int column, Qt::SortOrder order);

    // The area that holds the controls.
    QWidget *content = nullptr;
    const ShowValuesSource m_source;
    bool m_listed = false;
    bool m_showWhenListed = false;
};
