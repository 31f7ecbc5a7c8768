// The four export file formats written from a model, compared with their
// exact text; failures with their codes and texts; 200,000 rows. A write
// that fails (a full disk, a file-size limit, a folder where no new file can
// be made) runs in a child of this program, on a small file system of its
// own, and never leaves half a file where an earlier export stood.
#include "export/ExportFixtures.h"

#include "core/results/CommaSeparatedWriter.h"
#include "core/results/HtmlWriter.h"
#include "core/results/TabDelimitedWriter.h"
#include "core/results/XmlWriter.h"
#include "core/results/ResultsModel.h"
#include "testsupport/CoreTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace ExportFixtures;
using namespace ExportWriters;

namespace {

// Dispatches by format string, and any string other than csv, tab or html gets the XML writer. XML
// nests under a shown database named shop with table people, which gives each XML file one
// database comment, a root element and a table comment before the rows.
Outcome write(const QString &format, const QString &path, const QAbstractItemModel *model, bool headings,
              const Yield &yield = {})
{
    if (format == QLatin1String("csv"))
        return CommaSeparatedWriter(headings, fixtureType).write(path, model, yield);
    if (format == QLatin1String("tab"))
        return TabDelimitedWriter(headings).write(path, model, yield);
    if (format == QLatin1String("html"))
        return HtmlWriter(headings).write(path, model, yield);
    XmlNesting n;
    n.databaseListShown = true;
    n.databaseName = QStringLiteral("shop");
    n.tableName = QStringLiteral("people");
    return XmlWriter(n).write(path, model, yield);
}

// The child's cases: each writes over an earlier export in a folder of its
// own, and fails.
const char ChildOption[] = "--child";
// A file system of 256 KiB, full before the export is.
const char FullDisk[] = "full disk";
// The same, in a folder where no new file can be made, though the earlier
// export may be written over.
const char FullDiskNoNewFile[] = "full disk, no new file";
// Files may not grow past 64 KiB (ulimit -f).
const char SizeLimit[] = "file-size limit";
// 15 bytes repeated 4096 times gives 61,440 bytes. That fits both the 256 KiB file system and the
// 64 KiB size limit, so the earlier export is written whole before the case fails.
const QByteArray EarlierExport = QByteArray("earlier export\n").repeated(4096); // 60 KiB

// Flushing after every line keeps already-printed lines from being lost if the child ends
// abnormally, since the parent reads its merged output.
void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Reports the errno left by the call that just failed. The non-zero return makes the parent's
// exit-code check fail and print this line.
int childFailure(const QByteArray &what)
{
    say("FAIL: " + what + ": " + std::strerror(errno));
    return 1;
}

// Takes the override of file permissions from this thread (all there is
// yet), so that the superuser too meets a folder's permissions.
bool heedPermissions()
{
    // A pid of 0 addresses the calling thread, and version 3 uses two 32-bit data words.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // CAP_DAC_OVERRIDE lies in the first word. Only the effective set is cleared, and the
    // permitted set is left as it is.
    data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Sets the case up in folder, before any thread is made (as a mount
// namespace of its own must be), exports over the earlier file, and prints
// the outcome and what the folder then holds.
int child(const QByteArray &which, const QString &format, const QString &folder)
{
    const QByteArray where = QFile::encodeName(folder);
    // The size-limit case needs no mount and so no root. The other two cases mount over the
    // folder.
    if (which != SizeLimit) {
        if (::unshare(CLONE_NEWNS) != 0)
            return childFailure("no mount namespace of its own (the test must run as root)");
        // Making every mount private, recursively, stops the tmpfs mounted below from propagating
        // back to the parent's namespace. It vanishes with the child, leaving the parent's
        // temporary folder as it was.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return childFailure("cannot make the mounts private");
        // The 256 KiB tmpfs is mounted over the folder itself, so the earlier export and the new
        // one share that small space.
        if (::mount("palomir-full", where.constData(), "tmpfs", 0, "size=256k,mode=0755") != 0)
            return childFailure("cannot mount a small file system");
    }
    // For example, "csv" gives folder/results.csv, the only name the parent later expects in the
    // folder.
    const QString file = folder + QStringLiteral("/results.") + format;
    {
        QFile earlier(file);
        if (!earlier.open(QIODevice::WriteOnly) || earlier.write(EarlierExport) != EarlierExport.size())
            return childFailure("cannot write the earlier export");
    }
    // The folder is made read-only only after the earlier file exists, so that file stays writable
    // while no new entry can be made. Dropping the override makes root obey this too.
    if (which == FullDiskNoNewFile) {
        if (::chmod(where.constData(), 0555) != 0 || !heedPermissions())
            return childFailure("cannot make the folder take no new file");
    }
    if (which == SizeLimit) {
        // The soft limit of 64 KiB makes writes past it fail with EFBIG, and by default also
        // raises SIGXFSZ. The parent treats an end by signal as a failure.
        const rlimit small{64 * 1024, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
            return childFailure("cannot limit the file size");
    }
    // At about a megabyte, the export outgrows both the 256 KiB file system and the 64 KiB limit.
    CountingModel model(20000); // about a megabyte in every format
    const Outcome outcome = write(format, file, &model, true);
    say("code " + QByteArray::number(outcome.code));
    say("text " + outcome.text.toUtf8());
    const QByteArray now = readAll(file).toUtf8();
    // Prints "whole" if the earlier export's bytes are unchanged, otherwise its new size.
    say("earlier " + (now == EarlierExport ? QByteArray("whole") : "changed to " + QByteArray::number(now.size()) + " bytes"));
    // Hidden entries are listed too, so a leftover temporary file of any name shows up in the
    // parent's check.
    say("files " + QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ').toUtf8());
    return 0;
}

// Returns the rest of the first line that begins with the name and a space. For example, the line
// "files results.csv" gives "results.csv" for "files". Returns an empty array when no line
// matches.
QByteArray field(const QByteArray &out, const QByteArray &name)
{
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith(name + ' '))
            return line.mid(name.size() + 1);
    return QByteArray();
}

// Shared data rows for tests run once per format.
void addFormats()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("csv") << "csv";
    QTest::newRow("tab") << "tab";
    QTest::newRow("html") << "html";
    QTest::newRow("xml") << "xml";
}

} // namespace

class TestExportWriters : public QObject {
    Q_OBJECT
private slots:
    void delimitedAndHtmlText_data();
    void delimitedAndHtmlText();
    void csvFileStartingWithFeff_data();
    void csvFileStartingWithFeff();
    void xmlNesting_data();
    void xmlNesting();
    void xmlReadsBackEveryCell();
    void xmlNames_data();
    void xmlNames();
    void cannotCreateFile_data();
    void cannotCreateFile();
    void failedWriteKeepsEarlierFile_data();
    void failedWriteKeepsEarlierFile();
    void rowsAddedDuringExportAreWritten_data() { addFormats(); }
    void rowsAddedDuringExportAreWritten();
    void listGoneOrChangedDuringExportFails_data();
    void listGoneOrChangedDuringExportFails();
    void sortedListIsWrittenInShownOrder();
    void twoHundredThousandRows_data() { addFormats(); }
    void twoHundredThousandRows();


private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

// Rows cover doubled quotes, CRLF and LF inside cells, non-BMP text, markup characters and empty
// cells. In CSV, name is quoted even when empty, while other columns are quoted only when a comma,
// quote or line break appears. Tab-delimited turns line breaks into a space, drops tabs and keeps
// quotes. HTML escapes &, <, >, " and ' but keeps tabs and line breaks raw.
void TestExportWriters::delimitedAndHtmlText_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("headings");
    QTest::addColumn<QString>("expected");

    const QString csvHead = "id,name,note,sum_of_amount,\"when, made\"";
    const QStringList csvRows{"1,\"Smith, \"\"Jo\"\"\",a<b & c>d,\"1,234.50\",2024-02-29",
                              "2,\"\",\"line1\r\nline2\",,",
                              QStringLiteral("3,\"Zoë 東京 😀\",\"tab\there \"\"q\"\"\",-5,\"x'y\nz\"")};
    QTest::newRow("csv with headings") << "csv" << true << lines(QStringList{csvHead} + csvRows);
    QTest::newRow("csv without headings") << "csv" << false << lines(csvRows);

    const QString tabHead = "id\tname\tnote\tsum_of_amount\twhen, made";
    const QStringList tabRows{"1\tSmith, \"Jo\"\ta<b & c>d\t1,234.50\t2024-02-29", "2\t\tline1 line2\t\t",
                              QStringLiteral("3\tZoë 東京 😀\ttabhere \"q\"\t-5\tx'y z")};
    QTest::newRow("tab with headings") << "tab" << true << lines(QStringList{tabHead} + tabRows);
    QTest::newRow("tab without headings") << "tab" << false << lines(tabRows);

    const QStringList htmlTop{"<html>", "\t<head><meta charset=utf-8><title>Search Results</title></head>",
                              "\t<body>", "\t\t<table border=1>"};
    const QStringList htmlHead{"\t\t\t<tr bgcolor=#eeeeee valign=top>", "\t\t\t\t<td><b>id</b></td>",
                               "\t\t\t\t<td><b>name</b></td>",          "\t\t\t\t<td><b>note</b></td>",
                               "\t\t\t\t<td><b>sum_of_amount</b></td>", "\t\t\t\t<td><b>when, made</b></td>",
                               "\t\t\t</tr>"};
    const QStringList htmlRows{"\t\t\t<tr valign=top>",
                               "\t\t\t\t<td>1</td>",
                               "\t\t\t\t<td>Smith, &quot;Jo&quot;</td>",
                               "\t\t\t\t<td>a&lt;b &amp; c&gt;d</td>",
                               "\t\t\t\t<td>1,234.50</td>",
                               "\t\t\t\t<td>2024-02-29</td>",
                               "\t\t\t</tr>",
                               "\t\t\t<tr valign=top>",
                               "\t\t\t\t<td>2</td>",
                               "\t\t\t\t<td></td>",
                               "\t\t\t\t<td>line1\r\nline2</td>",
                               "\t\t\t\t<td></td>",
                               "\t\t\t\t<td></td>",
                               "\t\t\t</tr>",
                               "\t\t\t<tr valign=top>",
                               "\t\t\t\t<td>3</td>",
                               QStringLiteral("\t\t\t\t<td>Zoë 東京 😀</td>"),
                               "\t\t\t\t<td>tab\there &quot;q&quot;</td>",
                               "\t\t\t\t<td>-5</td>",
                               "\t\t\t\t<td>x&#39;y\nz</td>",
                               "\t\t\t</tr>"};
    const QStringList htmlEnd{"\t\t</table>", "\t</body>", "</html>"};
    QTest::newRow("html with headings") << "html" << true << lines(htmlTop + htmlHead + htmlRows + htmlEnd);
    QTest::newRow("html without headings") << "html" << false << lines(htmlTop + htmlRows + htmlEnd);
}

// One write of the fixture is checked against the exact text. The same file is then overwritten
// with a two-column list that has no rows.
void TestExportWriters::delimitedAndHtmlText()
{
    QFETCH(QString, format);
    QFETCH(bool, headings);
    QFETCH(QString, expected);
    QScopedPointer<QStandardItemModel> model(fixture());
    const QString file = path(QStringLiteral("out.") + format);
    QCOMPARE(write(format, file, model.get(), headings).code, ResultOk);
    QCOMPARE(readAll(file), expected);

    // An empty list: only the heading line (or nothing), or an empty table.
    QScopedPointer<QStandardItemModel> empty(makeModel({"a", "b"}, {}));
    QCOMPARE(write(format, file, empty.get(), headings).code, ResultOk);
    const QString separator = format == QLatin1String("tab") ? "\t" : ",";
    if (format == QLatin1String("html")) {
        QStringList page{"<html>", "\t<head><meta charset=utf-8><title>Search Results</title></head>", "\t<body>",
                         "\t\t<table border=1>"};
        if (headings)
            page << "\t\t\t<tr bgcolor=#eeeeee valign=top>" << "\t\t\t\t<td><b>a</b></td>"
                 << "\t\t\t\t<td><b>b</b></td>" << "\t\t\t</tr>";
        page << "\t\t</table>" << "\t</body>" << "</html>";
        QCOMPARE(readAll(file), lines(page));
    } else {
        // Without headings, an empty list gives an empty delimited file.
        QCOMPARE(readAll(file), headings ? QStringLiteral("a") + separator + "b\n" : QString());
    }
}

// A reader takes U+FEFF at the start of a file for a byte-order mark; a
// field that would start the file with it is quoted, even a bare one.
void TestExportWriters::csvFileStartingWithFeff_data()
{
    QTest::addColumn<QString>("heading");
    QTest::addColumn<bool>("headings");
    QTest::addColumn<QString>("expected");
    // Both columns are written bare otherwise ("note" is "Long Text").
    QTest::newRow("first cell") << "note" << false << QStringLiteral("\"\uFEFFx\",\uFEFFx\n");
    // With a heading line first, the cell no longer starts the file and is written bare.
    QTest::newRow("after the heading line") << "note" << true << QStringLiteral("note,note\n\uFEFFx,\uFEFFx\n");
    // A heading that itself begins with U+FEFF is the file's first field, so that heading is
    // quoted.
    QTest::newRow("first heading") << QStringLiteral("\uFEFFnote") << true
                                   << QStringLiteral("\"\uFEFFnote\",note\n\uFEFFx,\uFEFFx\n");
}

void TestExportWriters::csvFileStartingWithFeff()
{
    QFETCH(QString, heading);
    QFETCH(bool, headings);
    QFETCH(QString, expected);
    const QString cell = QStringLiteral("\uFEFFx");
    QScopedPointer<QStandardItemModel> model(makeModel({heading, "note"}, {{cell, cell}}));
    const QString file = path(QStringLiteral("feff.csv"));
    QCOMPARE(CommaSeparatedWriter(headings, fixtureType).write(file, model.get()).code, ResultOk);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Raw bytes are compared, so any byte-order mark added by the writer, or any change to U+FEFF
    // in the UTF-8 output, would show.
    QCOMPARE(f.readAll(), expected.toUtf8());
}

// Without a shown database, rows sit under a single results element. A shown database adds its
// element, and a shown schema adds one inside it. The table name appears once as a comment and
// then as the element around each row.
void TestExportWriters::xmlNesting_data()
{
    QTest::addColumn<bool>("database");
    QTest::addColumn<bool>("schema");
    QTest::addColumn<QString>("databaseName");
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<bool>("withRows");
    QTest::addColumn<QString>("expected");

    const QString decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    // t is the indent of the row elements; field elements sit one tab deeper. The space in "first
    // name" becomes _x0020_, and & is escaped.
    auto rowsAt = [](const QString &t, const QString &table) {
        const QString f = t + "\t";
        return QStringList{t + "<!--Table: people-->", t + "<" + table + ">", f + "<id>1</id>",
                           f + "<first_x0020_name>a&amp;b</first_x0020_name>", t + "</" + table + ">",
                           t + "<" + table + ">", f + "<id>2</id>", f + "<first_x0020_name></first_x0020_name>",
                           t + "</" + table + ">"};
    };
    QTest::newRow("file database: no levels, one document element")
        << false << false << "" << "people" << true
        << lines(QStringList{decl, "<results>"} + rowsAt("", "people") + QStringList{"</results>"});
    QTest::newRow("database only")
        << true << false << "shop" << "people" << true
        << lines(QStringList{decl, "<!--Database: shop-->", "<shop>"} + rowsAt("\t", "people") + QStringList{"</shop>"});
    QTest::newRow("database and schema")
        << true << true << "shop" << "people" << true
        << lines(QStringList{decl, "<!--Database: shop-->", "<shop>", "\t<!--Schema: public-->", "\t<public>"}
                 + rowsAt("\t\t", "people") + QStringList{"\t</public>", "</shop>"});
    QTest::newRow("database and schema, no rows")
        << true << true << "shop" << "people" << false
        << lines({decl, "<!--Database: shop-->", "<shop>", "\t<!--Schema: public-->", "\t<public>", "\t</public>",
                  "</shop>"});
    QTest::newRow("file database, no rows") << false << false << "" << "people" << false
                                            << lines({decl, "<results>", "</results>"});
    // Names that are no XML names, and "--" that may not stand in a comment.
    QTest::newRow("names made safe")
        << true << false << "2024--sales" << "people" << false
        << lines({decl, "<!--Database: 2024- -sales-->", "<_x0032_024--sales>", "</_x0032_024--sales>"});
}

void TestExportWriters::xmlNesting()
{
    QFETCH(bool, database);
    QFETCH(bool, schema);
    QFETCH(QString, databaseName);
    QFETCH(QString, tableName);
    QFETCH(bool, withRows);
    QFETCH(QString, expected);
    QScopedPointer<QStandardItemModel> model(
        makeModel({"id", "first name"}, withRows ? QList<QStringList>{{"1", "a&b"}, {"2", ""}} : QList<QStringList>{}));
    XmlNesting n;
    n.databaseListShown = database;
    n.schemaListShown = schema;
    n.databaseName = databaseName;
    n.schemaName = QStringLiteral("public");
    n.tableName = tableName;
    const QString file = path(QStringLiteral("nesting.xml"));
    QCOMPARE(XmlWriter(n).write(file, model.get()).code, ResultOk);
    QCOMPARE(readAll(file), expected);
}

// Writes awkward cells under awkward names, then parses the file strictly. Depth 3 is the row
// element and depth 4 a field (database, schema, row, field), so every field's text is read back
// in order.
void TestExportWriters::xmlReadsBackEveryCell()
{
    const QStringList cells{"a<b>&c", "line1\r\nline2", "]]>", QStringLiteral("Zoë 😀"), "", "ctrl\x01x"};
    // Names a strict reader refuses as they stand: beyond the BMP, and BMP
    // characters that only the latest edition of XML allows in names.
    const QStringList headings{"col 0", QStringLiteral("😀 mood"), QStringLiteral("注文、日付"),
                               QStringLiteral("ሀx"), QStringLiteral("\uFEFFid"), QStringLiteral("a\U0001D400")};
    QScopedPointer<QStandardItemModel> model(makeModel(headings, {cells}));
    XmlNesting n;
    n.databaseListShown = n.schemaListShown = true;
    n.databaseName = QStringLiteral("my db 😀");
    n.schemaName = QStringLiteral("dbo");
    n.tableName = QStringLiteral("order items");
    const QString file = path(QStringLiteral("roundtrip.xml"));
    QCOMPARE(XmlWriter(n).write(file, model.get()).code, ResultOk);

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QStringList path, texts;
    QString rowElement;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            path << xml.name().toString();
            if (path.size() == 4) {
                // readElementText leaves the reader on the end tag, so the path is shortened here
                // rather than in the end-element branch.
                texts << xml.readElementText(); // consumes the end tag
                path.removeLast();
            } else if (path.size() == 3) {
                rowElement = path.last();
            }
        } else if (xml.isEndElement()) {
            path.removeLast();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // The space in "order items" is escaped in the row element's name.
    QCOMPARE(rowElement, QStringLiteral("order_x0020_items"));
    QStringList expected = cells;
    // U+0001 is written as the replacement character U+FFFD.
    expected.last() = QStringLiteral("ctrl\uFFFDx"); // no XML 1.0 document can carry U+0001
    QCOMPARE(texts, expected);
}

// Characters not allowed at their position become _x followed by four hex digits and _. Beyond the
// BMP the escape uses eight hex digits. An underscore that would start a literal _xHHHH_ is itself
// escaped, names starting with "Xml" have their first letter escaped, and an empty name becomes
// "_".
void TestExportWriters::xmlNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "sum_of_amount" << "sum_of_amount";
    QTest::newRow("letters beyond ASCII") << QStringLiteral("naïve_東京") << QStringLiteral("naïve_東京");
    QTest::newRow("hyphen and dot inside") << "a-b.c" << "a-b.c";
    QTest::newRow("space") << "first name" << "first_x0020_name";
    QTest::newRow("leading digit") << "2nd" << "_x0032_nd";
    QTest::newRow("leading hyphen") << "-a" << "_x002D_a";
    QTest::newRow("colon") << "a:b" << "a_x003A_b";
    QTest::newRow("underscore x kept apart") << "a_x0020_" << "a_x005F_x0020_";
    QTest::newRow("reserved xml start") << "XmlData" << "_x0058_mlData";
    QTest::newRow("symbol") << "count(*)" << "count_x0028__x002A__x0029_";
    // Beyond the BMP nothing stands bare, letters included; eight hex digits.
    QTest::newRow("symbol beyond the BMP") << QStringLiteral("a😀") << "a_x0001F600_";
    QTest::newRow("letter beyond the BMP first") << QStringLiteral("\U0001D400b") << "_x0001D400_b";
    QTest::newRow("private use beyond the BMP") << QString::fromUcs4(U"a\U000F0001") << "a_x000F0001_";
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "a" << "_xD800_a";
    // Allowed by the latest edition of XML only.
    QTest::newRow("ideographic comma") << QStringLiteral("注文、日付") << QStringLiteral("注文_x3001_日付");
    QTest::newRow("Ethiopic") << QStringLiteral("ሀx") << "_x1200_x";
    QTest::newRow("U+FEFF") << QStringLiteral("a\uFEFF") << "a_xFEFF_";
    QTest::newRow("digit and extender inside") << QStringLiteral("a٣・ー") << QStringLiteral("a٣_x30FB_ー");
    QTest::newRow("empty") << "" << "_";
}

void TestExportWriters::xmlNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(xmlName(name), expected);
}

