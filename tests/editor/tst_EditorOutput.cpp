// The table editor's output against a real server session: the print
// preview of all or the selected rows, printing, CSV export read back field
// by field, the grid's context menu and the SQL text of the open table.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>

#include "CsvFileDialog.h"
#include "EditorBackend.h"
#include "PopMessageBox.h"
#include "PopProgressBar.h"
#include "ZunPreview.h"
#include "ZunPreviewPages.h"

namespace {

// A paint device that keeps the texts drawn on it, in drawing order.
class TextEngine : public QPaintEngine {
public:
    // Claiming every feature makes QPainter hand the drawing to this engine instead of emulating
    // parts of it.
    TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // QPainter paints only after begin() has returned true.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    // One entry for each text item handed over, so a string is found whole when the painter passes
    // it as one item.
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
};

class TextDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    // Describes a square of 3000 pixels at 72 dpi, where one point is one pixel. QPainter and the
    // font code ask for these values; anything else is answered with 0.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return 3000;
        case PdmHeight:
            return 3000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt expects this ratio multiplied by its fixed scale, so the bare scale stands for a
            // ratio of 1.
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }
    // Mutable because paintEngine() is const yet has to give out a pointer that can be written
    // through.
    mutable TextEngine engine;
};

QStringList paintedTexts(const ZunPreviewDocument& doc, int page)
{
    TextDevice device;
    QPainter p(&device);
    doc.paintPage(&p, page);
    // Painting is ended before the texts are read and while the device still exists.
    p.end();
    return device.engine.texts;
}

// Records of an RFC 4180 file: fields split at commas outside quotes,
// records at CR LF outside quotes.
QList<QStringList> parseCsv(const QString& text)
{
    // A small state machine: quoted tells whether commas and line ends are data or separators. The
    // input "a,b",x followed by CR LF gives one record with the two fields a,b and x.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside quotes is one quote character, and the second is skipped. The
            // written field "say ""hi""" reads back as say "hi".
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record << field;
            // Only CR directly followed by LF ends a record; the LF is skipped with it. A lone CR
            // or LF falls through to the last branch and stays in the field.
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Takes a last record that has no line end. After a closing CR LF both are empty, so no blank
    // record is added and the record counts in the tests stay exact.
    if (!field.isEmpty() || !record.isEmpty())
        records << (record << field);
    return records;
}

// Watches the progress popups shown meanwhile.
class PopupWatch : public QObject {
public:
    // A filter on the application object sees the events of every widget, so popups created deep
    // inside a command are noticed without a pointer to them.
    PopupWatch() { qApp->installEventFilter(this); }
    ~PopupWatch() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Title and text are read at the moment of showing, which is enough for a popup that is
        // deleted before the command returns.
        if (e->type() == QEvent::Show)
            if (auto* p = qobject_cast<CPopProgressBar*>(o))
                shown << p->title() + ": " + p->text();
        // The event is only watched and goes on to its receiver.
        return false;
    }
};

} // namespace

// QtTest runs init() before and cleanup() after every test function, and for each data row again,
// so each run has its own server, editor and output folder. A slot ending in _data supplies the
// rows for the slot of the same name.
class TestEditorOutput : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void previewOfSelectedRows();
    void previewWithoutRowsToShow_data();
    void previewWithoutRowsToShow();
    void previewLeavesOutKeysWithoutRecord();
    void previewFollowsTheView();
    void previewPages();
    void previewKeepsItsRowsAndClosesWithTheTable();
    void finishedWithoutStarted();

    void printing_data();
    void printing();
    void printCancelled();

    void exportNames_data();
    void exportNames();
    void exportContents_data();
    void exportContents();
    void exportFollowsTheView();
    void exportSelectedRows();
    void exportReplacesWholeFile();
    void exportFailure();
    void exportCancelledOrNothing();
    void longExportShowsProgress();
    void dialogAppliesTheName_data();
    void dialogAppliesTheName();
    void dialogAsksBeforeReplacing_data();
    void dialogAsksBeforeReplacing();

    void contextMenu_data();
    void contextMenu();
    void contextMenuRunsTheCommands();

    void sqlText();

private:
    std::unique_ptr<EditorBackend> be;
    ZunTableEditor* editor = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<QTemporaryDir> out; // a fresh folder per test
    // What the replaced file question answers; empty means the user cancelled. exportAsked counts
    // how often the question was put, which shows whether a command got that far.
    QString exportAnswer;
    int exportAsked = 0;

    void load(const QString& key);
    GridReader grid() const { return GridReader{editor}; }
    void select(const QStringList& keys);
    QStringList selectedRowKeys() const;
    QList<QStringList> exported(const QString& file);
    int column(const QStringList& header, const QString& caption);
};

