// The field list of the shown table.
#include <QItemSelectionModel>
#include <QTreeView>

#include "CacheReader.h"
#include "FieldTypes.h"
#include "NewTransModel.h"
#include "ZunTableConstructor.h"
#include "ZunToolObject.h"

namespace {

// Fills the field list model m_fltmodel: one starting row for a table that is still new, or one
// row for each field that both the server's structure and the "Fields" cache know. The structure
// gives the fields and their order, while the caches give the descriptions, types and references.
// Both loaders empty the model first and, once it is filled, make its last row current.
void selectLastRow(QTreeView* view, NewTransModel* model)
{
    const QModelIndex last = model->index(model->rowCount() - 1, 0);
    view->selectionModel()->select(last, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->setCurrentIndex(last, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

void ZunTableConstructor::Clear_m_fltmodel()
{
    if (m_fltmodel && m_fltmodel->rowCount() > 0)
        m_fltmodel->removeRows(0, m_fltmodel->rowCount());
}

void ZunTableConstructor::loadTabTbFieldsNew(QModelIndex&)
{
    Clear_m_fltmodel();
    // The key is made here, before anything is sent, because addFieldRecord later takes it
    // unchanged from the FcKeyLink cell.
    const QString key = GenGuid32();
    if (!m_fltmodel->insertRows(0, 1))
        return;
    const QList<QPair<int, QVariant>> values = {{FcKeyLink, key},     {FcPos, 0},         {FcName, "KeyLink"},
                                                {FcDescription, QStringLiteral("Идентификатор")},
                                                {FcSize, 32},         {FcType, "GUID"},   {FcIsNew, 1},
                                                {FcIsChanged, 0},     {FcHide, false}};
    for (const auto& v : values)
        m_fltmodel->setData(m_fltmodel->index(0, v.first), v.second, Qt::EditRole);
    selectLastRow(flt, m_fltmodel);
}

void ZunTableConstructor::loadTabTbFields(QString tableKey)
{
    CMDArray structure;
    // Emptied before the look-ups, so that a table missing from the cache or a failed request
    // leaves an empty list and not the fields of the table shown before.
    Clear_m_fltmodel();
    const CacheReader tables(m_tables, m_codec);
    MDRData* table = tables.seek(0, tableKey);
    if (!table)
        return;
    const QString nameLat = tables.text(table, "nameLat");
    if (!GetTableStructure(session(), nameLat.toStdString(), structure)) {
        log(QStringLiteral("TableConstructor:loadTabTbFields"),
            QStringLiteral("server request, error GetTableStructure %1").arg(nameLat));
        return;
    }
    const QString tableLink = tables.text(table, "KeyLink");
    const CacheReader fields(m_fields, m_codec);
    const int count = MDAFldCount(structure.array);
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(MDRFldName(MDRFldByNum(structure.array, i)));
        // Key 3 of the fields is "TablesKey;nameLat": one seek per listed field.
        MDRData* rec = fields.seek(3, tableLink, name);
        // The row number comes from the model and not from i, as fields without a cached record
        // are skipped: of three fields with the second one unknown, the first and third get rows 0
        // and 1, and the same values in FcPos.
        const int row = m_fltmodel->rowCount();
        if (!rec || !m_fltmodel->insertRows(row, 1))
            continue;
        auto set = [this, row](int column, const QVariant& value) {
            m_fltmodel->setData(m_fltmodel->index(row, column), value, Qt::EditRole);
        };
        set(FcPos, row);
        const QList<QPair<int, const char*>> texts = {{FcKeyLink, "KeyLink"}, {FcName, "nameLat"},
                                                      {FcDescription, "nameLoc"}, {FcParam, "param"},
                                                      {FcHint, "hint"},           {FcCimSpace, "cimspace"},
                                                      {FcCimName, "cimname"}};
        for (const auto& t : texts)
            set(t.first, fields.text(rec, t.second));
        set(FcSize, fields.integer(rec, "size_"));
        set(FcType, FieldTypes::nameOfKey(fields.text(rec, "FieldsTypeKey")));
        if (!fields.isNull(rec, "TablesRefKey")) {
            // The cell shows the referenced table's name and not its key; referencedKey turns it
            // back when saving. A key the cache lacks leaves the cell unset.
            if (MDRData* ref = tables.seek(0, fields.text(rec, "TablesRefKey")))
                set(FcRefTable, tables.text(ref, "nameLat"));
        }
        set(FcHide, fields.boolean(rec, "hide"));
        set(FcIsNew, 0);
        set(FcIsChanged, 0);
    }
    selectLastRow(flt, m_fltmodel);
}
