/*
 * Answers what text the selected grid rows share in the column named by a "table.field" key. The
 * key is resolved to a column record, the selected records are sought by their keys, and each
 * one's value is turned into text and compared with the first row's text. At the first difference
 * the answer becomes a marker chosen by the column's type. The selection is read once and kept, so
 * one object does not notice a later change of selection.
 */
#include "TEmultiPasp.h"

#include <QItemSelectionModel>
#include <QTextCodec>
#include <QTreeView>

#include "ZunTabGroup_Lite.h"
#include "ZunTableEditor.h"

namespace {

QString markerOf(const QString& type)
{
    if (type == QLatin1String("BOOLEAN"))
        return QStringLiteral("PartiallyChecked");
    if (type == QLatin1String("INTEGER") || type == QLatin1String("FLOAT"))
        return QStringLiteral("0");
    return QString(QLatin1String(""));
}

} // namespace

bool TEmultiPasp::fieldText(const CMDArray& records, MDRData* rec, const QString& field, const QString& typeName,
                            QString& text)
{
    const QString type = typeName.toUpper();
    MDRVar v{};
    records.GetVal(rec, field.toLocal8Bit().constData(), v);
    const bool null = v.isNull || v.type == MDR_NONE;
    if (type == QLatin1String("GUID") || type == QLatin1String("CHAR") || type == QLatin1String("MEMO")
        || type == QLatin1String("GUID_REF")) {
        const bool isText = v.type == MDR_TEXT || v.type == MDR_MEMO;
        // The text pointer and length are read only for a text or memo value that is not null; any
        // other value gives an empty text.
        text = null || !isText ? QString(QLatin1String(""))
                               : QTextCodec::codecForName("Windows-1251")->toUnicode(v.v.t.ptr, v.v.t.len);
    } else if (type == QLatin1String("BOOLEAN")) {
        text = v.type != MDR_NONE && v.v.i != 0 ? QStringLiteral("true") : QStringLiteral("false");
    } else if (type == QLatin1String("INTEGER")) {
        text = null ? QStringLiteral("0") : QString::number(v.v.i);
    } else if (type == QLatin1String("FLOAT")) {
        // Six significant digits: 1234567.0 becomes "1.23457e+06", so floats that agree to six
        // digits count as equal in func.
        text = null ? QStringLiteral("0") : QString::number(v.v.d, 'g', 6);
    } else {
        return false;
    }
    return true;
}

const QVector<MDRData*>& TEmultiPasp::selectedRecords()
{
    if (m_read)
        return m_records;
    // Set before the checks, so a missing grid or view also counts as read and the empty list
    // stands for later calls.
    m_read = true;
    if (!m_editor->m_grid || !m_view || !m_view->selectionModel())
        return m_records;
    // Rows whose key is no longer among the records are left out.
    for (const QModelIndex& row : m_view->selectionModel()->selectedRows(0)) {
        const QByteArray k = m_editor->m_codec->fromUnicode(m_editor->m_grid->GetKeyLinkByModelIndex(row));
        const MDRVar kv = MDRTextVar(k.constData(), k.size());
        if (MDRData* rec = MDARecSeekV(m_editor->m_records.array, 0, &kv, nullptr))
            m_records.append(rec);
    }
    return m_records;
}

bool TEmultiPasp::func(const QString& key, QString& value)
{
    const QStringList parts = key.split(QLatin1Char('.'));
    if (parts.size() < 2) {
        value = QLatin1String("");
        return false;
    }
    const QString& table = parts[0];
    const QString& field = parts[1];
    if (field.compare(QLatin1String("keyLink"), Qt::CaseInsensitive) == 0) {
        value = QLatin1String("");
        return true;
    }
    const int i = m_editor->findIndexByTableAndField1(table, field);
    if (i < 0) {
        value = QLatin1String("");
        return false;
    }
    const QString type = m_editor->m_flst[i].typeName.toUpper();
    QString reference;
    int p = 0;
    for (MDRData* rec : selectedRecords()) {
        QString t;
        if (!fieldText(m_editor->m_records, rec, field, type, t))
            continue;
        // p counts the rows that gave a text. For an INTEGER column with 5, 5, 7 the value is "5"
        // until the third row turns it into "0" and ends the loop.
        if (p++ == 0) {
            reference = t;
            value = t;
        } else if (t != reference) {
            value = markerOf(type);
            break;
        }
    }
    return true;
}