// Root gets eight records more beside the two every editor test starts from.
void TestEditorOutput::init()
{
    // On file rather than in memory, because sqlText() opens the same database through a
    // connection of its own.
    be = std::make_unique<EditorBackend>(true);
    QCOMPARE(be->seed(), QString());
    QList<fixture::Values> rows;
    // Each title is a case for CSV: a separator, quotes, a line break, non-Latin text, null, outer
    // blanks, and two plain ones.
    const QList<QVariant> titles = {QStringLiteral("a,b"), QStringLiteral("say \"hi\""), QStringLiteral("line1\nline2"),
                                    QStringLiteral("Кириллица Ёё"), QVariant(), QStringLiteral("  padded  "),
                                    QStringLiteral("x"), QStringLiteral("y")};
    // Keys run from R3 to R10 with amount equal to the number in the key. For i = 3 the record is
    // R6: amount 6, not active, mode 0, reference r2.
    for (int i = 0; i < titles.size(); ++i)
        rows.append({{"KeyLink", QStringLiteral("R%1").arg(i + 3)},
                     {"title", titles[i]},
                     {"amount", i + 3},
                     {"active", i % 2 == 0},
                     {"mode", i % 3},
                     {"ref", i % 2 ? "r2" : "r1"}});
    QCOMPARE(fixture::insertRecords(*be->session, "Root", rows), 0);
    out = std::make_unique<QTemporaryDir>();
    editor = new ZunTableEditor(be->app.get());
    QVERIFY(editor->ModuleStart());
    exportAnswer.clear();
    exportAsked = 0;
    // Takes the place of the file dialog, which would wait for a user. Any parent other than the
    // editor is answered like a cancel, so a wrong parent makes the export tests fail.
    editor->m_askExportFile = [this](QWidget* parent) {
        ++exportAsked;
        return parent == editor ? exportAnswer : QString();
    };
}

void TestEditorOutput::cleanup()
{
    // The tester watches the grid's model and the editor works on the backend's application, so
    // they go in this order.
    tester.reset();
    closeEditor(editor);
    be.reset();
}

void TestEditorOutput::load(const QString& key)
{
    loadUnderTester(editor, key, tester);
    QVERIFY(editor->m_grid);
}

// Selects the rows in the view; the selected keys are the editor's list.
void TestEditorOutput::select(const QStringList& keys)
{
    QItemSelection rows;
    // Each range spans from the first to the last column, which makes the row count as selected in
    // selectedRows().
    const int last = grid().model()->columnCount() - 1;
    for (const QString& key : keys) {
        const QModelIndex i = editor->m_grid->GetModelIndexByKeyLink(key);
        QVERIFY2(i.isValid(), qPrintable(key));
        rows.select(i.sibling(i.row(), 0), i.sibling(i.row(), last));
    }
    // The current row is set first because setCurrentIndex() changes the selection too; the select
    // call after it replaces whatever that left. The first key given becomes the current row.
    grid().view()->setCurrentIndex(editor->m_grid->GetModelIndexByKeyLink(keys.value(0)));
    grid().view()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Assigned last, so the list holds the keys in the caller's order whatever the selection
    // signals did to it.
    editor->m_selectedKeys = keys;
}

QStringList TestEditorOutput::selectedRowKeys() const
{
    QStringList keys;
    for (const QModelIndex& i : grid().view()->selectionModel()->selectedRows())
        keys << editor->m_grid->GetKeyLinkByModelIndex(i);
    // Sorted, since selectedRows() promises no order; tests compare with a sorted list.
    keys.sort();
    return keys;
}

QList<QStringList> TestEditorOutput::exported(const QString& file)
{
    QFile f(file);
    // A missing file gives no records and a missing mark gives one record with a readable text, so
    // a later comparison of counts fails and does not pass by chance.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return {{QStringLiteral("<no byte-order mark>")}};
    // The mark is three bytes and is cut off, otherwise it would become part of the first caption.
    return parseCsv(QString::fromUtf8(bytes.mid(3)));
}

int TestEditorOutput::column(const QStringList& header, const QString& caption)
{
    // Gives -1 when the caption is not in the header.
    return header.indexOf(caption);
}

// ---- preview ----

