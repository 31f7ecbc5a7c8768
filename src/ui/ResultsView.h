#pragma once
#include "core/results/ResultsModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

// The results list's widget: a table view. A tree view lays every row out
// again whenever rows are added, which costs more the more rows it shows; a
// table view with rows of one fixed height keeps nothing per row. It answers
// the heading calls of a tree view that the main window makes.
class ResultsView : public QTableView {
public:
    using QTableView::QTableView;

    QHeaderView *header() const { return horizontalHeader(); }
    bool isHeaderHidden() const { return horizontalHeader()->isHidden(); }
    void setHeaderHidden(bool hide) { horizontalHeader()->setHidden(hide); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The view's own copy takes what the cell shows, which may be cut
        // short; the user copies the cell's whole text.
        if (event == QKeySequence::Copy) {
            const QModelIndex cell = currentIndex();
            if (cell.isValid())
                QGuiApplication::clipboard()->setText(cell.data(ResultsModel::FullTextRole).toString());
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};
