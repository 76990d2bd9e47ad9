// Saving folders and tables. A folder goes as one record change of
// "TablesType"; a table as one schema request with its new structure, its
// "Tables" record and its "Fields" records. Saving leaves the tree and the
// caches alone: they follow the server's notifications, which find the saved
// object by m_savedKey.
#include <QDebug>
#include <QTextCodec>

#include "CacheReader.h"
#include "ChangeRecord.h"
#include "EditorRequests.h"
#include "NewTransModel.h"
#include "NewTreeModel.h"
#include "PopMessageBox.h"
#include "ServerReply.h"
#include "ZunCliApp.h"
#include "ZunCliSes.h"
#include "ZunTableConstructor.h"
#include "ui_ZunTableConstructor.h"

namespace {

// Turns the shown forms and the field list into change records and sends them to the server.
// on_actSaveChanges_triggered chooses the path by the row's level and by m_editState: folders end
// in sendFolderChange, tables in sendTable. The helpers read the widgets and m_fltmodel directly,
// so these must still show the edited object when a save starts. A failure shows a box and keeps
// the edit state; a success ends in finishSave, which resets it.
const char* const kBoxSlot = "1slot_popMessageBoxClicked(QAbstractButton*)";

QVariant cell(const ZunTableConstructor& w, int row, int column)
{
    return w.m_fltmodel->data(w.m_fltmodel->index(row, column), Qt::EditRole);
}

// The "Fields" change a listed row asks for: 0 for none.
uint32_t fieldFlags(const ZunTableConstructor& w, int row, bool newTable)
{
    // The marks do not count for a new table: each row is inserted, just as buildStructure takes
    // each row into the structure.
    if (newTable)
        return MDR_FLAG_INSERT;
    if (cell(w, row, FcIsChanged).toInt() == 2)
        return MDR_FLAG_DELETE;
    // Tested before the changed mark, because a new row that was edited carries both and has to be
    // inserted, not updated.
    if (cell(w, row, FcIsNew).toInt() != 0)
        return MDR_FLAG_INSERT;
    return cell(w, row, FcIsChanged).toInt() == 1 ? uint32_t(MDR_FLAG_UPDATE) : 0u;
}

// One definition per row; rows marked for deletion left out of a stored
// table. The names and sizes fit: the field list was checked before.
bool buildStructure(ZunTableConstructor& w, bool newTable, CMDArray& tbl)
{
    QVector<MDRFieldDef> defs;
    for (int row = 0; row < w.m_fltmodel->rowCount(); ++row) {
        if (!newTable && cell(w, row, FcIsChanged).toInt() == 2)
            continue;
        MDRFieldDef d{};
        qstrncpy(d.name, cell(w, row, FcName).toString().toUtf8().constData(), sizeof d.name);
        // The cast keeps the low 8 bits, so an unchecked size of 300 would go out as 44. This is
        // why fieldListProblem has to run before the structure is built.
        d.size = static_cast<uint8_t>(cell(w, row, FcSize).toInt());
        d.type = static_cast<uint8_t>(w.getMDRFldType(cell(w, row, FcType).toString()));
        defs.append(d);
    }
    return MDAFldAdd(tbl.array, defs.size(), defs.constData()) == 0;
}

void addTablesRecord(ZunTableConstructor& w, CMDArray& tables, uint32_t flags)
{
    const Ui_ZunTableConstructor* ui = w.ui;
    // Folder and parent are taken from the key fields and not from the combo boxes, so a key whose
    // entry is missing from a box is still sent.
    ChangeRecord(tables, flags, w.m_codec)
        .text("KeyLink", ui->leKeyLink->text())
        .text("nameLat", ui->leNameLat->text())
        .text("nameLoc", ui->leNameLoc->text())
        .text("TablesTypeKey", ui->leTabTypeKey->text())
        .text("parent", ui->leParentKey->text())
        .text("param", ui->teParams->toPlainText())
        .boolean("hide", ui->cbHide->isChecked())
        .boolean("noRes", ui->cbNoRes->isChecked())
        .boolean("noResComp", ui->cbNoResComp->isChecked())
        .boolean("recArr", ui->cbRecArr->isChecked())
        .text("newBefore", ui->leNewBefore->text())
        .text("newAfter", ui->leNewAfter->text())
        .text("delBefore", ui->leDelBefore->text())
        .text("delAfter", ui->leDelAfter->text())
        .text("updBefore", ui->leUpdBefore->text())
        .text("updAfter", ui->leUpdAfter->text())
        .post();
}

// The key of the table the RefTable cell names; empty (sent as null) for
// none or for a name the cache does not know.
QString referencedKey(const ZunTableConstructor& w, const QString& name)
{
    if (name.isEmpty())
        return QString();
    // Key 2 is searched by name, where key 0 takes a KeyLink. This reverses the step in
    // loadTabTbFields that put the table's name into the cell.
    const CacheReader tables(w.m_tables, w.m_codec);
    return tables.text(tables.seek(2, name), "KeyLink");
}

void addFieldRecord(ZunTableConstructor& w, CMDArray& fields, uint32_t flags, int row)
{
    ChangeRecord rec(fields, flags, w.m_codec);
    rec.text("KeyLink", cell(w, row, FcKeyLink).toString());
    // A deletion is identified by its KeyLink alone. For the other changes "pos" is the row in the
    // list, with rows marked for deletion counted: if row 1 is marked, row 2 is sent with position
    // 2.
    if (flags != MDR_FLAG_DELETE)
        rec.text("TablesKey", w.ui->leKeyLink->text())
            .text("nameLat", cell(w, row, FcName).toString())
            .text("nameLoc", cell(w, row, FcDescription).toString())
            .text("FieldsTypeKey", w.getTypeKey(cell(w, row, FcType).toString()))
            .integer("pos", row)
            .integer("size_", cell(w, row, FcSize).toInt())
            .textOrNull("TablesRefKey", referencedKey(w, cell(w, row, FcRefTable).toString()))
            .boolean("hide", cell(w, row, FcHide).toBool())
            .text("param", cell(w, row, FcParam).toString())
            .text("hint", cell(w, row, FcHint).toString())
            .text("cimspace", cell(w, row, FcCimSpace).toString())
            .text("cimname", cell(w, row, FcCimName).toString());
    rec.post();
}

bool waitingRequest(CZunCliSes* session, const char* request, const char* nameLat, MDArray* tbl, MDArray* tables,
                    MDArray* fields, MDXCliParam** reply)
{
    if (!session || !reply)
        return false;
    EditorRequests::schemaRequest(session, request, nameLat, tbl, tables, fields, reply);
    // True says that a reply arrived, not that the server did the work; sendTable still has to
    // read the status in the reply.
    return session->WaitResult(reply, -1);
}

} // namespace