void TestEditorOutput::previewOfSelectedRows()
{
    load("K_ROOT");
    // Two records from seed() and eight from init().
    QCOMPARE(grid().model()->rowCount(), 10);
    select({"R6", "A1"});
    editor->m_selectedKeys.clear(); // the view's selection is given back, whoever keeps the list
    // This also creates the preview object, which has to exist before the test can connect to its
    // signals.
    editor->ui->actPreviewAll->trigger(); // the title comes from here in the first place
    QCOMPARE(selectedRowKeys(), QStringList({"A1", "R6"}));
    QVERIFY(editor->m_selectedKeys.isEmpty());
    editor->m_selectedKeys = QStringList({"R6", "A1"});
    // A foreign title shows that the next preview sets the title again.
    editor->m_preview->setWindowTitle("other");

    // Stays -1 if the signal is not sent, which no row count can equal.
    int shownWhileBuilding = -1;
    QString progressText;
    // Connected after the editor: sees the editor's popup and narrowed grid.
    connect(editor->m_preview, &ZunPreview::started, this, [&] {
        shownWhileBuilding = grid().model()->rowCount();
        progressText = editor->m_progress ? editor->m_progress->text() + " " + QString::number(editor->m_progress->value())
                                          : QString();
    });
    editor->ui->actPreviewSelected->trigger();

    // The grid is narrowed to the selected rows while the pages are built, and the popup stands at
    // 40 at that moment.
    QCOMPARE(shownWhileBuilding, 2);
    QCOMPARE(progressText, QStringLiteral("Загрузка представления 40"));
    // The popup is already gone when trigger() returns, so the whole build runs inside that call.
    QVERIFY(!editor->m_progress);
    QVERIFY(editor->findChildren<CPopProgressBar*>().isEmpty());
    QCOMPARE(editor->m_preview->window()->windowTitle(), QStringLiteral("Таблица Root , предпросмотр печати"));
    QVERIFY(editor->m_preview->window()->isVisible());

    const ZunPreviewDocument& doc = editor->m_preview->document();
    QCOMPARE(doc.rowCount(), 2);
    QCOMPARE(doc.pageCount(), 1);
    // Finds the column by its caption, since the column's position in the document follows the
    // view.
    QStringList titles;
    for (int r = 0; r < doc.rowCount(); ++r)
        for (int c = 0; c < doc.columnCount(); ++c)
            if (doc.column(c).caption == QStringLiteral("Название"))
                titles << doc.cellText(r, c);
    // The rows come in the grid's order, A1 before R6, although R6 was selected first.
    QCOMPARE(titles, QStringList({"Альфа", "Кириллица Ёё"}));
    const QStringList painted = paintedTexts(doc, 0);
    QVERIFY(painted.contains("Альфа"));
    // "x" is the title of R9, which is not selected.
    QVERIFY(!painted.contains("x"));
    QVERIFY(painted.contains("Страница 1 из 1"));

    // The grid has all its rows, the selection and the current row back.
    QCOMPARE(grid().model()->rowCount(), 10);
    QCOMPARE(selectedRowKeys(), QStringList({"A1", "R6"}));
    QCOMPARE(editor->m_grid->GetKeyLinkByModelIndex(grid().view()->currentIndex()), QStringLiteral("R6"));
    QCOMPARE(editor->m_selectedKeys, QStringList({"R6", "A1"}));

    // The pages painted on screen are the ones in sight.
    ZunPreviewPages* pages = editor->m_preview->pages();
    pages->resize(600, 400);
    // grab() makes the widget paint, and paintedPages() tells which pages that touched.
    pages->grab();
    QCOMPARE(pages->paintedPages(), QList<int>{0});
}

void TestEditorOutput::previewWithoutRowsToShow_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("no table") << false << QStringList();
    QTest::newRow("no selection") << true << QStringList();
}

void TestEditorOutput::previewWithoutRowsToShow()
{
    QFETCH(bool, open);
    QFETCH(QStringList, keys);
    if (open)
        load("K_ROOT");
    // Set after loading, so the list is empty when the commands run.
    editor->m_selectedKeys = keys;
    editor->ui->actPreviewSelected->trigger();
    editor->ui->actPrintSelected->trigger();
    // The preview is created when there is something to show, so null means that neither command
    // went on.
    QVERIFY(!editor->m_preview);
    // With a table open these two commands have rows to work on, so they are tried only without
    // one.
    if (!open) {
        editor->ui->actPreviewAll->trigger();
        editor->ui->actPrintAll->trigger();
        QVERIFY(!editor->m_preview);
    }
    QVERIFY(editor->findChildren<CPopProgressBar*>().isEmpty());
}

// A key whose record left meanwhile gives no row, neither on the pages nor
// in the grid while they are built.
void TestEditorOutput::previewLeavesOutKeysWithoutRecord()
{
    load("K_ROOT");
    // One existing key between two that have no record; the view's selection plays no part here.
    editor->m_selectedKeys = QStringList({"gone", "R9", "also gone"});
    int rowsWhileBuilding = -1;
    // Needed once so that m_preview exists for the connection below.
    editor->ui->actPreviewAll->trigger();
    connect(editor->m_preview, &ZunPreview::started, this, [&] { rowsWhileBuilding = grid().model()->rowCount(); });
    editor->ui->actPreviewSelected->trigger();
    QCOMPARE(rowsWhileBuilding, 1);
    const ZunPreviewDocument& doc = editor->m_preview->document();
    QCOMPARE(doc.rowCount(), 1);
    // R9 in the first column: the key column leads while no column has been moved.
    QCOMPARE(doc.cellText(0, 0), QStringLiteral("R9"));
    QCOMPARE(grid().model()->rowCount(), 10);
}

