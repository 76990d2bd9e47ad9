// The table editor's display settings against a real server session: the
// settings file's format both ways, the reader's rules, save and upload,
// cancel, the "use settings" switch, and the failures of each.
#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFontInfo>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "EditorBackend.h"
#include "PopMessageBox.h"
#include "SettingsFile.h"

namespace {

// Tests name a record's member by text, so one data row can check whichever members it likes. An
// unknown name gives back a text that holds the name, which cannot match a real value, so a typo
// in a row fails the comparison and shows itself in the output.
QVariant member(const flData& r, const QString& m)
{
    if (m == "visible") return r.visible;
    if (m == "fontName") return r.fontName;
    if (m == "fontSize") return r.fontSize;
    if (m == "fontStyle") return r.fontStyle;
    if (m == "underline") return r.underline;
    if (m == "strikeOut") return r.strikeOut;
    if (m == "fontColor") return r.fontColor;
    if (m == "backColor") return r.backColor;
    if (m == "colWidth") return r.colWidth;
    if (m == "colOrder") return r.colOrder;
    if (m == "groupIndex") return r.groupIndex;
    if (m == "sortOrder") return r.sortOrder;
    return QStringLiteral("<no member %1>").arg(m);
}

// Knows nine of the names that member() reads; backColor, groupIndex and sortOrder have no branch,
// and an unknown name changes nothing. A new row in saveThenReopen_data() that uses another member
// needs a branch here first.
void setMember(flData& r, const QString& m, const QVariant& v)
{
    if (m == "visible") r.visible = v.toBool();
    else if (m == "fontName") r.fontName = v.toString();
    else if (m == "fontSize") r.fontSize = v.toInt();
    else if (m == "fontStyle") r.fontStyle = v.toInt();
    else if (m == "underline") r.underline = v.toBool();
    else if (m == "strikeOut") r.strikeOut = v.toBool();
    else if (m == "fontColor") r.fontColor = v.toInt();
    else if (m == "colWidth") r.colWidth = v.toInt();
    else if (m == "colOrder") r.colOrder = v.toInt();
}

// Each member's value as a comparable text ("name=value" lines).
QStringList members(const flData& r, const QVariantMap& wanted)
{
    // QVariantMap iterates in key order, so this list and the one from expected() line up entry by
    // entry, and a QCOMPARE of the two shows the name of the first member that differs.
    QStringList out;
    for (auto it = wanted.begin(); it != wanted.end(); ++it)
        out << it.key() + "=" + member(r, it.key()).toString();
    return out;
}

// The wanted values in the same text form as members() gives. Comparing text evens out the variant
// types: the pair colWidth and 77 becomes "colWidth=77", and a bool becomes "true" or "false" on
// both sides.
QStringList expected(const QVariantMap& wanted)
{
    QStringList out;
    for (auto it = wanted.begin(); it != wanted.end(); ++it)
        out << it.key() + "=" + it.value().toString();
    return out;
}

} // namespace

// The tests work on the editor from inside: they put a settings file in place or change records
// directly, drive the same actions the user has, then read back the records, the file or the shown
// grid. QtTest runs the private slots by name, and a slot ending in _data supplies the rows for
// the slot without that ending.
class TestEditorSettings : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init() before each test function and again for each of its data rows, so no row
    // sees files, records or action states left by an earlier one.
    void init();
    void cleanup();

    void fontStyleBothWays_data();
    void fontStyleBothWays();
    void fontStyleOfOtherWriters_data();
    void fontStyleOfOtherWriters();
    void fileNameOnlyOfIdentifiers_data();
    void fileNameOnlyOfIdentifiers();

    void writtenFile();
    void saveThenReopen_data();
    void saveThenReopen();
    void readerRules_data();
    void readerRules();
    void staleOrdersPlaceEveryColumn_data();
    void staleOrdersPlaceEveryColumn();

    void cancelGoesBackToStored_data();
    void cancelGoesBackToStored();
    void useSettingsShowsAtOnce();
    void settingsFollowTheUser();
    void settingsButtonFollowsTheAction();

    void failedLocalWrite();
    void failedUploadKeepsLocalSettings();
    void uncheckedTableNameMakesNoPath();

