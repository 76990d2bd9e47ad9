// The per-table display-settings file "<table>Cfg.xml": its name, its
// defaults, the writer and the reader of its XML.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QSet>
#include <QString>

#include "flData.h"

namespace SettingsFile {

// "<table>Cfg.xml", or an empty text when the table's Latin name is no
// identifier: only such a name may become part of a path or a server name.
QString fileName(const QString& table);

// The display defaults of every record: visible, the given font, normal
// style, black, width 200, each column at its display number.
void setDefaults(QList<flData>& records, const QString& family, int pointSize);

// "FontStyle" text of a style with its underline and strike-out flags;
// empty for a normal font with neither (the attribute is then omitted).
QString fontStyleText(int style, bool underline, bool strikeOut);
// Reads the flags and the style (0 to 3) back from a "FontStyle" text.
void readFontStyle(const QString& text, int& style, bool& underline, bool& strikeOut);

// The document of the records that are grid columns.
QDomDocument build(const QList<flData>& records, bool autoWidth);
// The file's bytes: the document's UTF-8 text, indented by one blank.
QByteArray text(const QDomDocument& doc);

// Applies a parsed document to the records. restoring: an element without
// "FontStyle" means a normal font without underline and strike-out. Orders
// that no longer fit the table are renumbered afterwards. False (and nothing
// changed) when the root is not "Configuration".
bool apply(const QDomDocument& doc, QList<flData>& records, bool& autoWidth, bool restoring);

// Renumbers the display orders of the grid-column records 0, 1, 2 ... in
// their present order, so that duplicates, gaps and orders out of range
// still place every column once. Ties go first to the records the file
// placed (the indexes given), then by display number.
void normalizeOrders(QList<flData>& records, const QSet<int>& placedByFile = {});

} // namespace SettingsFile