// Columns as the view shows them: order, visibility, captions, texts,
// fonts and colours of the column records.
void TestEditorOutput::previewFollowsTheView()
{
    load("K_ROOT");
    const GridReader g = grid();
    // A reference into the editor's column list. The changes reach the grid with
    // updateGroupTableColumnParams() further down.
    flData& amount = editor->m_flst[editor->findIndexByTableAndField1("Root", "amount")];
    amount.visible = false;
    flData& title = editor->m_flst[editor->findIndexByTableAndField1("Root", "title")];
    // Style 3 is read back below as bold and italic together.
    title.fontStyle = 3;
    title.fontColor = 255; // red
    editor->updateGroupTableColumnParams();
    QHeaderView* header = g.view()->header();
    // moveSection() takes visual positions while shown() gives a logical column, hence the
    // translation.
    header->moveSection(header->visualIndex(g.shown("_ref")), 0);

    editor->ui->actPreviewAll->trigger();
    const ZunPreviewDocument& doc = editor->m_preview->document();
    QCOMPARE(doc.rowCount(), 10);
    QStringList captions;
    for (int c = 0; c < doc.columnCount(); ++c)
        captions << doc.column(c).caption;
    // The moved column comes first; the hidden amount and the BLOB column are absent.
    QCOMPARE(captions.value(0), QStringLiteral("Ссылка"));
    QVERIFY(!captions.contains("Количество"));
    QVERIFY(!captions.contains("Фото"));
    QCOMPARE(captions.count("Режим"), 1); // the raw column beside it stays hidden
    const int t = captions.indexOf("Название");
    QVERIFY(doc.column(t).font.bold());
    QVERIFY(doc.column(t).font.italic());
    QCOMPARE(doc.column(t).color, QColor(Qt::red));

    const int row = g.view()->model()->index(0, 0).isValid() ? 0 : -1;
    QCOMPARE(row, 0);
    // The preview of all rows keeps the grid's order, so its row 0 is compared with the grid's row
    // 0 through that row's key.
    const QString key = editor->m_grid->GetKeyLinkByModelIndex(g.model()->index(0, 0));
    const struct {
        const char* caption;
        const char* column;
    } cells[] = {{"Ссылка", "_ref"}, {"Режим", "mode"}, {"Примечание", "_note"}, {"Название", "title"}};
    for (const auto& c : cells)
        QCOMPARE(doc.cellText(0, captions.indexOf(c.caption)), g.text(key, c.column));
    // A boolean cell is handed out as a check state through the third argument, apart from its
    // text.
    QVariant check;
    doc.cellText(0, captions.indexOf("Активна"), &check);
    QCOMPARE(check, g.cell(key, g.shown("active")).data(Qt::CheckStateRole));
}