private:
    // The editor is built on the application object held by this backend, so the backend has to
    // outlive it; cleanup() keeps that order.
    std::unique_ptr<EditorBackend> be;
    ZunTableEditor* editor = nullptr;

    // With onFile set, the database is a file whose path the backend gives out. The tests that
    // open a second server or connection on the same data need that form and call start(true)
    // themselves, which replaces the backend made by init().
    void start(bool onFile = false);
    void load(const QString& key) { editor->on_signalLoadTable(key); }
    GridReader grid() const { return GridReader{editor}; }
    // Gives a reference, so a test can edit the record in place. After a load or a cancel the
    // tests fetch the record again rather than go on using an earlier reference.
    flData& record(const QString& table, const QString& field);
    // The folder is used as a plain prefix with no separator added, so m_optionsDir has to end
    // with one.
    QString localFile(const QString& table) const { return editor->m_optionsDir + table + "Cfg.xml"; }
    void writeLocal(const QString& table, const QByteArray& xml);
    // As the dialog's OK leaves it: the records shown, save and cancel offered.
    void applyEdits();
    // Names of the shown grid columns, left to right.
    QStringList shownOrder() const;
};

void TestEditorSettings::init()
{
    start();
}

void TestEditorSettings::start(bool onFile)
{
    // A test may call start() when init() has already opened an editor, so whatever is open is
    // closed first. This also means cleanup() runs when nothing is open, as on the very first
    // start.
    cleanup();
    be = std::make_unique<EditorBackend>(onFile);
    // seed() reports by text, and an empty text means success. A failed check here leaves start()
    // only; when the call came from init(), QtTest then does not run the test function.
    QCOMPARE(be->seed(), QString());
    editor = new ZunTableEditor(be->app.get());
    QVERIFY(editor->ModuleStart());
}

void TestEditorSettings::cleanup()
{
    // The editor goes before the backend, because its application object belongs to the backend.
    closeEditor(editor);
    be.reset();
}

flData& TestEditorSettings::record(const QString& table, const QString& field)
{
    return columnRecord(editor, table, field);
}

void TestEditorSettings::writeLocal(const QString& table, const QByteArray& xml)
{
    // The folder may not exist before the first save or download, and opening the file would then
    // fail. Opening with WriteOnly empties an existing file, so the given text is the whole
    // content afterwards.
    QDir().mkpath(editor->m_optionsDir);
    QFile f(localFile(table));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(xml);
}

void TestEditorSettings::applyEdits()
{
    editor->updateGroupTableColumnParams();
    editor->on_settings_OK(false);
}

QStringList TestEditorSettings::shownOrder() const
{
    return grid().shownOrder();
}

// ---- the file format ----

void TestEditorSettings::fontStyleBothWays_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strikeOut");
    QTest::addColumn<QString>("text");
    // The index is the style number: 0 plain, 1 bold, 2 italic, 3 both. The closing bracket is
    // left off so that the underline and strike-out names can be appended before it.
    const char* const heads[] = {"", "[fsBold", "[fsItalic", "[fsBold,fsItalic"};
    for (int style = 0; style < 4; ++style) {
        for (int flags = 0; flags < 4; ++flags) {
            // Bit 0 is underline and bit 1 is strike-out, so the two loops give 4 times 4, or 16
            // rows. Style 3 with flags 3, for example, expects
            // "[fsBold,fsItalic,fsUnderline,fsStrikeOut]".
            const bool u = flags & 1, s = flags & 2;
            QString text;
            // Style 0 has no leading name, so appending ",fsUnderline" would start with a comma;
            // the parts are joined instead. With neither flag set the text is empty, not a pair of
            // brackets.
            if (style == 0) {
                QStringList parts;
                if (u) parts << "fsUnderline";
                if (s) parts << "fsStrikeOut";
                text = parts.isEmpty() ? QString() : "[" + parts.join(',') + "]";
            } else {
                text = QString::fromLatin1(heads[style]) + (u ? ",fsUnderline" : "") + (s ? ",fsStrikeOut" : "") + "]";
            }
            QTest::addRow("style %d%s%s", style, u ? " underline" : "", s ? " strike-out" : "") << style << u << s
                                                                                              << text;
        }
    }
}

void TestEditorSettings::fontStyleBothWays()
{
    QFETCH(int, style);
    QFETCH(bool, underline);
    QFETCH(bool, strikeOut);
    QFETCH(QString, text);
    QCOMPARE(SettingsFile::fontStyleText(style, underline, strikeOut), text);
    int readStyle = -1;
    // The outputs start at values that differ from the expected ones, so a reader that leaves one
    // of them untouched fails the test.
    bool u = !underline, s = !strikeOut;
    SettingsFile::readFontStyle(text, readStyle, u, s);
    QCOMPARE(readStyle, style);
    QCOMPARE(u, underline);
    QCOMPARE(s, strikeOut);
}

void TestEditorSettings::fontStyleOfOtherWriters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strikeOut");
    QTest::newRow("italic before bold") << "[fsItalic,fsBold]" << 3 << false << false;
    // None of the three spellings matches, so the result is plain text without underline, the same
    // as for an empty text.
    QTest::newRow("names are case-sensitive") << "[fsbold,FSITALIC,fsunderline]" << 0 << false << false;
    // Neither the brackets nor the commas are required: a blank between the two names is enough
    // for both to be found.
    QTest::newRow("no brackets") << "fsStrikeOut fsItalic" << 2 << false << true;
    QTest::newRow("empty") << "" << 0 << false << false;
}