// For every format, three failures to create the file: a missing folder (reported with the system
// text for ENOENT), a target that is a directory, and a null model.
void TestExportWriters::cannotCreateFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("noModel");
    QTest::addColumn<QString>("reason"); // the file's own text, when there is a file
    for (const char *format : {"csv", "tab", "html", "xml"}) {
        QTest::addRow("%s: folder missing", format) << format << "missing/out.txt" << false
                                                    << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::addRow("%s: a directory", format) << format << "adir" << false << "Filename refers to a directory";
        QTest::addRow("%s: no results list", format) << format << "nolist.txt" << true << "There is no list to export.";
    }
}

void TestExportWriters::cannotCreateFile()
{
    QFETCH(QString, format);
    QFETCH(QString, target);
    QFETCH(bool, noModel);
    QFETCH(QString, reason);
    // mkpath leaves an existing folder alone, so every row may call it.
    QDir(m_dir.path()).mkpath(QStringLiteral("adir"));
    QScopedPointer<QStandardItemModel> model(fixture());
    const QString file = path(target);
    const Outcome outcome = write(format, file, noModel ? nullptr : model.get(), true);
    QCOMPARE(outcome.code, ResultNotCreated);
    QCOMPARE(outcome.text, reason);
    // For the directory target the path still exists, so the check is that no regular file sits
    // there.
    QVERIFY(!QFileInfo(file).isFile());
}

