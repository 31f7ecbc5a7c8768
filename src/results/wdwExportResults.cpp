/*
 * Runs the one Export Results sheet, which writes the main window's results list to a file in the
 * format picked in the combo box. The main window registers an ExportSource through setSource,
 * kept in a function-local static. The sheet is parented to that source's window, so setSource
 * must run before the first instance() call. On Export, the combo text picks one of four export
 * methods. Each asks for a path, treats an empty path as cancelled, and hands the live model and a
 * yield callback to a writer. showResult then reports the outcome and the sheet is hidden.
 */
#include "wdwExportResults.h"

#include "ui/WaitState.h"

#include "app/MenuBars.h"
#include "app/modCommon.h"
#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"
#include "ui/Seams.h"
#include "ui/WindowInstance.h"
#include "core/results/CommaSeparatedWriter.h"
#include "core/results/HtmlWriter.h"
#include "core/results/TabDelimitedWriter.h"
#include "core/results/XmlWriter.h"
#include "ui/LongStep.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

using namespace ExportWriters;

// These texts are both the combo rows and the keys cmdExport_Action compares currentText against,
// so renaming one renames its key.
const QString wdwExportResults::FormatCommaSeparated = QStringLiteral("Comma-separated (MS Excel)");
const QString wdwExportResults::FormatTabDelimited = QStringLiteral("Tab-delimited");
const QString wdwExportResults::FormatHtml = QStringLiteral("HTML");
const QString wdwExportResults::FormatXml = QStringLiteral("XML");

namespace {

// The file-type texts as filters the save-file dialog can use.
QString saveFilter(const QString &fileType)
{
    // Any other type, such as the "application/text" the comma-separated and tab-delimited exports
    // pass, falls through to the text-file filter.
    if (fileType == QLatin1String("text/html"))
        return QStringLiteral("HTML files (*.htm *.html);;All files (*)");
    if (fileType == QLatin1String("text/xml"))
        return QStringLiteral("XML files (*.xml);;All files (*)");
    return QStringLiteral("Text files (*.txt);;All files (*)");
}

// Keeps the windows painted during a long export. User input waits until
// the export is over, and the commands that would re-sort or empty the list
// under it are held off (LongStep) until the writer lets go of this.
Yield throttledYield()
{
    // The shared pointer lets every copy of the returned callable drive one LongStep, which lasts
    // until the last copy is gone.
    auto step = std::make_shared<LongStep>();
    return [step] { (*step)(); };
}

// The user chose no file.
Outcome cancelled()
{
    // The empty text leaves ResultCancelled as the only thing showResult has to go on.
    return Outcome::failed(ResultCancelled, QString());
}

ExportSource &offeredSource()
{
    // One source for the whole program; until setSource runs its window is null, so liveSource
    // answers nullptr.
    static ExportSource source;
    return source;
}

} // namespace

void wdwExportResults::setSource(ExportSource source)
{
    offeredSource() = std::move(source);
}

const ExportSource *wdwExportResults::liveSource()
{
    const ExportSource &source = offeredSource();
    // The QPointer turns null when the offered window is destroyed, so from then on nothing of the
    // source is read.
    return source.window ? &source : nullptr;
}

wdwExportResults *wdwExportResults::instance()
{
    return WindowInstance<wdwExportResults>::get();
}

wdwExportResults *wdwExportResults::existing()
{
    return WindowInstance<wdwExportResults>::existing();
}

wdwExportResults::wdwExportResults()
    : QDialog(offeredSource().window)
{
    Layout();
    CreateControls();
}

void wdwExportResults::Layout()
{
    content = setUpDialog(this, {
        .name = QStringLiteral("wdwExportResults"),
        .title = QStringLiteral("Export Results"),
        .flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint,
        .contentSize = QSize(360, 125),
        // A sheet on the main window: it takes that window's input while shown.
        .modality = Qt::WindowModal,
        .deleteOnClose = false,
        .placement = DialogPlacement::Sheet,
        // Export is the default button, Cancel the cancel button.
        .keys = DialogKeys{.pressDefault = [this] { cmdExport->click(); },
                           .pressCancel = [this] { cmdCancel->click(); }},
    });
    setSizeGripEnabled(false);
    mnuSheet::instance()->attachTo(this);
}

