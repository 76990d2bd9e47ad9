// One row of the property sheet: a group (a table of the record's chain) or a
// property (one field) with the code of its value editor.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

struct TPasspRow {
    // Value editors, by the host's codes.
    enum Editor { Check = 1, Integer = 2, Float = 3, Line = 4, Memo = 8, LinkEquipment = 10, LinkRemoteUnit = 11,
                  Link = 12 };
    enum Kind { Group = 0, Property = 1 };

    QString caption;
    int kind = Property;
    int editor = Line;
    QString table;
    QString field;
    // The value as text: "true"/"false" (or "PartiallyChecked" while rows
    // disagree) for a check box, decimal numbers, the text itself; for a
    // link the text shown (the linked record's display text).
    QString value;
    QString extra;
    bool visible = true;
    bool enabled = true;
    QColor background;
    QColor foreground;
    QFont font;
    // Links: the linked table's Latin name, the linked key and the table's
    // display fields.
    QString linkTable;
    QString linkKey;
    QString linkFields;
    QStringList items;  // enumeration values by position; empty for none
    uint8_t type = 0;   // data-array type code of the field; 0 unknown
    bool dateTime = false; // a DATETIME: days since 30.12.1899, shown as a date and time
    bool edited = false;

    bool isLink() const { return editor >= LinkEquipment && editor <= Link; }
    // What GetNewValues writes: the key of a link, else the value.
    QString storedText() const { return isLink() ? linkKey : value; }
};