void TestExportWriters::failedWriteKeepsEarlierFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("which");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text"); // the file's own reason
    for (const char *format : {"csv", "tab", "html", "xml"}) {
        // Each format meets the three child cases with the result code and errno text the writer
        // should report.
        QTest::addRow("%s, %s", format, FullDisk)
            << format << QByteArray(FullDisk) << int(ResultError) << QString::fromLocal8Bit(std::strerror(ENOSPC));
        // Refused before anything is written: written in place, the earlier
        // export would be lost to a full disk.
        QTest::addRow("%s, %s", format, FullDiskNoNewFile)
            << format << QByteArray(FullDiskNoNewFile) << int(ResultNotCreated)
            << QString::fromLocal8Bit(std::strerror(EACCES));
        // Failed as a full disk fails, not ended by SIGXFSZ.
        QTest::addRow("%s, %s", format, SizeLimit)
            << format << QByteArray(SizeLimit) << int(ResultError) << QString::fromLocal8Bit(std::strerror(EFBIG));
    }
}

// Reruns this same binary with the child option, case, format and a fresh folder; together with
// the program name these make the five arguments main looks for. A child still running after 60 s
// is killed and then reaped. How it ended goes into the failure message with its output.
void TestExportWriters::failedWriteKeepsEarlierFile()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, which);
    QFETCH(int, code);
    QFETCH(QString, text);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(ChildOption), QString::fromLatin1(which), format, folder.path()});
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    const bool ended = process.waitForFinished(60000);
    if (!ended)
        process.kill();
    process.waitForFinished();
    const QByteArray out = process.readAll();
    const QByteArray end = !ended ? "still ran after 60 s"
                           : process.exitStatus() == QProcess::CrashExit
                               ? "ended by a signal"
                               : "ended with " + QByteArray::number(process.exitCode());
    QVERIFY2(ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             ("the child " + end + ": " + out).constData());
    QCOMPARE(field(out, "earlier"), QByteArray("whole"));
    // Only the earlier export may remain; any temporary file beside it would appear in this
    // listing.
    QCOMPARE(field(out, "files"), QByteArray("results.") + format.toLatin1()); // no file left beside it
    QCOMPARE(field(out, "code").toInt(), code);
    QCOMPARE(QString::fromUtf8(field(out, "text")), text);
}