void TestEditorSettings::fontStyleOfOtherWriters()
{
    QFETCH(QString, text);
    QFETCH(int, style);
    QFETCH(bool, underline);
    QFETCH(bool, strikeOut);
    int gotStyle = -1;
    // Underline starts as true while every row expects false, which shows that the reader clears a
    // flag whose name is absent.
    bool u = true, s = false;
    SettingsFile::readFontStyle(text, gotStyle, u, s);
    QCOMPARE(gotStyle, style);
    QCOMPARE(u, underline);
    QCOMPARE(s, strikeOut);
}

// The rows pin down the rule for a table name that may become part of a path: a Latin letter or
// underscore first, then letters, digits or underscores, 63 characters at most. Any other name
// gives an empty file name, which stands for "no file".
void TestEditorSettings::fileNameOnlyOfIdentifiers_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("file");
    QTest::newRow("latin") << "Root" << "RootCfg.xml";
    QTest::newRow("underscore and digits") << "_t01" << "_t01Cfg.xml";
    QTest::newRow("63 characters") << QString(63, 'a') << QString(63, 'a') + "Cfg.xml";
    // A regular expression ending in a dollar sign can also match just before a final line break,
    // so this row guards against a check that is anchored that way.
    QTest::newRow("line break after") << "Root\n" << "";
    QTest::newRow("64 characters") << QString(64, 'a') << "";
    QTest::newRow("path") << "../Root" << "";
    QTest::newRow("slash") << "a/b" << "";
    QTest::newRow("blank") << "a b" << "";
    QTest::newRow("leading digit") << "1abc" << "";
    QTest::newRow("cyrillic") << "Таблица" << "";
    QTest::newRow("empty") << "" << "";
}

void TestEditorSettings::fileNameOnlyOfIdentifiers()
{
    QFETCH(QString, table);
    QFETCH(QString, file);
    QCOMPARE(SettingsFile::fileName(table), file);
}

void TestEditorSettings::writtenFile()
{
    // The file is named after the loaded table, Leaf, but it also describes the columns of Root
    // and Mid shown with it. That is why edits to Root records are looked for in the Leaf file.
    load("K_LEAF");
    record("Root", "title").fontStyle = 1;
    record("Root", "title").strikeOut = true;
    record("Root", "amount").visible = false;
    applyEdits();
    editor->ui->actSaveChanges->trigger();
    QFile f(localFile("Leaf"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The raw bytes are checked before parsing, because the declaration, the line break after it
    // and the one-blank indent are lost once the text is a document tree.
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration"));
    QVERIFY(bytes.contains("\n <Column "));
    QDomDocument doc;
    QVERIFY(doc.setContent(bytes));
    const QDomElement root = doc.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("Configuration"));
    QCOMPARE(root.attribute("ColumnAutoWidth"), QStringLiteral("1"));
    // One element per grid-column record: none for the KeyLink of Mid and Leaf.
    QStringList described;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        described << e.attribute("TableName") + "." + e.attribute("FieldName");
    QStringList columns;
    // A record with ordinal -1 is not a grid column and gets no element. The two lists are
    // compared in order, so the elements must also follow the order of m_flst.
    for (const flData& r : editor->m_flst)
        if (r.ordinal != -1)
            columns << r.tableName + "." + r.fieldName;
    QCOMPARE(described, columns);
    QVERIFY(!described.contains("Mid.KeyLink"));
    QVERIFY(!described.contains("Leaf.KeyLink"));

    QDomElement title, amount;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.attribute("FieldName") == "title") title = e;
        if (e.attribute("FieldName") == "amount") amount = e;
    }
    QCOMPARE(title.attribute("FontStyle"), QStringLiteral("[fsBold,fsStrikeOut]"));
    QCOMPARE(title.attribute("Visible"), QStringLiteral("True"));
    QCOMPARE(amount.attribute("Visible"), QStringLiteral("False"));
    // A plain style without flags gives an empty text, and the attribute is then left out
    // altogether. The other attributes checked below are written even at their default values.
    QVERIFY(!amount.hasAttribute("FontStyle"));
    // QFontInfo gives the family actually in use, which may differ from the family the view's font
    // asks for, so the default in the file is the resolved name.
    QCOMPARE(amount.attribute("FontName"), QFontInfo(editor->ui->tvTab->font()).family());
    QCOMPARE(amount.attribute("ColWidth"), QStringLiteral("200"));
    QCOMPARE(amount.attribute("GroupIndex"), QStringLiteral("-1"));
    QCOMPARE(amount.attribute("SortIndex"), QStringLiteral("-1"));
    QCOMPARE(amount.attribute("SortOrder"), QStringLiteral("soNone"));
    QVERIFY(!editor->ui->actSaveChanges->isEnabled());
    QVERIFY(!editor->ui->actCancelChanges->isEnabled());
}