void wdwExportResults::CreateControls()
{
    lblFormat = makeLabel(content, QStringLiteral("lblFormat"), QStringLiteral("Format:"), QRect(15, 15, 60, 20));

    popFormats = new QComboBox(content);
    nameControl(popFormats, QStringLiteral("popFormats"));
    popFormats->setGeometry(85, 15, 260, 20);
    {
        // The change handler uses cbxIncludeColumnNames, which does not exist yet, so no index
        // change may reach it while the rows go in.
        const QSignalBlocker quiet(popFormats);
        popFormats->addItems({FormatCommaSeparated, FormatTabDelimited, FormatHtml, FormatXml});
        popFormats->setCurrentIndex(0);
    }
    connect(popFormats, &QComboBox::currentIndexChanged, this, [this] { popFormats_Change(); });

    cbxIncludeColumnNames = new QCheckBox(QStringLiteral("Include column names in first row"), content);
    nameControl(cbxIncludeColumnNames, QStringLiteral("cbxIncludeColumnNames"));
    cbxIncludeColumnNames->setGeometry(85, 45, 260, 20);

    cmdExport = makeButton(content, QStringLiteral("cmdExport"), QStringLiteral("Export"), QRect(265, 90, 80, 20),
                           {.isDefault = true});
    connect(cmdExport, &QPushButton::clicked, this, [this] { cmdExport_Action(); });
    // It reads the results list, which a search may be filling.
    WaitState::addCommand(cmdExport);

    cmdCancel = makeButton(content, QStringLiteral("cmdCancel"), QStringLiteral("Cancel"), QRect(175, 90, 80, 20));
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Action(); });
}

void wdwExportResults::popFormats_Change()
{
    // The check box keeps its value while greyed; it counts again once
    // another format is chosen.
    cbxIncludeColumnNames->setEnabled(popFormats->currentText() != FormatXml);
}

void wdwExportResults::cmdExport_Action()
{
    const QString format = popFormats->currentText();
    // This failure stands only when the combo text matches none of the four keys.
    Outcome outcome = Outcome::failed(ResultError, QString());
    if (format == FormatCommaSeparated)
        outcome = ExportCommaDelimitedResults();
    else if (format == FormatTabDelimited)
        outcome = ExportTabDelimitedResults();
    else if (format == FormatHtml)
        outcome = ExportHTMLResults();
    else if (format == FormatXml)
        outcome = ExportXMLResults();
    showResult(outcome);
    hide();
}

void wdwExportResults::cmdCancel_Action()
{
    hide();
}

void wdwExportResults::reject()
{
    cmdCancel_Action();
}

void wdwExportResults::showResult(const Outcome &outcome)
{
    if (outcome) {
        modCommon::ShowMessage(QStringLiteral("Results exported successfully."), modCommon::IconNote,
                               QStringLiteral("Export Results"), this);
        return;
    }
    // The file's own reason follows the sentence.
    modCommon::ShowFailure(outcome,
                           {modCommon::Wording::SentenceThenCause,
                            QStringLiteral("An error occurred trying to export results."),
                            QStringLiteral("An error occurred trying to export results. Please check permissions "
                                           "of the folder in which you are trying to save the file.")},
                           this);
}

QString wdwExportResults::askForFile(const QString &fileType, const QString &proposedName)
{
    return Seams::saveFile(this, QString(), proposedName, saveFilter(fileType));
}

const QAbstractItemModel *wdwExportResults::resultsModel()
{
    const ExportSource *source = liveSource();
    // Both the source and its rows callback must be set; otherwise the writer is handed a null
    // model.
    return source && source->rows ? source->rows() : nullptr;
}

Outcome wdwExportResults::ExportCommaDelimitedResults()
{
    const QString path = askForFile(QStringLiteral("application/text"), QStringLiteral("results.txt"));
    if (path.isEmpty())
        return cancelled();
    // The lookup fetches the live source on every call, so once the window is gone during a write,
    // each heading gets an empty type name.
    const ColumnTypeLookup columnType = [](const QString &heading) {
        const ExportSource *source = liveSource();
        return source && source->columnType ? source->columnType(heading) : QString();
    };
    return CommaSeparatedWriter(cbxIncludeColumnNames->isChecked(), columnType)
        .write(path, resultsModel(), throttledYield());
}

Outcome wdwExportResults::ExportTabDelimitedResults()
{
    const QString path = askForFile(QStringLiteral("application/text"), QStringLiteral("results.txt"));
    if (path.isEmpty())
        return cancelled();
    // The tab-delimited and HTML writers take only the check box; the XML writer below never reads
    // it, which is why popFormats_Change greys it.
    return TabDelimitedWriter(cbxIncludeColumnNames->isChecked()).write(path, resultsModel(), throttledYield());
}

Outcome wdwExportResults::ExportHTMLResults()
{
    const QString path = askForFile(QStringLiteral("text/html"), QStringLiteral("results.htm"));
    if (path.isEmpty())
        return cancelled();
    return HtmlWriter(cbxIncludeColumnNames->isChecked()).write(path, resultsModel(), throttledYield());
}

Outcome wdwExportResults::ExportXMLResults()
{
    const QString path = askForFile(QStringLiteral("text/xml"), QStringLiteral("results.xml"));
    if (path.isEmpty())
        return cancelled();
    const ExportSource *source = liveSource();
    // Unlike the other formats, XML checks its source before writing. The user has already chosen
    // a path by then, and a missing source or nesting gives ResultNotCreated instead of a write.
    if (!source || !source->nesting)
        return Outcome::failed(ResultNotCreated, QStringLiteral("There is no main window to export from."));
    // nesting() is called now, so the file nests rows in the database and schema levels shown at
    // the moment of export.
    return XmlWriter(source->nesting()).write(path, resultsModel(), throttledYield());
}