void TestEditorOutput::previewPages()
{
    QList<fixture::Values> rows;
    // Numbers padded to three digits make every title four characters long and make text order
    // equal to number order: t002 comes before t010.
    for (int i = 0; i < 150; ++i)
        rows.append({{"KeyLink", QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'))},
                     {"title", QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0'))}});
    QCOMPARE(fixture::insertRecords(*be->session, "Root", rows), 0);
    load("K_ROOT");
    editor->ui->actPreviewAll->trigger();
    const ZunPreviewDocument& doc = editor->m_preview->document();
    QCOMPARE(doc.rowCount(), 160);
    // The bounds make sure that there are several pages with several rows each, whatever font the
    // machine uses.
    QVERIFY(doc.rowsPerPage() > 5 && doc.rowsPerPage() < 160);
    // Rounds up: with 30 rows to a page, (160 + 29) / 30 gives 6 pages.
    QCOMPARE(doc.pageCount(), (160 + doc.rowsPerPage() - 1) / doc.rowsPerPage());
    QCOMPARE(doc.pageLayout().orientation(), QPageLayout::Landscape); // fourteen columns
    QStringList titles;
    for (int page = 0; page < doc.pageCount(); ++page) {
        const QStringList texts = paintedTexts(doc, page);
        QCOMPARE(texts.count(QStringLiteral("Ключ")), 1); // the header on every page
        QVERIFY(texts.contains(ZunPreviewDocument::pageNumberText(page, doc.pageCount())));
        // Picks the titles of the new records out of everything painted, such as captions, keys
        // and page numbers.
        for (const QString& s : texts)
            if (s.startsWith('t') && s.size() == 4)
                titles << s;
        // Every page but the last is full. With 30 rows to a page the sixth holds 160 - 5 * 30 =
        // 10.
        QCOMPARE(doc.rowsOn(page), page + 1 < doc.pageCount() ? doc.rowsPerPage()
                                                              : 160 - page * doc.rowsPerPage());
    }
    QStringList expected;
    for (int i = 0; i < 150; ++i)
        expected << QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0'));
    QCOMPARE(titles, expected); // every row once, in the grid's order

    // Scrolled to the end, only the last pages are painted.
    ZunPreviewPages* pages = editor->m_preview->pages();
    // A small view at half size, so the pages do not all fit in and the last check means
    // something.
    pages->resize(700, 500);
    pages->setZoom(0.5);
    pages->verticalScrollBar()->setValue(pages->verticalScrollBar()->maximum());
    pages->grab();
    QVERIFY(!pages->paintedPages().isEmpty());
    QCOMPARE(pages->paintedPages().last(), doc.pageCount() - 1);
    QVERIFY(pages->paintedPages().size() < doc.pageCount());
}

void TestEditorOutput::previewKeepsItsRowsAndClosesWithTheTable()
{
    load("K_ROOT");
    select({"R8"});
    editor->ui->actPreviewSelected->trigger();
    // The reference is used after the table is closed too; the preview object outlives the table
    // and is just emptied.
    const ZunPreviewDocument& doc = editor->m_preview->document();
    // The grid sorted otherwise: the page still shows the record it took.
    editor->m_grid->SetSortByColumn(grid().shown("title"), 1);
    // Looked up while the document still has its columns, because the same number is used again
    // after closing.
    const int title = [&] {
        for (int c = 0; c < doc.columnCount(); ++c)
            if (doc.column(c).caption == QStringLiteral("Название"))
                return c;
        return -1;
    }();
    // The title of R8, blanks included, read after the grid has been sorted anew.
    QCOMPARE(doc.cellText(0, title), QStringLiteral("  padded  "));
    editor->ui->actCloseTable->trigger();
    // Closing the table hides the preview window and takes its rows away; a cell asked for
    // afterwards gives an empty text.
    QVERIFY(!editor->m_preview->window()->isVisible());
    QCOMPARE(doc.rowCount(), 0);
    QCOMPARE(doc.cellText(0, title), QString());
    paintedTexts(doc, 0); // paints an empty page, reads nothing freed
}

void TestEditorOutput::finishedWithoutStarted()
{
    load("K_ROOT");
    editor->ui->actPreviewAll->trigger();
    QVERIFY(!editor->m_progress);
    // The signals are sent by hand to bring them in an order a normal build does not give. An end
    // without a start must leave neither a popup nor a narrowed grid.
    emit editor->m_preview->finished();
    QVERIFY(!editor->m_progress);
    QCOMPARE(grid().model()->rowCount(), 10);
    emit editor->m_preview->started();
    QVERIFY(editor->m_progress);
    emit editor->m_preview->started(); // a second start leaves one popup
    QCOMPARE(editor->findChildren<CPopProgressBar*>().size(), 1);
    // One end closes the popup even after two starts.
    emit editor->m_preview->finished();
    QVERIFY(!editor->m_progress);
    QVERIFY(editor->findChildren<CPopProgressBar*>().isEmpty());
}

// ---- printing ----

void TestEditorOutput::printing_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("fromPreview");
    QTest::newRow("all rows") << false << false;
    QTest::newRow("selected rows") << true << false;
    QTest::newRow("from the preview") << false << true;
}

void TestEditorOutput::printing()
{
    QFETCH(bool, selected);
    QFETCH(bool, fromPreview);
    load("K_ROOT");
    // Rows are selected in every data row, so printing everything also has to leave the selection
    // as it was.
    select({"R4", "R6"});
    editor->ui->actPreviewAll->trigger(); // makes the preview, to reach its printer seam
    const QString pdf = out->filePath("print.pdf");
    QFile::remove(pdf);
    int asked = 0;
    // Runs where the print dialog would ask. Returning true goes on with printing, here into a PDF
    // file; printCancelled() returns false.
    editor->m_preview->setPrinterSetup([&](QPrinter* printer, QWidget*) {
        ++asked;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return true;
    });
    // The preview window's own print action is found by object name and prints what the preview
    // already holds.
    if (fromPreview)
        editor->m_preview->window()->findChild<QAction*>("actPreviewPrint")->trigger();
    else
        (selected ? editor->ui->actPrintSelected : editor->ui->actPrintAll)->trigger();
    QCOMPARE(asked, 1);
    const ZunPreviewDocument& doc = editor->m_preview->document();
    // Printing the selection builds the document anew with two rows; the other two ways leave it
    // with ten.
    QCOMPARE(doc.rowCount(), selected ? 2 : 10);
    QCOMPARE(grid().model()->rowCount(), 10);
    QCOMPARE(selectedRowKeys(), QStringList({"R4", "R6"}));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // Counts page objects in the PDF. The character after /Page matters: without it the /Pages
    // node of the page tree would be counted as well.
    QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
             doc.pageCount());
    // Asks first whether there is a box, so MessageBox() is called only when one exists.
    QVERIFY(!editor->HasMessageBox() || !editor->MessageBox()->isVisible());
}

void TestEditorOutput::printCancelled()
{
    load("K_ROOT");
    editor->ui->actPreviewAll->trigger();
    editor->m_preview->setPrinterSetup([](QPrinter*, QWidget*) { return false; });
    editor->ui->actPrintAll->trigger();
    // Called directly as well, because a triggered action gives back no result to compare.
    QCOMPARE(editor->m_preview->print(), ZunPreview::PrintResult::Cancelled);
    QVERIFY(!editor->HasMessageBox() || !editor->MessageBox()->isVisible());
}

// ---- export ----

void TestEditorOutput::exportNames_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("written");
    QTest::newRow("no ending") << "a" << "a.csv";
    QTest::newRow("ending") << "a.csv" << "a.csv";
    // The ending is compared with case, so a.CSV does not count as having one and gets .csv added.
    QTest::newRow("ending in capitals") << "a.CSV" << "a.CSV.csv";
    QTest::newRow("other ending") << "a.txt" << "a.txt.csv";
}

void TestEditorOutput::exportNames()
{
    QFETCH(QString, answer);
    QFETCH(QString, written);
    load("K_ROOT");
    exportAnswer = out->filePath(answer);
    editor->ui->actExportAll->trigger();
    QCOMPARE(exportAsked, 1);
    QVERIFY(QFile::exists(out->filePath(written)));
    // When an ending was added, nothing may be left under the name as it was answered.
    if (answer != written)
        QVERIFY(!QFile::exists(out->filePath(answer)));
    // One header record and ten rows.
    QCOMPARE(exported(out->filePath(written)).size(), 11);
    QFile::remove(out->filePath(written));
}

void TestEditorOutput::exportContents_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("comma") << "R3" << "Название" << "a,b";
    QTest::newRow("quotes") << "R4" << "Название" << "say \"hi\"";
    QTest::newRow("line break") << "R5" << "Название" << "line1\nline2";
    QTest::newRow("cyrillic") << "R6" << "Название" << "Кириллица Ёё";
    // A null title is written like an empty text; the file makes no difference between them.
    QTest::newRow("null") << "R7" << "Название" << "";
    QTest::newRow("blanks kept") << "R8" << "Название" << "  padded  ";
    QTest::newRow("integer") << "R8" << "Количество" << "8";
    // R4 points to r2, and the file has the name shown for it, not the key.
    QTest::newRow("reference") << "R4" << "Ссылка" << "Второй";
    // Plain has no display fields, so the key itself is written.
    QTest::newRow("reference without display") << "A1" << "Ссылка без отображения" << "p1";
    // R4 has mode 1, the second word of the list.
    QTest::newRow("enumeration") << "R4" << "Режим" << "Вкл";
    QTest::newRow("memo") << "A1" << "Примечание" << "Строка примечания";
    QTest::newRow("boolean") << "R3" << "Активна" << "true";
    QTest::newRow("boolean off") << "R4" << "Активна" << "false";
    QTest::newRow("key") << "R9" << "Ключ" << "R9";
}