// The writer calls the yield as it goes, and the second call appends a third row. That row reaches
// the file only if the writer checks the row count again rather than fixing it at the start.
void TestExportWriters::rowsAddedDuringExportAreWritten()
{
    QFETCH(QString, format);
    QScopedPointer<QStandardItemModel> model(makeModel({"id"}, {{"1"}, {"2"}}));
    int calls = 0;
    // A search still filling the list adds a row while the first is written.
    const Yield yield = [&] {
        if (++calls == 2)
            model->appendRow(new QStandardItem(QStringLiteral("3")));
    };
    const QString file = path(QStringLiteral("growing.") + format);
    QCOMPARE(write(format, file, model.get(), true, yield).code, ResultOk);
    const QString text = readAll(file);
    QVERIFY2(text.contains(QLatin1String("3")), qPrintable(text));
    // With three rows written, the yield runs at least three times, counting as the
    // twoHundredThousandRows test does.
    QVERIFY(calls >= 3);
}

void TestExportWriters::listGoneOrChangedDuringExportFails_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("text");
    QTest::newRow("list gone") << "gone" << "The list went away during the export.";
    // A new search empties it; a click on a heading re-sorts it: the file
    // would hold rows of two lists, or some rows twice and others not at all.
    QTest::newRow("list emptied") << "emptied" << "The list changed during the export.";
    QTest::newRow("list re-sorted") << "sorted" << "The list changed during the export.";
}

