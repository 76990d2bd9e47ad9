/*
 * Converts column display settings between the record list and an XML document with one element
 * per grid column. The writer takes its values straight from the records; the reader finds the
 * record for each element, overwrites only the values the element has, and finally renumbers the
 * display orders. Since absent attributes mostly leave a record's value alone, defaults are wanted
 * in place before a document is applied. Font style has its own pair of functions, which must
 * agree on the flag names.
 */
#include "SettingsFile.h"

#include <QDomElement>
#include <QDomNamedNodeMap>

#include <algorithm>

#include "ColumnLookup.h"
#include "NameRule.h"

namespace SettingsFile {

namespace {

// A text that is not a decimal number reads as 0.
int number(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// The record an element describes, or -1 to skip the element.
int recordOf(const QDomElement& e, const QList<flData>& records)
{
    // Both attributes must be present, though TableName may be empty; such an element goes to the
    // first record without a look at FieldName.
    if (!e.hasAttribute(QStringLiteral("TableName")) || !e.hasAttribute(QStringLiteral("FieldName")))
        return -1;
    const QString table = e.attribute(QStringLiteral("TableName"));
    if (table.isEmpty())
        return records.isEmpty() ? -1 : 0;
    return ColumnLookup::byTableAndField(records, table, e.attribute(QStringLiteral("FieldName")));
}

// True when the element gave the record its display order.
bool applyElement(const QDomElement& e, flData& rec, bool restoring)
{
    auto has = [&](const char* name) { return e.hasAttribute(QLatin1String(name)); };
    auto value = [&](const char* name) { return e.attribute(QLatin1String(name)); };
    if (has("FontName"))
        rec.fontName = value("FontName");
    // The writer leaves the attribute out for a normal font, so when restoring, its absence must
    // reset the style. Otherwise the record keeps the style it has.
    if (has("FontStyle"))
        readFontStyle(value("FontStyle"), rec.fontStyle, rec.underline, rec.strikeOut);
    else if (restoring) {
        rec.fontStyle = 0;
        rec.underline = false;
        rec.strikeOut = false;
    }
    if (has("FontColor"))
        rec.fontColor = number(value("FontColor"));
    if (has("FontSize"))
        rec.fontSize = number(value("FontSize"));
    // Any text other than "true", in whatever case, hides the column, and so does an empty one.
    if (has("Visible"))
        rec.visible = value("Visible").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (has("ColWidth"))
        rec.colWidth = number(value("ColWidth"));
    if (has("ColOrder"))
        rec.colOrder = number(value("ColOrder"));
    if (has("BackColor"))
        rec.backColor = number(value("BackColor"));
    if (has("GroupIndex"))
        rec.groupIndex = number(value("GroupIndex"));
    if (has("SortIndex"))
        rec.sortIndex = number(value("SortIndex"));
    if (has("SortOrder"))
        rec.sortOrder = value("SortOrder");
    // Tells the caller whether this record's order came from the file, which decides ties in the
    // renumbering.
    return has("ColOrder");
}

} // namespace

QString fileName(const QString& table) { return NameRule::settingsFile(table); }

void setDefaults(QList<flData>& records, const QString& family, int pointSize)
{
    for (flData& rec : records) {
        rec.visible = true;
        rec.underline = false;
        rec.strikeOut = false;
        rec.fontName = family;
        rec.fontSize = pointSize;
        rec.fontStyle = 0;
        rec.fontColor = 0;
        rec.colWidth = 200;
        // Records that are no grid columns have the ordinal -1 and get that as their order. The
        // back colour and sort order of a record are not reset here.
        rec.colOrder = rec.ordinal;
        rec.groupIndex = -1;
        rec.sortIndex = -1;
    }
}

QString fontStyleText(int style, bool underline, bool strikeOut)
{
    // The heads have no closing bracket so that flags can follow. Style 3 with underline gives
    // "[fsBold,fsItalic,fsUnderline]"; style 0 with strike-out gives "[fsStrikeOut]".
    static const char* const heads[] = {"[", "[fsBold", "[fsItalic", "[fsBold,fsItalic"};
    // A style outside 1 to 3 is treated as normal, which also keeps the index into heads within
    // its range.
    const bool styled = style >= 1 && style <= 3;
    if (!styled && !underline && !strikeOut)
        return QString();
    QStringList flags;
    if (underline)
        flags << QStringLiteral("fsUnderline");
    if (strikeOut)
        flags << QStringLiteral("fsStrikeOut");
    if (!styled)
        return QLatin1Char('[') + flags.join(QLatin1Char(',')) + QLatin1Char(']');
    QString text = QLatin1String(heads[style]);
    for (const QString& flag : flags)
        text += QLatin1Char(',') + flag;
    return text + QLatin1Char(']');
}

void readFontStyle(const QString& text, int& style, bool& underline, bool& strikeOut)
{
    // Plain substring searches: brackets, order and unknown flags do not matter, but upper and
    // lower case do. An empty text clears both flags and gives style 0.
    underline = text.contains(QLatin1String("fsUnderline"));
    strikeOut = text.contains(QLatin1String("fsStrikeOut"));
    const bool bold = text.contains(QLatin1String("fsBold"));
    const bool italic = text.contains(QLatin1String("fsItalic"));
    // Bold counts 1 and italic 2, so both together make 3, matching the order of the heads in
    // fontStyleText.
    style = bold && italic ? 3 : italic ? 2 : bold ? 1 : 0;
}

QDomDocument build(const QList<flData>& records, bool autoWidth)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(QStringLiteral("Configuration"));
    root.setAttribute(QStringLiteral("ColumnAutoWidth"), autoWidth ? 1 : 0);
    doc.appendChild(root);
    for (const flData& rec : records) {
        // An ordinal of -1 marks a record that is no grid column; it gets no element.
        if (rec.ordinal == -1)
            continue;
        QDomElement e = doc.createElement(QStringLiteral("Column"));
        e.setAttribute(QStringLiteral("TableName"), rec.tableName);
        e.setAttribute(QStringLiteral("FieldName"), rec.fieldName);
        e.setAttribute(QStringLiteral("Visible"), rec.visible ? QStringLiteral("True") : QStringLiteral("False"));
        e.setAttribute(QStringLiteral("FontColor"), rec.fontColor);
        const QString style = fontStyleText(rec.fontStyle, rec.underline, rec.strikeOut);
        if (!style.isEmpty())
            e.setAttribute(QStringLiteral("FontStyle"), style);
        // Read back by the reader, so a saved family and size return.
        e.setAttribute(QStringLiteral("FontName"), rec.fontName);
        e.setAttribute(QStringLiteral("FontSize"), rec.fontSize);
        e.setAttribute(QStringLiteral("ColWidth"), rec.colWidth);
        e.setAttribute(QStringLiteral("ColOrder"), rec.colOrder);
        // Grouping and sorting are written as fixed values whatever the record holds, so applying
        // a saved document sets them back to these.
        e.setAttribute(QStringLiteral("GroupIndex"), -1);
        e.setAttribute(QStringLiteral("SortIndex"), -1);
        e.setAttribute(QStringLiteral("SortOrder"), QStringLiteral("soNone"));
        root.appendChild(e);
    }
    return doc;
}

QByteArray text(const QDomDocument& doc)
{
    return doc.toByteArray(1);
}

bool apply(const QDomDocument& doc, QList<flData>& records, bool& autoWidth, bool restoring)
{
    const QDomElement root = doc.firstChildElement();
    // Checked before anything is written, so a refused document leaves the records and autoWidth
    // as they were.
    if (root.isNull() || root.tagName().compare(QLatin1String("Configuration"), Qt::CaseInsensitive) != 0)
        return false;
    bool ok = false;
    // A missing or non-numeric attribute turns autoWidth off; it does not keep the caller's value.
    autoWidth = root.attribute(QStringLiteral("ColumnAutoWidth")).toInt(&ok, 10) != 0 && ok;
    QSet<int> placed;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // If two elements name the same record, both are applied in document order and the later
        // one wins.
        const int i = recordOf(e, records);
        if (i < 0)
            continue;
        flData rec = records[i];
        if (applyElement(e, rec, restoring))
            placed.insert(i);
        records[i] = rec;
    }
    // Must come after the last element, since orders can only be compared once they are all read.
    // It runs even if no element had an order.
    normalizeOrders(records, placed);
    return true;
}

void normalizeOrders(QList<flData>& records, const QSet<int>& placedByFile)
{
    QVector<int> placed;
    // Records that are no grid columns take no position and keep the order they have.
    for (int i = 0; i < records.size(); ++i)
        if (records[i].ordinal != -1)
            placed.append(i);
    // Sorts indexes, not records, so the list keeps its sequence and the indexes in placedByFile
    // stay valid. Example: A (ordinal 0, order 0), B (ordinal 1, order 0 from the file) and C
    // (ordinal 2, order 9). A and B tie, B goes first because the file placed it, and the new
    // orders are B 0, A 1, C 2.
    std::stable_sort(placed.begin(), placed.end(), [&](int a, int b) {
        const flData& x = records[a];
        const flData& y = records[b];
        if (x.colOrder != y.colOrder)
            return x.colOrder < y.colOrder;
        const bool xFile = placedByFile.contains(a), yFile = placedByFile.contains(b);
        return xFile != yFile ? xFile : x.ordinal < y.ordinal;
    });
    for (int position = 0; position < placed.size(); ++position)
        records[placed[position]].colOrder = position;
}

} // namespace SettingsFile