void TestEditorOutput::exportContents()
{
    QFETCH(QString, key);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    load("K_ROOT");
    exportAnswer = out->filePath("contents.csv");
    editor->ui->actExportAll->trigger();
    const QList<QStringList> records = exported(exportAnswer);
    QCOMPARE(records.size(), 11);
    const QStringList header = records.first();
    // The row is searched by its key, so the test does not depend on the order of the rows.
    const int keyColumn = column(header, "Ключ");
    const int c = column(header, caption);
    QVERIFY2(c >= 0, qPrintable(header.join('|')));
    int found = 0;
    for (int i = 1; i < records.size(); ++i) {
        // Wrong quoting shows up here: an unquoted comma in the title of R3 would give that record
        // one field too many.
        QCOMPARE(records[i].size(), header.size());
        if (records[i][keyColumn] == key) {
            ++found;
            QCOMPARE(records[i][c], text);
        }
    }
    // The key must occur once; zero would mean that the comparison above did not run.
    QCOMPARE(found, 1);
}

void TestEditorOutput::exportFollowsTheView()
{
    load("K_ROOT");
    const GridReader g = grid();
    flData& amount = editor->m_flst[editor->findIndexByTableAndField1("Root", "amount")];
    amount.visible = false;
    editor->updateGroupTableColumnParams();
    QHeaderView* header = g.view()->header();
    header->moveSection(header->visualIndex(g.shown("_ref")), 0);
    // The visual index is read after the first move, which has shifted the columns in between.
    header->moveSection(header->visualIndex(g.shown("title")), 1);
    // Sorting by title puts the rows in another order than the keys, so the row check below is not
    // met by key order.
    editor->m_grid->SetSortByColumn(g.shown("title"), 1);

    exportAnswer = out->filePath("view.csv");
    editor->ui->actExportAll->trigger();
    const QList<QStringList> records = exported(exportAnswer);
    QCOMPARE(records.size(), 11);
    // The expected header is taken from the view itself: visible sections from left to right with
    // their captions.
    QStringList captions;
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            captions << g.header(header->logicalIndex(visual));
    QCOMPARE(records[0], captions);
    QCOMPARE(records[0].mid(0, 2), QStringList({"Ссылка", "Название"}));
    QVERIFY(!records[0].contains("Количество"));
    QVERIFY(!records[0].contains("Фото"));
    QCOMPARE(records[0].count("Режим"), 1);
    // Rows in the grid's order, every field as the grid shows it.
    for (int r = 0; r < 10; ++r) {
        // Record 0 is the header, so grid row r is record r + 1.
        const QString key = editor->m_grid->GetKeyLinkByModelIndex(g.model()->index(r, 0));
        QCOMPARE(records[r + 1][1], g.text(key, "title"));
        QCOMPARE(records[r + 1][0], g.text(key, "_ref"));
    }
}

void TestEditorOutput::exportSelectedRows()
{
    load("K_ROOT");
    select({"R6", "A1", "R3"});
    // Given without an ending; the file is read back with .csv added.
    exportAnswer = out->filePath("selected");
    editor->ui->actExportSelected->trigger();
    const QList<QStringList> records = exported(exportAnswer + ".csv");
    QCOMPARE(records.size(), 4);
    const int key = column(records[0], "Ключ");
    QStringList keys;
    for (int i = 1; i < records.size(); ++i)
        keys << records[i][key];
    QStringList inGrid; // the grid's order, not the order of selecting
    for (int r = 0; r < grid().model()->rowCount(); ++r) {
        const QString k = editor->m_grid->GetKeyLinkByModelIndex(grid().model()->index(r, 0));
        if (QStringList({"R6", "A1", "R3"}).contains(k))
            inGrid << k;
    }
    QCOMPARE(keys, inGrid);
}