// The model lives on the heap so that the yield can delete it mid-export. The QPointer is null
// after that deletion, so the scope guard's later delete does nothing; in the other cases the
// guard frees the model.
void TestExportWriters::listGoneOrChangedDuringExportFails()
{
    QFETCH(QString, change);
    QFETCH(QString, text);
    auto *model = new ResultsModel;
    TestSupport::fillModel(*model, {"n"}, {{"2"}, {"10"}, {"1"}});
    QPointer<ResultsModel> alive(model);
    const auto gone = qScopeGuard([&alive] { delete alive.data(); });
    const Yield yield = [&] {
        if (change == QLatin1String("gone"))
            delete alive.data();
        else if (change == QLatin1String("emptied"))
            model->clearRows();
        else
            model->sort(0, Qt::DescendingOrder);
    };
    const QString file = path(QStringLiteral("changed.txt"));
    const Outcome outcome = TabDelimitedWriter(false).write(file, model, yield);
    QCOMPARE(outcome.code, ResultError);
    QCOMPARE(outcome.text, text);
    // Nothing passes for the list's file.
    QVERIFY(!QFile::exists(file));
}

// Sorting by name, descending, puts c, b, a first. The expected file follows that shown order
// rather than the order the rows were filled.
void TestExportWriters::sortedListIsWrittenInShownOrder()
{
    ResultsModel model;
    TestSupport::fillModel(model, {"n", "name"}, {{"2", "b"}, {"10", "c"}, {"1", "a"}});
    model.sort(1, Qt::DescendingOrder);
    const QString file = path(QStringLiteral("sorted.txt"));
    QCOMPARE(TabDelimitedWriter(false).write(file, &model).code, ResultOk);
    QCOMPARE(readAll(file), QStringLiteral("10\tc\n2\tb\n1\ta\n"));
}