void ZunTableConstructor::on_actSaveChanges_triggered()
{
    // A question about leaving the edits may be open: saving answers it by
    // staying with the edited object, whose forms are the ones shown.
    if (m_guardAsking)
        returnToEditedItem();
    // Read after returnToEditedItem, which may have changed the current row.
    QModelIndex index = currentTreeIndex();
    if (!index.isValid() || m_editState == 0)
        return;
    if (m_treeModel->nodeIsUpperLevel(index)) {
        if (m_editState == 1)
            saveFolder();
        else
            updateFolder();
        return;
    }
    // Comes before both table paths, since buildStructure cuts names and sizes to fit without
    // reporting it.
    const QString problem = fieldListProblem();
    if (!problem.isEmpty()) {
        showBox(QStringLiteral("Ошибка"), problem, 1, 2);
        return;
    }
    if (m_editState == 2) {
        saveOldTable();
        return;
    }
    CMDArray known;
    // Here success is the bad case: a structure under this name means the table exists on the
    // server. getNewTableKey looks in the cache alone, and the user may have typed another name
    // since.
    if (GetTableStructure(session(), ui->leNameLat->text().toStdString(), known)) {
        showBox(QStringLiteral("Ошибка"),
                QStringLiteral("Таблица с таким именем уже существует в базе данных. Операция не выполнена."), 1, 2);
        return;
    }
    saveNewTable();
}