void TestEditorOutput::exportReplacesWholeFile()
{
    load("K_ROOT");
    exportAnswer = out->filePath("old.csv");
    QFile old(exportAnswer);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Longer than the export, so an overwrite without truncation would leave a tail of z. No
    // caption or value of the table contains that letter.
    old.write(QByteArray(100000, 'z'));
    old.close();
    editor->ui->actExportAll->trigger();
    QFile f(exportAnswer);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(!bytes.contains('z'));
    // The last record is closed with a line end too.
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(exported(exportAnswer).size(), 11);
}

void TestEditorOutput::exportFailure()
{
    load("K_ROOT");
    // The folder does not exist, so the file cannot be created.
    exportAnswer = out->filePath("missing-folder/a.csv");
    editor->ui->actExportAll->trigger();
    QVERIFY(!QFile::exists(exportAnswer));
    QVERIFY(editor->HasMessageBox());
    CPopMessageBox* box = editor->MessageBox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->title(), QStringLiteral("Ошибка"));
    // The message has to name the full path that failed.
    QVERIFY2(box->text().contains(exportAnswer), qPrintable(box->text()));
    QVERIFY(QDir(out->path()).entryList(QDir::Files).isEmpty()); // no side file left
}

void TestEditorOutput::exportCancelledOrNothing()
{
    editor->ui->actExportAll->trigger(); // no table
    // The file question is not put when there is nothing to write. The count reaches 1 with the
    // third command, which does ask and gets an empty answer.
    QCOMPARE(exportAsked, 0);
    load("K_ROOT");
    editor->m_selectedKeys.clear();
    editor->ui->actExportSelected->trigger(); // nothing selected
    QCOMPARE(exportAsked, 0);
    exportAnswer.clear();
    editor->ui->actExportAll->trigger(); // cancelled
    QCOMPARE(exportAsked, 1);
    QVERIFY(QDir(out->path()).entryList(QDir::Files).isEmpty());
    QVERIFY(!editor->HasMessageBox() || !editor->MessageBox()->isVisible());
}

void TestEditorOutput::longExportShowsProgress()
{
    QList<fixture::Values> rows;
    // Enough rows for the progress popup to appear; the single row exported at the end is too few.
    for (int i = 0; i < 2500; ++i)
        rows.append({{"KeyLink", QStringLiteral("M%1").arg(i)}, {"title", QStringLiteral("строка %1").arg(i)}});
    QCOMPARE(fixture::insertRecords(*be->session, "Root", rows), 0);
    load("K_ROOT");
    exportAnswer = out->filePath("long.csv");
    PopupWatch watch;
    editor->ui->actExportAll->trigger();
    // One entry in the list means the popup was shown once during the whole export.
    QCOMPARE(watch.shown, QStringList("Экспорт: Экспорт в файл " + exportAnswer));
    QVERIFY(editor->findChildren<CPopProgressBar*>().isEmpty());
    // 2500 new rows, the ten from before and the header.
    QCOMPARE(exported(exportAnswer).size(), 2511);

    // A short one shows none.
    watch.shown.clear();
    select({"M1"});
    editor->ui->actExportSelected->trigger();
    QVERIFY(watch.shown.isEmpty());
}

// The real dialog names the file before its own overwrite question.
void TestEditorOutput::dialogAppliesTheName_data()
{
    // The same names as for the export, so the dialog and the export have to agree on when an
    // ending is added.
    exportNames_data();
}

void TestEditorOutput::dialogAppliesTheName()
{
    QFETCH(QString, answer);
    QFETCH(QString, written);
    CsvFileDialog dialog(nullptr);
    QCOMPARE(dialog.nameFilters(), QStringList("CSV (разд. запятая) (*.csv)"));
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
    dialog.setDirectory(out->path());
    // Sets the name as if typed; accept() then applies the ending and closes the dialog.
    dialog.selectFile(answer);
    dialog.accept(); // the file does not exist: no question
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedFiles(), QStringList(out->filePath(written)));
}

// The question is asked about the file that will be written.
void TestEditorOutput::dialogAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("replace");
    QTest::newRow("no ending, kept") << "old" << false;
    QTest::newRow("no ending, replaced") << "old" << true;
    QTest::newRow("ending, kept") << "old.csv" << false;
}

void TestEditorOutput::dialogAsksBeforeReplacing()
{
    QFETCH(QString, answer);
    QFETCH(bool, replace);
    // An empty file is enough, since the question depends on its existence. The answer "old" meets
    // it once the ending has been added.
    QFile old(out->filePath("old.csv"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    CsvFileDialog dialog(nullptr);
    dialog.setDirectory(out->path());
    QString question;
    // The user types the name and presses Enter.
    QTimer::singleShot(0, this, [&] {
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(edit);
        edit->clear();
        QTest::keyClicks(edit, answer);
        // Queued before Return is pressed: the question opens inside that key press and blocks it,
        // so only a timer running in the question's own loop can answer.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Without a question the text stays empty and the check after exec() reports it.
            if (!box)
                return;
            question = box->text();
            box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            // After No the dialog stays open for another name; rejecting it ends exec(). The timer
            // is bound to the dialog and is dropped with it.
            QTimer::singleShot(0, &dialog, &QDialog::reject);
        });
        QTest::keyClick(edit, Qt::Key_Return);
    });
    const int result = dialog.exec();
    QVERIFY2(question.contains("old.csv"), qPrintable(question));
    QCOMPARE(result, int(replace ? QDialog::Accepted : QDialog::Rejected));
}