void TestExportWriters::twoHundredThousandRows()
{
    QFETCH(QString, format);
    CountingModel model(200000);
    const QString file = path(QStringLiteral("big.") + format);
    int yields = 0;
    QCOMPARE(write(format, file, &model, true, [&yields] { ++yields; }).code, ResultOk);
    // XML calls the yield once per row; the other formats call it once more than that.
    QCOMPARE(yields, format == QLatin1String("xml") ? 200000 : 200001);

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    qint64 count = 0;
    QByteArray last;
    while (!f.atEnd()) {
        const QByteArray l = f.readLine();
        ++count;
        // Remembers the last line that is not blank.
        if (!l.trimmed().isEmpty())
            last = l;
    }
    // HTML: 4 top lines, 7 heading lines, 7 lines per row (the row tags and five cells) and 3
    // closing lines. XML: the declaration, the database comment and root, the table comment, 7
    // lines per row and the closing root. Delimited: one heading plus one line per row.
    const qint64 expectedLines = format == QLatin1String("html")  ? 4 + 7 + 200000 * 7 + 3
                                 : format == QLatin1String("xml") ? 1 + 2 + 1 + 200000 * 7 + 1
                                                                  : 1 + 200000;
    QCOMPARE(count, expectedLines);
    if (format == QLatin1String("csv"))
        QCOMPARE(last, QByteArray("200000,\"name 199999, \"\"x\"\"\",a < b & c,49999.75,2024-01-01 10:00:00\n"));
}

int main(int argc, char **argv)
{
    // The child case is taken before QCoreApplication is made, since its mount namespace needs a
    // process with no other threads yet.
    if (argc == 5 && std::strcmp(argv[1], ChildOption) == 0)
        return child(argv[2], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    QCoreApplication app(argc, argv);
    TestExportWriters test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_export_writers.moc"