void TestEditorSettings::saveThenReopen_data()
{
    // One map per row serves twice: its values are put into the title record before the save, and
    // the same values are expected after the reload.
    QTest::addColumn<QVariantMap>("values");
    QTest::newRow("bold italic underline") << QVariantMap{{"fontStyle", 3}, {"underline", true}, {"strikeOut", false}};
    QTest::newRow("italic strike-out") << QVariantMap{{"fontStyle", 2}, {"underline", false}, {"strikeOut", true}};
    QTest::newRow("normal underline strike-out")
        << QVariantMap{{"fontStyle", 0}, {"underline", true}, {"strikeOut", true}};
    QTest::newRow("bold") << QVariantMap{{"fontStyle", 1}, {"underline", false}, {"strikeOut", false}};
    QTest::newRow("font family and size") << QVariantMap{{"fontName", "Courier New"}, {"fontSize", 17}};
    QTest::newRow("hidden") << QVariantMap{{"visible", false}};
    QTest::newRow("width and colour") << QVariantMap{{"colWidth", 321}, {"fontColor", 16711680}};
    QTest::newRow("moved to the right") << QVariantMap{{"colOrder", 3}};
}

void TestEditorSettings::saveThenReopen()
{
    QFETCH(QVariantMap, values);
    load("K_ROOT");
    flData& title = record("Root", "title");
    for (auto it = values.begin(); it != values.end(); ++it)
        setMember(title, it.key(), it.value());
    // By default title is at 1, amount at 2 and price at 3. With title at 3, amount at 1 and price
    // at 2 the orders stay free of repeats, and the grid should read KeyLink, amount, price,
    // title.
    if (values.contains("colOrder")) { // the columns it passes move left
        record("Root", "amount").colOrder = 1;
        record("Root", "price").colOrder = 2;
    }
    applyEdits();
    const QStringList before = shownOrder();
    editor->ui->actSaveChanges->trigger();
    // Another table is loaded in between, so the second load of K_ROOT has to bring the values
    // back from what was saved.
    load("K_PLAIN");
    load("K_ROOT");
    QCOMPARE(members(record("Root", "title"), values), expected(values));
    QCOMPARE(shownOrder(), before);
    // The record alone would not show that the grid took the settings over, so the grid's own
    // column parameters are compared with it. Bold holds for styles 1 and 3, italic for 2 and 3.
    const ColumnParam* p = editor->m_grid->GetColumnParam(QStringLiteral("title"));
    QVERIFY(p);
    const flData& r = record("Root", "title");
    QCOMPARE(p->visible, r.visible);
    QCOMPARE(p->font.bold(), r.fontStyle == 1 || r.fontStyle == 3);
    QCOMPARE(p->font.italic(), r.fontStyle >= 2);
    QCOMPARE(p->font.underline(), r.underline);
    QCOMPARE(p->font.strikeOut(), r.strikeOut);
    QCOMPARE(p->font.family(), r.fontName);
    QCOMPARE(p->textColor, editor->colorQt(r.fontColor));
    QCOMPARE(p->width, r.colWidth);
}