void ZunTableConstructor::saveFolder()
{
    // Set before sending, so that MessageOn can find the row by it when the notification is
    // handled; a failed save takes it back.
    m_savedKey = ui->leKeyFolder->text();
    if (!sendFolderChange(MDR_FLAG_INSERT, ui->leKeyFolder->text()))
        m_savedKey.clear();
}

void ZunTableConstructor::updateFolder() { sendFolderChange(MDR_FLAG_UPDATE, ui->leKeyFolder->text()); }

void ZunTableConstructor::saveNewTable() { sendTable(true); }

void ZunTableConstructor::saveOldTable() { sendTable(false); }

bool ZunTableConstructor::createTable(const char* nameLat, MDArray* tbl, MDArray* tables, MDArray* fields,
                                      MDXCliParam** reply)
{
    // The reply is handed to the caller even when the server refused, as the caller needs its
    // status and text.
    return waitingRequest(session(), "TBL_CREATE", nameLat, tbl, tables, fields, reply);
}

bool ZunTableConstructor::updateTable(const char* nameLat, MDArray* tbl, MDArray* tables, MDArray* fields,
                                      MDXCliParam** reply)
{
    return waitingRequest(session(), "TBL_CHANGE", nameLat, tbl, tables, fields, reply);
}

bool ZunTableConstructor::deleteTable(const char* nameLat, MDXCliParam** reply)
{
    // Unlike creating and changing, this does not wait for the result here. The name is enough for
    // the server to find the table, so no arrays are passed.
    return EditorRequests::schemaRequest(session(), "TBL_DELETE", nameLat, nullptr, nullptr, nullptr, reply);
}

void ZunTableConstructor::debugInfo1(const QString& title, const CMDArray& arr)
{
    qDebug().noquote() << QStringLiteral("      %1").arg(title);
    QString names;
    const int fields = MDAFldCount(arr.array);
    for (int f = 0; f < fields; ++f)
        names += QStringLiteral(" %1 ").arg(QString::fromUtf8(MDRFldName(MDAFldByNum(arr.array, f))));
    qDebug().noquote() << names;
    // The records are walked through key 0, so an array without keys, such as one holding field
    // definitions alone, prints just its names.
    if (MDAKeyCount(arr.array) < 1)
        return;
    for (int i = 0; i < MDARecCount(arr.array, 0); ++i) {
        const MDRData* rec = MDARec(arr.array, 0, i);
        QString line = QStringLiteral("  %1 ").arg(i);
        for (int f = 0; f < fields; ++f) {
            MDRVar v{};
            MDRGetVal(MDAFldByNum(arr.array, f), rec, &v);
            // Null is checked before the pointer and length are used. Values of types not handled
            // here add nothing to the line, so the ones after them move left against the names.
            if (v.type == MDR_TEXT)
                line += QStringLiteral(" , %1").arg(v.isNull ? QString() : m_codec->toUnicode(v.v.t.ptr, v.v.t.len));
            else if (v.type == MDR_INT32 || v.type == MDR_BOOL)
                line += QStringLiteral(" , %1").arg(v.v.i);
        }
        qDebug().noquote() << line;
    }
}

// ---- helpers of saving ----

void ZunTableConstructor::showBox(const QString& title, const QString& text, int icon, int type)
{
    CPopMessageBox* box = MessageBox();
    // The slot is given as text in the form Qt's SLOT() macro produces, with its leading 1.
    box->setMessage(title, text, icon, type, kBoxSlot);
    box->show();
}

bool ZunTableConstructor::fetchStructure(const char* table, CMDArray& arr)
{
    if (GetTableStructure(session(), table, arr))
        return true;
    // Without a session there is no last result to ask for, so 2 is used as the code.
    const int code = session() ? session()->LastResult() : 2;
    showBox(QStringLiteral("Ошибка"),
            ServerReply::failureText(code, QStringLiteral("не получена структура таблицы %1").arg(QLatin1String(table))),
            1, 2);
    return false;
}