// ---- context menu ----

void TestEditorOutput::contextMenu_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("no table") << false << QStringList();
    QTest::newRow("table open")
        << true
        << QStringList({"Добавить запись", "Удалить запись", "Экспорт", "Предварительный просмотр", "Печать"});
}

void TestEditorOutput::contextMenu()
{
    QFETCH(bool, open);
    QFETCH(QStringList, enabled);
    if (open)
        load("K_ROOT");
    QStringList entries, enabledNow, submenus;
    bool iconsShown = true;
    // The menu runs a loop of its own and the emit below returns after it has closed, so the
    // reading of the menu is queued first.
    QTimer::singleShot(0, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // The menu has no parent object, so no owner deletes it.
        QVERIFY(!menu->parent());
        for (QAction* a : menu->actions()) {
            entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
            if (a->isEnabled() && !a->isSeparator())
                enabledNow << a->text();
            if (QMenu* sub = a->menu()) {
                iconsShown = iconsShown && !a->icon().isNull();
                QStringList inner;
                // Object names identify the very actions the other tests trigger, which texts
                // alone would not.
                for (QAction* s : sub->actions())
                    inner << s->objectName();
                submenus << a->text() + ": " + inner.join(' ');
            }
        }
        // Without this the emit would not return.
        menu->close();
    });
    // Sent by hand in place of a right click; the point lies near the view's corner.
    emit editor->ui->tvTab->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(entries, QStringList({"Добавить запись", "Удалить запись", "-", "Сохранить изменения", "Отменить изменения",
                                   "-", "Экспорт", "Предварительный просмотр", "Печать"}));
    QCOMPARE(submenus, QStringList({"Экспорт: actExportAll actExportSelected",
                                    "Предварительный просмотр: actPreviewAll actPreviewSelected",
                                    "Печать: actPrintAll actPrintSelected"}));
    QVERIFY(iconsShown);
    QCOMPARE(enabledNow, enabled);
    QVERIFY(!QApplication::activePopupWidget());
}

void TestEditorOutput::contextMenuRunsTheCommands()
{
    load("K_ROOT");
    exportAnswer = out->filePath("menu.csv");
    QTimer::singleShot(0, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // The first entry under export is actExportAll, as contextMenu() checks. It is triggered
        // while the menu is still open.
        for (QAction* a : menu->actions())
            if (a->menu() && a->text() == QStringLiteral("Экспорт"))
                a->menu()->actions().first()->trigger();
        menu->close();
    });
    emit editor->ui->tvTab->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(exportAsked, 1);
    QCOMPARE(exported(exportAnswer).size(), 11);
}

// ---- SQL text ----

void TestEditorOutput::sqlText()
{
    // The last table of the chain, so the statement has to join all three tables and the
    // references inherited from Root.
    load("K_LEAF");
    editor->CreateSqlQuery();
    // Ref is joined twice, for ref and for refSub, and the second time needs the alias t1.
    // refPlain and refBad have no usable display field and stay plain keys; the BLOB field is left
    // out.
    const QString expected = QStringLiteral(
        "select Root.KeyLink , Root.title , Root.amount , Root.price , Root.active , Root.stamp , "
        "Ref.name as ref, t1.name as refSub, Root.refPlain , Root.refBad , Root.note , Root.mode , Root.kind , "
        "Root.level , Mid.midName , Leaf.leafVal  from ((((Leaf inner join Root on Root.KeyLink = Leaf.KeyLink) "
        "left join Ref on Root.ref = Ref.KeyLink) left join Ref t1 on Root.refSub = t1.KeyLink) "
        "inner join Mid on Mid.KeyLink = Leaf.KeyLink) order by 1");
    QCOMPARE(editor->m_sqlText, expected);

    // It reads what the grid shows.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "sqltext");
        db.setDatabaseName(be->databaseFile());
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY2(q.exec(editor->m_sqlText), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("L1"));
        // Column 14, counted from zero, is Mid.midName: fourteen columns of Root come before it.
        QCOMPARE(q.value(14).toString(), QStringLiteral("Средний-1"));
        // L1 is the sole result, because the inner joins drop A1, which has no row in Leaf.
        QVERIFY(!q.next());
    }
    QSqlDatabase::removeDatabase("sqltext");

    // Several display fields make one expression.
    editor->m_flst[editor->findIndexByTableAndField1("Root", "ref")].linkFields = "name,code";
    editor->m_flst[editor->findIndexByTableAndField1("Root", "refSub")].linkFields = "name,code";
    editor->CreateSqlQuery();
    // The two references come out in different forms: ref with a comma text between its fields,
    // refSub with the fields directly joined. The text is compared and not run.
    QVERIFY2(editor->m_sqlText.contains(", Ref.name + ', ' + Ref.code as ref, t1.name+t1.code as refSub, "),
             qPrintable(editor->m_sqlText));
}

// Makes the QApplication that widgets and the event filter on qApp need, then runs the slots of
// the class.
QTEST_MAIN(TestEditorOutput)
#include "tst_EditorOutput.moc"