void TestEditorSettings::readerRules_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<bool>("autoWidth");
    // Builds a whole file around the column elements. Automatic width is "0" unless a row says
    // otherwise, so most rows expect false, although the editor's own default is true, as the rows
    // with an unusable file show.
    auto wrap = [](const QByteArray& columns, const QByteArray& root = "Configuration",
                   const QByteArray& autoWidth = "0") {
        return "<?xml version=\"1.0\"?><" + root + " ColumnAutoWidth=\"" + autoWidth + "\">" + columns + "</" + root
            + ">";
    };
    QTest::newRow("root in lower case") << wrap("<Column TableName=\"Root\" FieldName=\"title\" ColWidth=\"77\"/>",
                                                "configuration")
                                        << "title" << QVariantMap{{"colWidth", 77}} << false;
    QTest::newRow("names ignore case, any element name")
        << wrap("<Col TableName=\"ROOT\" FieldName=\"TITLE\" ColWidth=\"78\"/>") << "title"
        << QVariantMap{{"colWidth", 78}} << false;
    // Two elements describe the same column and the later one wins. The first hides the column, so
    // the row shows that "TRUE" really turns it visible and is not just the default.
    QTest::newRow("TRUE is visible") << wrap("<Column TableName=\"Root\" FieldName=\"title\" Visible=\"False\"/>"
                                             "<Column TableName=\"Root\" FieldName=\"title\" Visible=\"TRUE\"/>")
                                     << "title" << QVariantMap{{"visible", true}} << false;
    // Visible is compared as a word, regardless of case, and not as a number: "1" is not "true",
    // so the column is hidden.
    QTest::newRow("1 is hidden") << wrap("<Column TableName=\"Root\" FieldName=\"title\" Visible=\"1\"/>") << "title"
                                 << QVariantMap{{"visible", false}} << false;
    // An attribute that is present but not a number gives 0, not the default of 200, and digits at
    // the start do not count: "12x" is also 0. In the same way "yes" for the automatic width reads
    // as off.
    QTest::newRow("numbers that are not numbers")
        << wrap("<Column TableName=\"Root\" FieldName=\"title\" ColWidth=\"wide\" FontColor=\"12x\"/>", "Configuration",
                "yes")
        << "title" << QVariantMap{{"colWidth", 0}, {"fontColor", 0}} << false;
    QTest::newRow("auto width on") << wrap("", "Configuration", "7") << "title" << QVariantMap{{"colWidth", 200}}
                                   << true;
    QTest::newRow("missing attribute keeps the default")
        << wrap("<Column TableName=\"Root\" FieldName=\"title\" Visible=\"False\"/>") << "title"
        << QVariantMap{{"colWidth", 200}, {"fontStyle", 0}, {"visible", false}} << false;
    QTest::newRow("unknown field skipped, the rest applies")
        << wrap("<Column TableName=\"Root\" FieldName=\"gone\" ColWidth=\"5\"/>"
                "<Column TableName=\"Root\" FieldName=\"title\" ColWidth=\"66\"/>")
        << "title" << QVariantMap{{"colWidth", 66}} << false;
    // An empty TableName selects the first record, KeyLink, and the FieldName is then ignored, so
    // "whatever" still sets a width of 55.
    QTest::newRow("empty TableName is the first record")
        << wrap("<Column TableName=\"\" FieldName=\"whatever\" ColWidth=\"55\"/>") << "KeyLink"
        << QVariantMap{{"colWidth", 55}} << false;
    QTest::newRow("no FieldName attribute skipped")
        << wrap("<Column TableName=\"Root\" ColWidth=\"44\"/>") << "title" << QVariantMap{{"colWidth", 200}} << false;
    QTest::newRow("another tool's font, size and back colour")
        << wrap("<Column TableName=\"Root\" FieldName=\"title\" FontName=\"Serif\" FontSize=\"21\" BackColor=\"255\" "
                "SortOrder=\"soAscending\" GroupIndex=\"2\"/>")
        << "title"
        << QVariantMap{{"fontName", "Serif"}, {"fontSize", 21}, {"backColor", 255}, {"sortOrder", "soAscending"},
                       {"groupIndex", 2}}
        << false;
    QTest::newRow("bold italic underline")
        << wrap("<Column TableName=\"Root\" FieldName=\"title\" FontStyle=\"[fsBold,fsItalic,fsUnderline]\"/>")
        << "title" << QVariantMap{{"fontStyle", 3}, {"underline", true}, {"strikeOut", false}} << false;
    // A file that does not parse is ignored as a whole. Automatic width stays true although the
    // text says "0" before it breaks off; a foreign root element in the next row has the same
    // effect.
    QTest::newRow("no XML") << QByteArray("<Configuration ColumnAutoWidth=\"0\"><Column TableName=\"Root\"")
                            << "title" << QVariantMap{{"colWidth", 200}} << true;
    QTest::newRow("another root") << wrap("<Column TableName=\"Root\" FieldName=\"title\" ColWidth=\"9\"/>", "Settings")
                                  << "title" << QVariantMap{{"colWidth", 200}} << true;
}

void TestEditorSettings::readerRules()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, field);
    QFETCH(QVariantMap, values);
    QFETCH(bool, autoWidth);
    writeLocal("Root", xml);
    load("K_ROOT");
    // The flag tells that a file is there, not that it could be used: it is also true for the rows
    // with broken XML or another root.
    QVERIFY(editor->m_settingsFileExists);
    QCOMPARE(members(record("Root", field), values), expected(values));
    QCOMPARE(editor->m_columnAutoWidth, autoWidth);
}