bool ZunTableConstructor::sendFolderChange(uint32_t flags, const QString& key)
{
    CMDArray arr;
    // The structure comes first because the record below is filled by field name and needs those
    // fields in the array.
    if (!fetchStructure("TablesType", arr))
        return false;
    ChangeRecord rec(arr, flags, m_codec);
    rec.text("KeyLink", key);
    // A deletion needs the key alone. The form is not read for it, so the key passed in decides
    // which folder is meant.
    if (flags != MDR_FLAG_DELETE)
        rec.text("nameLoc", ui->leNameFolder->text()).boolean("hide", ui->cbHideFolder->isChecked());
    rec.post();
    MDXCliParam* reply = nullptr;
    // Set up while reply is still null, so that it is in place for every return after the call.
    ReplyGuard guard(session(), reply);
    const int code = session()->SqlUpdate("TablesType", arr.array, true, &reply);
    if (code != 0) {
        showBox(QStringLiteral("Ошибка"), ServerReply::failureText(code, ServerReply::extraText(reply)), 1, 2);
        return false;
    }
    // Deleting a folder saves no edits, so the edit state is left as it is.
    if (flags != MDR_FLAG_DELETE)
        finishSave();
    return true;
}

void ZunTableConstructor::sendTable(bool newTable)
{
    CMDArray tbl, tables, fields;
    // All three arrays are complete before anything is sent. A failure up to that point returns
    // with m_savedKey untouched and the server unchanged.
    if (!buildStructure(*this, newTable, tbl)) {
        showBox(QStringLiteral("Ошибка"), QStringLiteral("Структура таблицы не построена. Операция не выполнена."), 1, 2);
        return;
    }
    debugInfo1(QStringLiteral("структура newtab"), tbl);
    if (!fetchStructure("Tables", tables))
        return;
    addTablesRecord(*this, tables, newTable ? MDR_FLAG_INSERT : MDR_FLAG_UPDATE);
    debugInfo1(QStringLiteral("изменения в TABLES"), tables);
    if (!fetchStructure("Fields", fields))
        return;
    // Untouched rows get flags 0 and no record, though they stay in the structure. For a stored
    // table with one untouched, one edited and one row marked for deletion, tbl has two
    // definitions and fields has one update and one delete.
    for (int row = 0; row < m_fltmodel->rowCount(); ++row)
        if (const uint32_t flags = fieldFlags(*this, row, newTable))
            addFieldRecord(*this, fields, flags, row);
    debugInfo1(QStringLiteral("изменения в FIELDS"), fields);

    const QString key = ui->leKeyLink->text();
    // Kept in a variable because constData() points into it for as long as the request runs.
    const QByteArray name = ui->leNameLat->text().toUtf8();
    // Has to be set before the request, so that the notification of this save can be matched to
    // its row.
    m_savedKey = key;
    MDXCliParam* reply = nullptr;
    ReplyGuard guard(session(), reply);
    const bool arrived = newTable ? createTable(name.constData(), tbl.array, tables.array, fields.array, &reply)
                                  : updateTable(name.constData(), tbl.array, tables.array, fields.array, &reply);
    // A failure keeps the rows, the names and the edit state: Save can be
    // pressed again.
    if (!arrived) {
        // Cleared so that a later notification is not taken for the result of this save.
        m_savedKey.clear();
        showBox(QStringLiteral("Ошибка"), QStringLiteral("Операция на сервере не вернула результат."), 4, 2);
        return;
    }
    // A reply can still carry a refusal: its field 0 holds the status, and anything but 0 is a
    // failure.
    if (const int status = MDRGetAsInt32(reply, 0)) {
        m_savedKey.clear();
        showBox(QStringLiteral("Ошибка"), ServerReply::failureText(status, ServerReply::extraText(reply)), 1, 2);
        return;
    }
    // The new row takes the key it was saved under (it followed the Latin
    // name while typed), so that the server's notification finds it.
    if (newTable)
        m_treeModel->setData(m_treeModel->index(currentTreeIndex().row(), 1, currentTreeIndex().parent()), key,
                             Qt::DisplayRole);
    finishSave();
    showBox(QStringLiteral("Операция завершена"), QStringLiteral("Операция на сервере завершена успешно."), 4, 0);
}

void ZunTableConstructor::finishSave()
{
    // Reset before updateActions, which would otherwise leave Save enabled and the add actions
    // disabled. State 0 also lets MessageOn rebuild the forms from the caches.
    m_editState = 0;
    QModelIndex index = currentTreeIndex();
    updateActions(index);
}
