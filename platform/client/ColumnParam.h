// Parameter record of one grid column. The grid creates one per field of the
// records array; callers change the members in place and then call
// ZunTabGroup_Lite::AssignChangesColumnSet() to show the changes (the header
// hint and caption are read whenever the header is painted).
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>

struct ColumnParam {
    QString caption;   // header text; the name is shown while it is empty
    QString name;      // column name: the field's name, "_" + field for a link or memo display column
    QString tableName; // Latin name of the chain table that owns the field
    int width = 100;   // section width in pixels
    QFont font;        // cell font
    QColor textColor;  // cell text colour; invalid = the view's own
    bool visible = true;
    QString hint; // header tool tip; empty = none

    bool isLink = false; // display column of a GUID_REF field (text of the referenced record)
    bool isEnum = false; // display column of an enumeration field
    bool isMemo = false; // display column of a MEMO field (one-line text)
    // Enumeration display column: the texts by raw value, so that a pending
    // or a new record's raw value shows its text before the server gives it.
    QStringList enumItems;

    int fieldIndex = -1;      // field number in the records array
    uint8_t fieldType = 0;    // data-array type code of that field (MDR_*)
    int position = -1;        // display position to apply at the next AssignChangesColumnSet; -1 = none

    // A display column shows text derived from the raw column before it.
    bool isDisplayColumn() const { return isLink || isEnum || isMemo; }
};