void TestEditorSettings::staleOrdersPlaceEveryColumn_data()
{
    QTest::addColumn<QByteArray>("columns");
    QTest::addColumn<QStringList>("leftmost");
    // Both columns ask for place 0. They end up at 0 and 1, title ahead of price although price
    // comes first in the file, and KeyLink, which the file does not mention, moves from 0 to 2.
    QTest::newRow("duplicates") << QByteArray("<Column TableName=\"Root\" FieldName=\"price\" ColOrder=\"0\"/>"
                                              "<Column TableName=\"Root\" FieldName=\"title\" ColOrder=\"0\"/>")
                                << QStringList{"title", "price", "KeyLink"};
    // Places 40 and 90 lie far beyond the last column, so the columns without a stored order close
    // up from the left and amount comes first.
    QTest::newRow("gaps") << QByteArray("<Column TableName=\"Root\" FieldName=\"KeyLink\" ColOrder=\"40\"/>"
                                        "<Column TableName=\"Root\" FieldName=\"title\" ColOrder=\"90\"/>")
                          << QStringList{"amount", "price", "active"};
    // An order of -3 puts level at the far left, and 1000 sends KeyLink away from it. Neither
    // number may survive in the records, as the test checks next.
    QTest::newRow("negative and out of range")
        << QByteArray("<Column TableName=\"Root\" FieldName=\"level\" ColOrder=\"-3\"/>"
                      "<Column TableName=\"Root\" FieldName=\"KeyLink\" ColOrder=\"1000\"/>")
        << QStringList{"level", "title", "amount"};
    QTest::newRow("unknown fields") << QByteArray("<Column TableName=\"Root\" FieldName=\"gone\" ColOrder=\"0\"/>"
                                                  "<Column TableName=\"Gone\" FieldName=\"title\" ColOrder=\"1\"/>")
                                    << QStringList{"KeyLink", "title", "amount"};
}

void TestEditorSettings::staleOrdersPlaceEveryColumn()
{
    QFETCH(QByteArray, columns);
    QFETCH(QStringList, leftmost);
    writeLocal("Root", "<Configuration ColumnAutoWidth=\"1\">" + columns + "</Configuration>");
    load("K_ROOT");
    QList<int> orders;
    int gridColumns = 0;
    for (const flData& r : editor->m_flst) {
        // Once sorted, the orders must be exactly 0, 1, 2 and so on. A gap or a repeat shifts the
        // numbers, and the comparison with the index fails.
        if (r.ordinal != -1)
            orders << r.colOrder;
        gridColumns += r.gridColumn != -1;
    }
    std::sort(orders.begin(), orders.end());
    for (int i = 0; i < orders.size(); ++i)
        QCOMPARE(orders[i], i);
    // Looks from the other side: each grid position must lead back to a record. No row hides a
    // column, so the number of shown columns must equal the number of records with a grid column.
    for (int p = 0; p < gridColumns; ++p)
        QVERIFY2(editor->findByColumn(p) >= 0, qPrintable(QString::number(p)));
    const QStringList shown = shownOrder();
    QCOMPARE(shown.mid(0, 3), leftmost);
    QCOMPARE(shown.size(), gridColumns);
}

// ---- cancel, the switch, the road to the server ----

void TestEditorSettings::cancelGoesBackToStored_data()
{
    // Each branch is a different way to arrive at the stored state, and the width is what cancel
    // must return to. The file says 150, the default is 200, and a save after the load makes 260
    // the new stored value.
    QTest::addColumn<QString>("branch");
    QTest::addColumn<int>("width");
    QTest::newRow("no file: the defaults") << "none" << 200;
    QTest::newRow("file read at the load") << "file" << 150;
    QTest::newRow("use settings off at the load") << "off" << 200;
    QTest::newRow("saved since the load") << "saved" << 260;
    QTest::newRow("switched on after the load") << "switched" << 150;
}

void TestEditorSettings::cancelGoesBackToStored()
{
    QFETCH(QString, branch);
    QFETCH(int, width);
    if (branch != "none")
        writeLocal("Root", "<Configuration><Column TableName=\"Root\" FieldName=\"title\" ColWidth=\"150\" "
                           "FontStyle=\"[fsBold]\"/></Configuration>");
    // The switch must be off before the load, so that the load itself skips the file. For
    // "switched" it is turned on afterwards, and cancel must then return to the file's 150, not to
    // the 200 shown first.
    if (branch == "off" || branch == "switched")
        editor->ui->actUseSettings->setChecked(false);
    load("K_ROOT");
    if (branch == "switched")
        editor->ui->actUseSettings->trigger();
    if (branch == "saved") {
        record("Root", "title").colWidth = 260;
        applyEdits();
        editor->ui->actSaveChanges->trigger();
    }
    flData& title = record("Root", "title");
    // A width of 480 appears in no row, and the underline and visibility also differ from the
    // stored state, so a cancel that restores just some members is noticed.
    title.colWidth = 480;
    title.underline = true;
    title.visible = false;
    applyEdits();
    QVERIFY(editor->ui->actCancelChanges->isEnabled());
    editor->ui->actCancelChanges->trigger();
    QCOMPARE(record("Root", "title").colWidth, width);
    QVERIFY(!record("Root", "title").underline);
    QVERIFY(record("Root", "title").visible);
    // Cancel must reach the shown grid as well as the records. Had title stayed hidden, no section
    // would be found for it.
    const int section = grid().shown("title");
    QVERIFY(section >= 0);
    QCOMPARE(grid().view()->columnWidth(section), width);
    QVERIFY(!editor->m_grid->GetColumnParam(section)->font.underline());
    QVERIFY(!editor->ui->actCancelChanges->isEnabled());
    QVERIFY(!editor->ui->actSaveChanges->isEnabled());
}

