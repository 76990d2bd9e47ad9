/*
 * Turns the column records into settings of the host grid's columns. mapColumns has to run first:
 * it sets gridColumn, by which applyOrder, applyLook and applyHints later find a record's column,
 * passing over records where it is -1. Those that take a grid do nothing when it is null.
 * applyOrder and applyLook finish with one AssignChangesColumnSet for all columns; the others
 * leave that call out.
 */
#include "ColumnDisplay.h"

#include "ColorForm.h"
#include "ColumnLookup.h"
#include "ZunTabGroup_Lite.h"

namespace ColumnDisplay {

namespace {

bool isType(const flData& rec, const char* type)
{
    return rec.typeName.compare(QLatin1String(type), Qt::CaseInsensitive) == 0;
}

// Link, memo and enumeration fields show a text beside their raw value.
bool twoColumns(const flData& rec)
{
    return (isType(rec, "GUID_REF") && !rec.linkFields.isEmpty()) || isType(rec, "MEMO")
        || !rec.enumValues.isEmpty();
}

void mapDisplayColumn(ColumnParam* q, flData& rec)
{
    q->visible = true;
    q->caption = rec.caption;
    q->tableName = rec.tableName;
    if (isType(rec, "GUID_REF") && !rec.linkFields.isEmpty()) {
        // The "_" prefix must agree with ColumnLookup::gridColumnName, which builds the same name
        // to find this column.
        q->name = "_" + rec.fieldName;
        q->isLink = true;
    } else if (isType(rec, "MEMO")) {
        q->name = "_" + rec.fieldName;
        q->isMemo = true;
    } else {
        q->name = rec.fieldName;
        q->isEnum = true;
        q->enumItems = rec.enumValues.split(QLatin1Char(';'));
    }
}

// The column the user sees for a record: its own grid column. By name the
// raw and the text column of an enumeration cannot be told apart.
ColumnParam* shownColumn(ZunTabGroup_Lite* grid, const flData& rec)
{
    return rec.gridColumn < 0 ? nullptr : grid->GetColumnParam(rec.gridColumn);
}

// Both weight and slant are set for styles 0 to 3, so nothing of the former style remains; another
// number leaves the font alone.
void applyFontStyle(QFont& font, int style)
{
    switch (style) {
    case 0: font.setWeight(QFont::Normal); font.setStyle(QFont::StyleNormal); break;
    case 1: font.setWeight(QFont::Bold); font.setStyle(QFont::StyleNormal); break;
    case 2: font.setWeight(QFont::Normal); font.setStyle(QFont::StyleItalic); break;
    case 3: font.setWeight(QFont::Bold); font.setStyle(QFont::StyleItalic); break;
    default: break;
    }
}

} // namespace

void mapColumns(ZunTabGroup_Lite* grid, QList<flData>& records)
{
    if (!grid)
        return;
    int counter = -1;
    int tableCounter = 0;
    for (flData& rec : records) {
        // A record with ordinal -1 takes no grid column and restarts the table's count. Such a
        // record followed by a plain, a MEMO and a plain field gets gridColumn -1, 0, 2, 3 and
        // tableIndex 0, 1, 2, 3; column 1 is the hidden raw memo.
        if (rec.ordinal == -1) {
            rec.tableIndex = 0;
            rec.gridColumn = -1;
            tableCounter = 1;
            continue;
        }
        rec.tableIndex = tableCounter++;
        const int column = counter + 1;
        ColumnParam* p = grid->GetColumnParam(column);
        if (!p) {
            counter = column;
            continue;
        }
        if (twoColumns(rec)) {
            p->visible = false;
            p->tableName = rec.tableName;
            // Moved past both columns before the second is looked up, so the next record starts
            // after the pair either way.
            counter = column + 1;
            if (ColumnParam* q = grid->GetColumnParam(column + 1)) {
                mapDisplayColumn(q, rec);
                rec.gridColumn = column + 1;
            }
            continue;
        }
        p->caption = rec.caption;
        p->name = rec.fieldName;
        p->visible = true;
        p->tableName = rec.tableName;
        rec.gridColumn = column;
        counter = column;
    }
}

void applyOrder(ZunTabGroup_Lite* grid, const QList<flData>& records)
{
    if (!grid)
        return;
    // Ends at the first position no record holds, so colOrder must run without gaps: with 0, 1, 3
    // the last column is not placed.
    for (int position = 0;; ++position) {
        const int i = ColumnLookup::byColumn(records, position);
        if (i < 0)
            break;
        if (ColumnParam* column = shownColumn(grid, records[i]))
            grid->setPosCol(column, position);
    }
    grid->AssignChangesColumnSet();
}

void applyLook(ZunTabGroup_Lite* grid, const QList<flData>& records)
{
    if (!grid)
        return;
    for (const flData& rec : records) {
        if (rec.gridColumn == -1)
            continue;
        ColumnParam* column = shownColumn(grid, rec);
        if (!column)
            continue;
        showLook(column, rec);
    }
    grid->AssignChangesColumnSet();
}

void showLook(ColumnParam* column, const flData& rec)
{
    column->visible = rec.visible;
    // -1 stands for no width of its own, and the column keeps the one it has.
    if (rec.colWidth != -1)
        column->width = rec.colWidth;
    column->font.setFamily(rec.fontName);
    column->textColor = ColorForm::colorQt(rec.fontColor);
    applyFontStyle(column->font, rec.fontStyle);
    column->font.setUnderline(rec.underline);
    column->font.setStrikeOut(rec.strikeOut);
}

void applyHints(ZunTabGroup_Lite* grid, const QList<flData>& records, bool show)
{
    if (!grid)
        return;
    for (const flData& rec : records) {
        if (rec.gridColumn == -1)
            continue;
        // The three-argument arg fills all places in one pass, so a "%2" inside a caption stays
        // plain text.
        if (ColumnParam* column = shownColumn(grid, rec))
            column->hint = show ? QStringLiteral("%1 (%2.%3)").arg(rec.caption, rec.tableName, rec.fieldName)
                                : QString();
    }
}

} // namespace ColumnDisplay
