// The editor's column record: one per field of the open table and its parent
// chain. A plain value, copied whole by the display-settings dialog.
#pragma once

#include <QString>
#include <cstdint>

struct flData {
    QString fieldName;
    QString tableName;
    QString tableField;
    QString caption;
    QString typeName;
    QString linkTableKey;
    QString linkTableName;
    QString linkFields;
    QString linkFieldType;
    QString spare;
    int32_t size = 0;
    int32_t ordinal = -1;
    bool visible = true;
    QString fontName;
    bool underline = false;
    bool strikeOut = false;
    int32_t fontSize = 0;
    int32_t colWidth = -1;
    int32_t colOrder = -1;
    int32_t groupIndex = -1;
    int32_t sortIndex = -1;
    QString sortOrder;
    int32_t fontColor = 0;
    int32_t backColor = 0;
    int32_t fontStyle = 0;
    int32_t tableIndex = 0;
    int32_t gridColumn = -1;
    QString enumValues;
};