void TestEditorSettings::useSettingsShowsAtOnce()
{
    writeLocal("Root", "<Configuration><Column TableName=\"Root\" FieldName=\"title\" Visible=\"False\"/>"
                       "<Column TableName=\"Root\" FieldName=\"amount\" ColOrder=\"0\"/></Configuration>");
    QVERIFY(!editor->ui->actUseSettings->isEnabled()); // no table yet
    load("K_ROOT");
    QVERIFY(editor->ui->actUseSettings->isEnabled());
    QCOMPARE(grid().shown("title"), -1);
    QCOMPARE(shownOrder().first(), QStringLiteral("amount"));
    editor->ui->actUseSettings->trigger(); // off: the defaults, at once
    QVERIFY(grid().shown("title") >= 0);
    // The extra parentheses are needed because QCOMPARE is a macro: the preprocessor would
    // otherwise split the braced list at its comma.
    QCOMPARE(shownOrder().mid(0, 2), (QStringList{"KeyLink", "title"}));
    editor->ui->actUseSettings->trigger(); // on: the file again
    QCOMPARE(grid().shown("title"), -1);
    QCOMPARE(shownOrder().first(), QStringLiteral("amount"));
    editor->ui->actCloseTable->trigger();
    for (QAction* a : {editor->ui->actUseSettings, editor->ui->actOpenSettings, editor->ui->actSaveChanges,
                       editor->ui->actCancelChanges})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
}

void TestEditorSettings::settingsFollowTheUser()
{
    // The second server below opens the same database file, so the backend must keep its data on
    // disk.
    start(true);
    load("K_LEAF");
    record("Mid", "midName").colWidth = 333;
    record("Leaf", "leafVal").visible = false;
    applyEdits();
    editor->ui->actSaveChanges->trigger();

    // A second host on the same database file: its own server, session,
    // folder and editor; the settings come from the server.
    ZunServer other;
    QVERIFY(other.open(be->databaseFile()));
    CZunCliSes ses(&other);
    // Its own empty folder makes sure no local file helps the second editor: the file is missing
    // before the load and there after it. The objects here are built one on another and are
    // destroyed in reverse order, the folder after the editor and application that use it.
    QTemporaryDir base;
    CZunCliApp app(&ses, base.path());
    ZunTableEditor second(&app);
    QVERIFY(second.ModuleStart());
    QVERIFY(!QFile::exists(second.m_optionsDir + "LeafCfg.xml"));
    second.on_signalLoadTable("K_LEAF");
    QVERIFY(QFile::exists(second.m_optionsDir + "LeafCfg.xml"));
    GridReader g{&second};
    QCOMPARE(g.view()->columnWidth(g.shown("midName")), 333);
    QCOMPARE(g.shown("leafVal"), -1);
    second.ModuleStop();
}

void TestEditorSettings::settingsButtonFollowsTheAction()
{
    QToolButton* button = editor->m_butSettings;
    QAction* action = editor->ui->actSettings;
    QVERIFY(action->isChecked());
    action->trigger(); // off
    QVERIFY(!button->isChecked());
    QVERIFY(!button->isEnabled());
    action->trigger(); // on
    QVERIFY(button->isChecked());
    QVERIFY(button->isEnabled());
    // Pressing the button (which also opens its menu) keeps it down exactly
    // while the action is checked.
    button->setChecked(false);
    editor->on_m_butSettings_triggered();
    QVERIFY(button->isChecked());
    action->setChecked(false);
    editor->on_m_butSettings_triggered();
    QVERIFY(!button->isChecked());
    // While the dialog is shown the editor's tool bar is off.
    editor->on_signal_setDisabled(true);
    QVERIFY(!editor->ui->toolBar->isEnabled());
    editor->on_signal_setDisabled(false);
    QVERIFY(editor->ui->toolBar->isEnabled());
}

// ---- failures ----

void TestEditorSettings::failedLocalWrite()
{
    // The load comes before the folder is put in the way, so it runs normally and the failure
    // belongs to the save alone.
    load("K_ROOT");
    // A folder where the file belongs: the file cannot be written.
    QVERIFY(QDir().mkpath(localFile("Root")));
    record("Root", "title").colWidth = 99;
    applyEdits();
    editor->ui->actSaveChanges->trigger();
    QVERIFY(editor->HasMessageBox());
    CPopMessageBox* box = editor->MessageBox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->title(), QStringLiteral("Ошибка"));
    QVERIFY2(box->text().contains(localFile("Root")), qPrintable(box->text()));
    QVERIFY(editor->ui->actSaveChanges->isEnabled());
    QVERIFY(editor->ui->actCancelChanges->isEnabled());
    // The failed save must not count as the stored state: cancel returns to the default of 200 and
    // not to the 99 that never reached the disk.
    editor->ui->actCancelChanges->trigger();
    QCOMPARE(record("Root", "title").colWidth, 200);
}

void TestEditorSettings::failedUploadKeepsLocalSettings()
{
    start(true);
    load("K_ROOT");
    record("Root", "title").colWidth = 111;
    applyEdits();
    editor->ui->actSaveChanges->trigger();
    // A box may exist without being shown, so both questions are asked. This first save must
    // succeed, which leaves 111 on the disk and on the server.
    QVERIFY(!editor->HasMessageBox() || !editor->MessageBox()->isVisible());

    // The server's file store breaks; the next save reaches only the disk.
    {
        // The inner block ends the life of the connection object before removeDatabase(), since Qt
        // expects no open use of a connection when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "breaker");
        db.setDatabaseName(be->databaseFile());
        QVERIFY(db.open());
        // Renaming the table makes the file upload fail while the rest of the database stays
        // usable. The name is put back before the block ends, so the next load finds the store
        // working again.
        QVERIFY(QSqlQuery(db).exec("alter table \"__ZunFiles\" rename to \"broken\""));
        record("Root", "title").colWidth = 222;
        applyEdits();
        editor->ui->actSaveChanges->trigger();
        QVERIFY(editor->MessageBox()->isVisible());
        QCOMPARE(editor->MessageBox()->title(), QStringLiteral("Ошибка"));
        QVERIFY2(editor->MessageBox()->text().contains("__ZunFiles"), qPrintable(editor->MessageBox()->text()));
        // A save that reached just the disk is not finished: both actions stay enabled, unlike
        // after a full save, although the local file already holds 222.
        QVERIFY(editor->ui->actSaveChanges->isEnabled());
        QVERIFY(editor->ui->actCancelChanges->isEnabled());
        QVERIFY(QSqlQuery(db).exec("alter table \"broken\" rename to \"__ZunFiles\""));
        db.close();
    }
    QSqlDatabase::removeDatabase("breaker");
    editor->MessageBox()->close();

    // The next load keeps the newer local file and hands it to the server.
    load("K_PLAIN");
    // The server still has 111 and the local file 222. The load must choose the local value and
    // also send it on, with no further save by the user.
    load("K_ROOT");
    QCOMPARE(record("Root", "title").colWidth, 222);
    ZunServer other;
    QVERIFY(other.open(be->databaseFile()));
    CZunCliSes ses(&other);
    QTemporaryDir base;
    CZunCliApp app(&ses, base.path());
    ZunTableEditor second(&app);
    QVERIFY(second.ModuleStart());
    second.on_signalLoadTable("K_ROOT");
    // This editor starts with an empty folder, so 222 can only have come from the server, which
    // proves that the load above uploaded it.
    QCOMPARE(second.m_flst[second.findIndexByTableAndField1("Root", "title")].colWidth, 222);
    second.ModuleStop();
}

void TestEditorSettings::uncheckedTableNameMakesNoPath()
{
    load("K_ROOT");
    // A file where a path built from the name would lead.
    const QString outside = QDir(editor->m_optionsDir).absoluteFilePath("../evilCfg.xml");
    QDir().mkpath(editor->m_optionsDir);
    QFile planted(outside);
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write("<Configuration><Column TableName=\"Root\" FieldName=\"title\" ColWidth=\"7\"/></Configuration>");
    planted.close();
    // The name is set directly, past the normal load, so that reading and saving each have to
    // refuse it on their own.
    editor->m_tableName = "../evil";
    editor->loadinitialsettings();
    QVERIFY(!editor->m_settingsFileExists);
    editor->loadSettings();
    // The planted file says 7, so a width of 200 shows that it was not read.
    QCOMPARE(record("Root", "title").colWidth, 200);
    QString why;
    QVERIFY(!editor->savesettings(&why));
    QVERIFY(why.contains("../evil"));
    planted.open(QIODevice::ReadOnly);
    // The old width is still in the file, so the refused save did not overwrite it either.
    QVERIFY(planted.readAll().contains("ColWidth=\"7\""));
}

// Supplies main() with an application object for the widgets. The moc include after it is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestEditorSettings)
#include "tst_EditorSettings.moc"
