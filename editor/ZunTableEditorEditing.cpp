// The table editor's record editing: the property sheet, the edit state
// between grid and sheet, new records, save, cancel and record deletion.
#include "ZunTableEditor.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QHash>
#include <QScopedValueRollback>
#include <QSet>
#include <QTextCodec>
#include <QTreeView>

#include <memory>
#include <utility>

#include "CommonFunctions.h"
#include "PopMessageBox.h"
#include "RecordBlock.h"
#include "SchemaLookup.h"
#include "TEmultiPasp.h"
#include "ZunCliApp.h"
#include "ZunCliSes.h"
#include "ZunCp1251.h"
#include "ZunPassport.h"
#include "ZunScopeExit.h"
#include "ZunTabGroup_Lite.h"
#include "ZunToolObject.h"
#include "ui_ZunTableEditor.h"

namespace {

constexpr int kMaxKeyBytes = 1019; // the payload buffer holds 1024 bytes with "obj=" and a zero

// Keys are Windows-1251 texts; the table codec, not a converter per key.
MDRData* seekKey(CMDArray& records, const QString& key)
{
    // An empty key, or an array without an index to search, counts as not found, so callers need
    // no check beyond the null result.
    if (key.isEmpty() || !records.array || MDAKeyCount(records.array) == 0)
        return nullptr;
    const QByteArray bytes = ZunCp1251::fromUnicode(key);
    const MDRVar v = MDRTextVar(bytes.constData(), bytes.size());
    return MDARecSeekV(records.array, 0, &v, nullptr);
}

QString keyOf(MDArray* arr, MDRData* rec)
{
    MDRVar v{};
    // A missing field, a null and a value that is not text all give an empty string, so callers
    // cannot tell these cases apart.
    const MDRField* f = MDAFldByName(arr, "KeyLink");
    if (!f || MDRGetVal(f, rec, &v) != 0 || v.isNull || v.type != MDR_TEXT)
        return QString();
    return ZunCp1251::toUnicode(v.v.t.ptr, v.v.t.len);
}

MDRVar intVar(int32_t i, uint8_t type)
{
    // The braces zero the rest of the value, isNull included, so a 0 stored through this is a real
    // 0 and not a null.
    MDRVar v{};
    v.type = type;
    v.v.i = i;
    return v;
}

} // namespace

// ---- property sheet ----

void ZunTableEditor::setZunPassport(const QString& key, bool existing, bool multi)
{
    // Fills the sheet in one of two ways. A record not yet saved is built from the table chain and
    // its arrays through SetObjectNew. A stored one is asked from the server as a "LiteModel"
    // packet, loaded into m_liteModel and shown from there. In the second way each failure up to
    // the loading returns before the sheet is touched, so it keeps showing the previous record.
    if (!m_passport)
        return;
    if (!existing) {
        QStringList tables;
        QList<CMDArray*> arrays;
        // The chain is handed over in reverse, each table with its own array: tables A, B, C
        // become C, B, A. value(i) yields a null pointer where a table has no array, so the two
        // lists stay the same length.
        for (int i = m_chainTables.size() - 1; i >= 0; --i) {
            tables.append(m_chainTables[i]);
            arrays.append(m_chainArrays.value(i));
        }
        m_passport->SetObjectNew(key, m_tableName, session(), tables, arrays, QString(), false, false);
        m_passport->BindModelProperty(ui->twPassp, nullptr);
        ui->twPassp->setColumnWidth(0, 200);
        return;
    }
    const QString op = QStringLiteral("setZunPassport");
    log(op, QStringLiteral("enter key =%1").arg(key));
    CZunCliSes* ses = session();
    const QByteArray payload = "obj=" + key.toUtf8();
    // The limit is counted in UTF-8 bytes, the form in which the key enters the payload, and not
    // in characters.
    if (!ses || key.toUtf8().size() > kMaxKeyBytes) {
        log(op, QStringLiteral("key too long or no session"));
        return;
    }
    log(op, QStringLiteral("enter1"));
    MDXCliParam* reply = nullptr;
    // The lambda captures reply by reference, so it sees the pointer as it stands at scope exit.
    // This covers the early returns below and also keeps the reply alive while LoadFromBuff reads
    // the bytes taken from it.
    ZunScopeExit release([&] { ses->PrmFree(reply); });
    if (!ses->PacketExec("LiteModel", payload.constData(), payload.size(), &reply))
        return;
    log(op, QStringLiteral("enter2"));
    if (!ses->WaitResult(&reply, -1) || !reply)
        return;
    log(op, QStringLiteral("enter3"));
    int32_t len = 0;
    const char* bytes = nullptr;
    // Field 0 of the reply carries the status and field 2 the record model. The model is read only
    // when the status is 0.
    const int status = MDRGetAsInt32(reply, 0);
    if (status != 0 || MDRGetTextRef(reply, 2, &len, &bytes) != 0) {
        log(op, QStringLiteral("reply status %1, no record model").arg(status));
        return;
    }
    log(op, QStringLiteral("enter4"));
    // The model keeps what it held when the bytes are not a record model.
    if (!m_liteModel.LoadFromBuff(bytes, len)) {
        log(op, QStringLiteral("record model refused"));
        return;
    }
    m_passport->BindModelProperty(ui->twPassp, nullptr);
    m_passport->SetAddParam(true, true, true);
    TModelRecord recs[3];
    const int n = m_liteModel.GetRecordsByKey(key.toUtf8(), recs, 3);
    log(op, QStringLiteral("enter7 countTables = %1").arg(n));
    if (multi) {
        // The callback exists only for the duration of this SetObject call; it supplies the
        // handling for several selected records.
        TEmultiPasp callback(this, ui->tvTab);
        m_passport->SetObject(key, &m_liteModel, ses, nullptr, &callback, false, false);
    } else {
        m_passport->SetObject(key, &m_liteModel, ses, nullptr, nullptr, false, false);
    }
    log(op, QStringLiteral("enter8"));
    ui->twPassp->setColumnWidth(0, 200);
}

void ZunTableEditor::setPassport(const QString& key)
{
    // Builds the sheet from m_records and the column list m_flst, without asking the server for
    // the record. The sheet is cleared first, so a key that is not in m_records leaves it empty.
    if (!m_passport)
        return;
    m_passport->ClearPassport();
    MDRData* rec = seekKey(m_records, key);
    if (!rec)
        return;
    m_passport->BindModelProperty(ui->twPassp, nullptr);
    m_passport->SetAddParam(true, false, true);
    CZunCliSes* ses = session();
    QString previous;
    for (int i = 0; i < m_flst.size(); ++i) {
        const flData& c = m_flst[i];
        // A heading row is added whenever the table name differs from that of the column before,
        // so m_flst has to keep the columns of one table together. Columns of tables A, A, B give
        // a heading before the first and the third; an order of A, B, A would give three headings.
        if (i == 0 || c.tableName.compare(previous, Qt::CaseInsensitive) != 0) {
            const SchemaLookup schema(m_tables, m_fields, m_fieldsType, m_codec);
            const MDRData* t = schema.seek(m_tables, 1, c.tableName);
            // The heading is the table's nameLoc from the schema cache, or the plain table name
            // when the cache has no such table.
            const QString loc = t ? schema.text(m_tables, t, "nameLoc") : c.tableName;
            m_passport->CreateRowParam(loc, 0, 4, QString(), QString(), QString(), ses,
                                       QStringLiteral("asasasasasasasas"), true, true, QColor(), QColor(), QFont());
        }
        previous = c.tableName;
        const QString type = c.typeName.toUpper();
        int editor = 4;
        QString text;
        if (type == QLatin1String("GUID") && c.fieldName.compare(QLatin1String("KeyLink"), Qt::CaseInsensitive) == 0)
            text = key;
        else if (type == QLatin1String("GUID_REF")) {
            // For a link the editor number depends on the table that owns the column, not on the
            // table linked to. The text shown comes from the companion field named with a leading
            // underscore, while the key itself goes into linkKey below. The result of fieldText is
            // not tested here, so a link gets its row even without a text; other columns whose
            // text cannot be read are skipped.
            editor = c.tableName.compare(QLatin1String("Equipment"), Qt::CaseInsensitive) == 0    ? 10
                : c.tableName.compare(QLatin1String("RemoteUnit"), Qt::CaseInsensitive) == 0 ? 11
                                                                                               : 12;
            TEmultiPasp::fieldText(m_records, rec, QLatin1Char('_') + c.fieldName, QStringLiteral("CHAR"), text);
        } else if (!TEmultiPasp::fieldText(m_records, rec, c.fieldName, type, text))
            continue;
        // These types override the default editor number 4. A type not named here keeps 4, and a
        // link keeps the number chosen above.
        if (type == QLatin1String("MEMO"))
            editor = 8;
        else if (type == QLatin1String("BOOLEAN"))
            editor = 1;
        else if (type == QLatin1String("FLOAT"))
            editor = 3;
        else if (type == QLatin1String("INTEGER"))
            editor = 2;
        // The text "0" can stand for a stored zero or for a missing value, so the raw value is
        // read again: a null is shown as an empty cell, a real zero stays "0".
        if (type == QLatin1String("FLOAT") && text == QLatin1String("0")) {
            MDRVar v{};
            m_records.GetVal(rec, c.fieldName.toLocal8Bit().constData(), v);
            if (v.isNull || v.type == MDR_NONE)
                text = QString(QLatin1String(""));
        }
        TPasspRow* row = m_passport->CreateRowParam(c.caption, 1, editor, c.tableName, c.fieldName, text, ses,
                                                    QString(), true, true, QColor(), QColor(), QFont());
        if (type == QLatin1String("GUID_REF")) {
            // The link details are set on the row after it was created, so UpdateNodeByRowParam
            // has to follow to bring its node up to date.
            row->linkTable = c.linkTableName;
            TEmultiPasp::fieldText(m_records, rec, c.fieldName, type, row->linkKey);
            row->linkFields = c.linkFields;
            m_passport->UpdateNodeByRowParam(row);
        }
    }
    ui->twPassp->expandAll();
}

// ---- edit state ----

void ZunTableEditor::pendingStates()
{
    // While an edit is pending the user can only save or cancel it; creating and deleting records
    // wait until idleStates.
    ui->actNewRec->setEnabled(false);
    ui->acDelRec->setEnabled(false);
    ui->actSave->setEnabled(true);
    ui->actCancel->setEnabled(true);
}

void ZunTableEditor::idleStates()
{
    // New and delete come back only if a table is open, which the presence of the grid tells.
    ui->actSave->setEnabled(false);
    ui->actCancel->setEnabled(false);
    ui->actNewRec->setEnabled(m_grid != nullptr);
    ui->acDelRec->setEnabled(m_grid != nullptr);
}

void ZunTableEditor::markPending()
{
    // Only the first change switches the actions. A new record needs nothing here, because
    // on_actNewRec_triggered has already called pendingStates.
    if (m_newRecord || m_changed)
        return;
    m_changed = true;
    pendingStates();
}

void ZunTableEditor::clearEditState()
{
    // Forgets the edits on both sides but leaves the actions and the selection alone, so callers
    // pair it with idleStates. It also empties m_newKey: whoever still needs that key must copy it
    // beforehand.
    m_newRecord = false;
    m_changed = false;
    m_editSource = 0;
    m_groupChangedFields.clear();
    m_newKey.clear();
    if (m_grid)
        m_grid->ClearChanges();
    if (m_passport)
        m_passport->ClearChanges();
}

void ZunTableEditor::on_signal_ZunTabGroupChanged()
{
    // m_editSource remembers which side was edited first, 2 for the grid and 1 for the sheet, and
    // keeps it until clearEditState. saveEdits collects the new values from that side; later edits
    // on the other side do not change the choice.
    if (m_passport && m_editSource == 0)
        m_editSource = 2;
    markPending();
}

void ZunTableEditor::on_signal_ZunTabGroupChanged1(QString nameTable, QString nameField, QString value)
{
    // Mirrors the grid's edit into the sheet, as on_signal_ZunPasspChanged1 does in the other
    // direction, so that both show the same pending value.
    if (m_passport)
        m_passport->SetChangedValue(nameTable, nameField, value);
    markPending();
}

void ZunTableEditor::on_signal_ZunPasspChanged()
{
    if (m_grid && m_editSource == 0)
        m_editSource = 1;
    markPending();
}

void ZunTableEditor::on_signal_ZunPasspChanged1(QString, QString nameTable, QString nameField, QString value)
{
    if (m_grid) {
        // A new record's row follows the sheet too.
        const QStringList keys = m_newRecord ? QStringList{m_newKey} : m_selectedKeys;
        // A link's text is the sheet's: the grid shows it beside the key.
        const TPasspRow* row = m_passport ? m_passport->row(nameTable, nameField) : nullptr;
        for (const QString& key : keys) {
            m_grid->SetChangedValue(key, nameTable, nameField, value);
            if (row && row->isLink())
                m_grid->SetChangedText(key, nameTable, nameField, row->value);
        }
        m_grid->UpdateView(keys);
    }
    // With several records selected, the edited fields are collected as "Table.Field".
    // buildSendArrays looks them up in exactly this form to decide which values are spread over
    // the whole selection, so both places must build the name alike. With a single record the list
    // is not needed and is emptied.
    const QString name = nameTable + QLatin1Char('.') + nameField;
    if (m_selectedKeys.size() > 1) {
        if (!m_groupChangedFields.contains(name))
            m_groupChangedFields.append(name);
    } else {
        m_groupChangedFields.clear();
    }
    markPending();
}

// ---- new record ----

void ZunTableEditor::on_actNewRec_triggered()
{
    if (!m_grid || m_newRecord)
        return;
    // Earlier edits are saved first. If that save is refused, no record is created and the edits
    // stay pending.
    if (m_changed && !saveEdits())
        return;
    pendingStates();
    // One key serves the whole new object: the row in m_records and the record in each chain array
    // carry the same value, which ties the tables together.
    const QString key = GenGuid32();
    const QByteArray keyBytes = key.toLatin1();
    const MDRVar keyVar = MDRTextVar(keyBytes.constData(), keyBytes.size());
    const QByteArray className = m_chainTables.value(m_chainTables.size() - 1).toLocal8Bit();
    const QByteArray className1251 = m_codec->fromUnicode(m_chainTables.value(m_chainTables.size() - 1));
    MDRData* r = MDARecNew(m_records.array);
    MDRSetFlags(r, MDR_FLAG_INSERT);
    // Integers and booleans start at 0 instead of null. Columns of other types stay unset, apart
    // from the key and ClassName, which takes the last table of the chain.
    for (const flData& c : m_flst) {
        const QString type = c.typeName.toUpper();
        const QByteArray name = c.fieldName.toLocal8Bit();
        if (type == QLatin1String("GUID"))
            m_records.SetValF(r, 0, keyVar);
        else if (type == QLatin1String("INTEGER"))
            m_records.SetValF(r, name.constData(), intVar(0, MDR_INT32));
        else if (type == QLatin1String("BOOLEAN"))
            m_records.SetValF(r, name.constData(), intVar(0, MDR_BOOL));
        if (c.tableName + QLatin1Char('.') + c.fieldName == QLatin1String("IdentifiedObject.ClassName"))
            m_records.SetValF(r, name.constData(), MDRTextVar(className.constData(), className.size()));
    }
    if (MDRArray(r) == m_records.array)
        m_records.RecPost(r);
    MDLAdd(&m_recordList, r);
    for (int j = 0; j < m_chainTables.size() && j < m_chainArrays.size(); ++j) {
        CMDArray* s = m_chainArrays[j];
        // The chain array is emptied so that it holds nothing but the new record; the sheet
        // receives these arrays through setZunPassport.
        MDAClearRec(s->array);
        MDRData* rj = MDARecNew(s->array);
        MDRSetFlags(rj, MDR_FLAG_INSERT);
        for (int n = 0; n < MDAFldCount(s->array); ++n) {
            // Translates the field's position in the chain table into an index in m_flst. Index 0
            // is the key column, and a negative result means that the list has no such column, so
            // the field stays unset.
            const int c = FindFldByTabAndIndex(m_chainTables[j], n);
            if (c == 0)
                s->SetValF(rj, n, keyVar);
            if (c <= 0)
                continue;
            const QString type = m_flst[c].typeName.toUpper();
            if (type == QLatin1String("INTEGER"))
                s->SetValF(rj, n, intVar(0, MDR_INT32));
            else if (type == QLatin1String("BOOLEAN"))
                s->SetValF(rj, n, intVar(0, MDR_BOOL));
            else if (m_flst[c].tableName.compare(QLatin1String("IdentifiedObject"), Qt::CaseInsensitive) == 0
                     && m_flst[c].fieldName.compare(QLatin1String("ClassName"), Qt::CaseInsensitive) == 0)
                s->SetValF(rj, n, MDRTextVar(className1251.constData(), className1251.size()));
        }
        if (MDRArray(rj) == s->array)
            s->RecPost(rj);
    }
    // The flag and the key must be set before selectKeys. The selection handlers compare against
    // them: leavePending lets the move to this very row pass, and fillSheet picks the form for an
    // unsaved record. Set later, the selection would count as a move to a stored record.
    m_newRecord = true;
    m_newKey = key;
    // The row has to be in the grid before selectKeys runs, since that finds rows by key and skips
    // those it cannot find.
    m_grid->BeginUpdate(r);
    m_grid->EndUpdate(&m_recordList);
    m_selectedKeys.clear();
    selectKeys({key});
}

void ZunTableEditor::selectKeys(const QStringList& keys)
{
    QItemSelectionModel* sm = m_grid ? ui->tvTab->selectionModel() : nullptr;
    if (!sm)
        return;
    QItemSelection selection;
    QModelIndex first;
    for (const QString& k : keys) {
        const QModelIndex i = m_grid->GetModelIndexByKeyLink(k);
        if (!i.isValid())
            continue;
        if (!first.isValid())
            first = i;
        selection.select(i, i.siblingAtColumn(m_grid->model()->columnCount() - 1));
    }
    // The current row is kept if its key is among the wanted ones; otherwise the first row found
    // becomes current. NoUpdate moves it without touching the selection, which the next call then
    // replaces in one step.
    const QModelIndex current = m_grid->GetModelIndexByKeyLink(m_currentKey);
    sm->setCurrentIndex(current.isValid() && keys.contains(m_currentKey) ? current : first,
                        QItemSelectionModel::NoUpdate);
    sm->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui->tvTab->scrollTo(first);
}

// ---- save ----

void ZunTableEditor::on_actSave_triggered() { saveEdits(); }

void ZunTableEditor::showError(const QString& text)
{
    CPopMessageBox* box = MessageBox();
    // The leading 1 in the slot text is the code that Qt's SLOT() macro puts before a signature; a
    // string without it would not be accepted as a slot.
    box->setMessage(QStringLiteral("Ошибка"), text, 1, 2, "1slot_popMessageBoxClicked(QAbstractButton*)");
    box->show();
}

bool ZunTableEditor::saveEdits()
{
    // True means that nothing stands in the way of moving on, not that something was sent. On this
    // path the pending flags stay set, and leavePending relies on that to clean up an untouched
    // new record.
    if (m_selectedKeys.isEmpty() || !m_grid || !(m_newRecord || m_changed) || m_editSource == 0)
        return true; // nothing that could be sent
    QStringList tables;
    QList<MDArray*> arrays;
    if (m_editSource == 2)
        m_grid->GetNewValues(tables, arrays);
    else if (m_passport)
        m_passport->GetNewValues(tables, arrays);
    QList<CMDArray*> send;
    // Frees the send arrays on each way out, including a refused check or a refused block.
    ZunScopeExit drop([&] {
        while (!send.isEmpty())
            delete send.takeLast();
    });
    buildSendArrays(tables, arrays, send);
    // A refused save keeps the edits and the pending state to be corrected.
    if (!checkUnique(tables, send))
        return false;
    const int code = sendBlock(tables, send);
    if (code != 0) {
        log(QStringLiteral("on_actSave_triggered"), QStringLiteral("block refused: %1").arg(code));
        showError(getServerErrorText(code));
        return false;
    }
    idleStates();
    clearEditState();
    return true;
}

bool ZunTableEditor::buildSendArrays(const QStringList& tables, const QList<MDArray*>& arrays,
                                     QList<CMDArray*>& send)
{
    // Builds one array per table to be sent. In a group edit only the edited records are listed,
    // so the other selected ones are added: changed fields come from the edited record, the rest
    // from their own stored values. With K1, K2, K3 selected, K1 listed and only field F changed,
    // K2 and K3 are sent with K1's F and everything else as they had it.
    const bool group = m_selectedKeys.size() > 1;
    // The selected records, sought once for every table of the chain.
    QVector<MDRData*> stored;
    if (group) {
        stored.reserve(m_selectedKeys.size());
        for (const QString& key : m_selectedKeys)
            stored.append(seekKey(m_records, key));
    }
    for (int i = 0; i < tables.size(); ++i) {
        auto* s = new CMDArray;
        // An array is appended even when nothing is listed for the table, because the later steps
        // match send[i] with tables[i] by position.
        send.append(s);
        MDArray* listed = arrays.value(i);
        if (!listed) {
            s->result = -3;
            continue;
        }
        MDACopy(s->array, listed, group ? 1 : 3);
        if (!group || MDAKeyCount(s->array) == 0 || MDARecCount(s->array, 0) == 0)
            continue;
        // The first record in key order is the pattern for the group. It must be fetched before
        // the index is dropped below, since this access goes through index 0.
        MDRData* edited = MDARec(s->array, 0, 0);
        const QString editedKey = keyOf(s->array, edited);
        QSet<QString> listedKeys;
        for (int r = 0; r < MDARecTotal(s->array); ++r)
            listedKeys.insert(keyOf(s->array, MDARecAt(s->array, r)));
        // Keyed again once all are in: a key would sort in every record on its own.
        MDAKeyDel(s->array, 0);
        // Where each field's value comes from, worked out once for the table.
        const int fields = MDAFldCount(s->array);
        QVector<const MDRField*> from(fields, nullptr);
        QVector<bool> fromEdited(fields, false);
        for (int n = 0; n < fields; ++n) {
            const char* name = MDRFldName(MDAFldByNum(s->array, n));
            fromEdited[n] = m_groupChangedFields.contains(tables[i] + QLatin1Char('.') + QString::fromLatin1(name));
            from[n] = fromEdited[n] ? MDAFldByNum(s->array, n) : MDRFldByName(m_records.array, name);
        }
        for (int k = 0; k < m_selectedKeys.size(); ++k) {
            const QString& key = m_selectedKeys[k];
            // A record already listed keeps its own edits; one gone meanwhile is left out.
            if (!stored[k] || listedKeys.contains(key) || key.compare(editedKey, Qt::CaseInsensitive) == 0)
                continue;
            MDRData* r = MDARecNew(s->array);
            for (int n = 0; r && n < fields; ++n) {
                MDRVar v{};
                if (from[n])
                    MDRGetVal(from[n], fromEdited[n] ? edited : stored[k], &v);
                // A value that was never filled in, such as one from a field that m_records does
                // not have, is left unset in the new record.
                if (v.type != MDR_NONE)
                    s->SetValF(r, n, v);
            }
            if (r)
                s->RecPost(r);
        }
        // checkUnique passes over arrays without a key, so the index has to be back before this
        // method returns.
        s->KeyAdd("KeyLink", 0);
    }
    return true;
}

bool ZunTableEditor::checkUnique(const QStringList& tables, const QList<CMDArray*>& send)
{
    // Looks first for a locId repeated within the array itself, then checks its records one by
    // one. A table stops at its first bad record, but the following tables are still checked, so
    // each failing table gives one message.
    const QString duplicate = QStringLiteral("Попытка дублирования значения уникального поля");
    bool ok = true;
    for (int i = 0; i < tables.size() && i < send.size(); ++i) {
        CMDArray* s = send[i];
        if (!s->array || MDAKeyCount(s->array) == 0)
            continue;
        if (RecordBlock::locIdTwice(tables[i], s)) {
            showError(duplicate);
            ok = false;
            continue;
        }
        const int n = MDARecCount(s->array, 0);
        for (int p = 0; p < n; ++p) {
            // A lookup that fails refuses the save just as a duplicate does; only the message
            // differs.
            const RecordBlock::Unique u = RecordBlock::checkLocId(this, m_codec, tables[i], s, p, m_newRecord);
            if (u == RecordBlock::Unique::Ok)
                continue;
            showError(u == RecordBlock::Unique::LookupFailed
                          ? QStringLiteral("Не удалось проверить уникальность значения поля locId")
                          : duplicate);
            ok = false;
            break;
        }
    }
    return ok;
}

bool ZunTableEditor::CheckIndexFields(const QString& table, CMDArray* records, int index)
{
    return RecordBlock::checkLocId(this, m_codec, table, records, index, m_newRecord) == RecordBlock::Unique::Ok;
}

int ZunTableEditor::sendBlock(const QStringList& tables, const QList<CMDArray*>& send)
{
    CZunCliSes* ses = session();
    if (!ses)
        return -1;
    // If the block cannot be opened nothing is sent, and it is not closed either.
    const int begun = ses->BlockBeg();
    if (begun != 0)
        return begun;
    // Keeps the first error while the remaining tables are still sent and the block is still
    // closed. Codes 0, 7 and 3 from three tables return 7; the code of BlockEnd counts only when
    // all tables gave 0.
    int first = 0;
    for (int i = 0; i < tables.size() && i < send.size(); ++i) {
        if (!send[i]->array || MDARecTotal(send[i]->array) == 0)
            continue;
        const int rc = RecordBlock::sendRecords(ses, m_codec, tables[i], send[i]->array,
                                                m_newRecord ? MDR_FLAG_INSERT : MDR_FLAG_UPDATE);
        if (rc != 0 && first == 0)
            first = rc;
    }
    const int ended = ses->BlockEnd(true, nullptr);
    return first != 0 ? first : ended;
}

// ---- cancel ----

void ZunTableEditor::removeNewRecord()
{
    m_newRecord = false;
    for (CMDArray* s : m_chainArrays)
        MDAClearRec(s->array);
    // The key is copied because the next call empties m_newKey, and the record is still to be
    // found by it.
    const QString key = m_newKey;
    clearEditState();
    m_selectedKeys.clear();
    if (m_passport)
        m_passport->ClearPassport();
    idleStates();
    // The new record's own key, whichever row is current by now.
    if (MDRData* rec = seekKey(m_records, key)) {
        // The order matters: the grid is told first, then the record leaves the list, and only
        // then is it deleted, so that m_recordList does not keep a pointer to a deleted record.
        // EndUpdate hands the shortened list back to the grid.
        if (m_grid)
            m_grid->BeginUpdate(rec);
        MDLRemove(&m_recordList, rec);
        if (MDRArray(rec) == m_records.array)
            MDARecDel(rec);
        else
            m_records.result = -5;
        if (m_grid)
            m_grid->EndUpdate(&m_recordList);
    }
}

void ZunTableEditor::on_actCancel_triggered()
{
    ui->actSave->setEnabled(false);
    ui->actCancel->setEnabled(false);
    if (m_newRecord) {
        removeNewRecord();
        return;
    }
    if (!m_changed) {
        idleStates();
        return;
    }
    clearEditState();
    idleStates();
    if (m_grid)
        m_grid->UpdateView(QStringList());
    // Loads the record from the server again, which replaces the discarded values in the sheet. A
    // record that has meanwhile gone from m_records is not asked for.
    if (seekKey(m_records, m_currentKey))
        setZunPassport(m_currentKey, true, m_selectedKeys.size() > 1);
}

// ---- selection ----

void ZunTableEditor::updateSelections(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!m_grid)
        return;
    // Sets, so that selecting every row of a large table stays linear.
    QSet<QString> have(m_selectedKeys.begin(), m_selectedKeys.end());
    // A selected row contributes an index for each of its columns; only column 0 is counted, so
    // that a row gives its key once.
    for (const QModelIndex& i : selected.indexes())
        if (i.column() == 0) {
            const QString key = m_grid->GetKeyLinkByModelIndex(i);
            if (!have.contains(key)) {
                have.insert(key);
                m_selectedKeys.append(key);
            }
        }
    QHash<QString, int> gone; // key -> occurrences to remove
    for (const QModelIndex& i : deselected.indexes())
        if (i.column() == 0)
            ++gone[m_grid->GetKeyLinkByModelIndex(i)];
    if (gone.isEmpty())
        return;
    QStringList kept;
    kept.reserve(m_selectedKeys.size());
    // Filters into a new list to keep the order of selection: A, B, C with B deselected leaves A,
    // C. qAsConst keeps the loop from detaching the list.
    for (const QString& key : qAsConst(m_selectedKeys)) {
        auto it = gone.find(key);
        if (it != gone.end() && it.value() > 0)
            --it.value();
        else
            kept.append(key);
    }
    m_selectedKeys.swap(kept);
}

// Saves what is pending before the selection moves on; false when the save
// was refused (the edits stay, and so must the rows they belong to).
bool ZunTableEditor::leavePending(const QStringList& wanted)
{
    // Landing on the new record itself is not leaving it; this is the case when
    // on_actNewRec_triggered selects the row it has just added.
    if (m_newRecord && wanted == QStringList{m_newKey})
        return true;
    if (!(m_changed || m_newRecord))
        return true;
    if (!saveEdits())
        return false;
    if (m_newRecord) // nothing was entered: there is nothing to keep
        removeNewRecord();
    else if (m_changed) // edits without a row to save them for
        clearEditState(), idleStates();
    return true;
}

void ZunTableEditor::fillSheet()
{
    // A record not yet saved is unknown to the server, so its sheet must be built locally instead
    // of requested by key.
    if (m_newRecord && m_currentKey == m_newKey)
        setZunPassport(m_currentKey, false, false);
    else
        setZunPassport(m_currentKey, true, m_selectedKeys.size() > 1);
}

void ZunTableEditor::on_tvTab_selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // True while a refused move is being undone below: selectKeys changes the selection again, and
    // that change must not start another save.
    if (m_restoringSelection || !m_grid)
        return;
    if (m_changed || m_newRecord) {
        QStringList wanted;
        // The whole selection is read from the view, not just the difference passed in, because
        // leavePending has to compare it with the new record's key.
        for (const QModelIndex& i : ui->tvTab->selectionModel()->selectedRows(0))
            wanted.append(m_grid->GetKeyLinkByModelIndex(i));
        const QStringList before = m_selectedKeys;
        if (!leavePending(wanted)) {
            QScopedValueRollback<bool> guard(m_restoringSelection, true);
            selectKeys(before);
            return;
        }
        if (m_selectedKeys.isEmpty() && before.size() > 0) {
            // The pending record went: what is selected now is read afresh.
            updateSelections(ui->tvTab->selectionModel()->selection(), QItemSelection());
        } else {
            updateSelections(selected, deselected);
        }
    } else {
        updateSelections(selected, deselected);
    }
    const QModelIndex current = ui->tvTab->currentIndex();
    // The current row need not be selected, for instance after it was deselected with Ctrl. Then a
    // single selected row takes its place; with none or several there is no current key and the
    // sheet is not refilled.
    if (current.isValid() && ui->tvTab->selectionModel()->isRowSelected(current.row(), QModelIndex())) {
        m_currentKey = m_grid->GetKeyLinkByModelIndex(current);
    } else {
        const QModelIndex only = m_selectedKeys.size() == 1 ? m_grid->GetModelIndexByKeyLink(m_selectedKeys.first())
                                                            : QModelIndex();
        if (!only.isValid()) {
            m_currentKey.clear();
            return;
        }
        m_currentKey = m_selectedKeys.first();
    }
    fillSheet();
}

void ZunTableEditor::on_tvTab_currentChanged(const QModelIndex& current, const QModelIndex&)
{
    if (!m_grid)
        return;
    // The key is read before leavePending, which may remove the new record's row and so shift the
    // rows that the index refers to.
    const QString key = m_grid->GetKeyLinkByModelIndex(current);
    if ((m_changed || m_newRecord) && !leavePending(current.isValid() ? QStringList{key} : QStringList()))
        return;
    // The selection starts again with the current row alone, so fillSheet shows it as a single
    // record.
    m_selectedKeys.clear();
    if (!current.isValid()) {
        m_currentKey.clear();
        return;
    }
    m_currentKey = key;
    m_selectedKeys.append(key);
    fillSheet();
}

// ---- deletion ----

void ZunTableEditor::on_acDelRec_triggered()
{
    // The current record must still be present even if several others are selected.
    if (!m_grid || !seekKey(m_records, m_currentKey))
        return;
    // The answer deletes exactly what the question names.
    m_deleteKeys = m_selectedKeys.isEmpty() ? QStringList{m_currentKey} : m_selectedKeys;
    const QString text = m_deleteKeys.size() < 2
        ? QStringLiteral("Вы действительно хотите удалить элемент %1").arg(m_deleteKeys.first())
        : QStringLiteral("Вы действительно хотите удалить %1 элемент(ов)?").arg(m_deleteKeys.size());
    CPopMessageBox* box = MessageBox();
    box->setMessage(QStringLiteral("Предупреждение"), text, 2, 5,
                    "1slot_popMessageBoxDeleteAction(QAbstractButton*)");
    box->show();
}

void ZunTableEditor::slot_popMessageBoxDeleteAction(QAbstractButton* button)
{
    CPopMessageBox* box = MessageBox();
    // Any other button leaves the box open and m_deleteKeys in place, so the question can still be
    // answered.
    const CPopMessageBox::StandardButton answer = box->standardButton(button);
    if (answer != CPopMessageBox::Yes && answer != CPopMessageBox::No)
        return;
    box->close();
    QStringList keys;
    // The exchange empties m_deleteKeys whatever the answer, so a "No" also drops the question's
    // keys.
    for (const QString& key : std::exchange(m_deleteKeys, {}))
        if (seekKey(m_records, key)) // gone meanwhile: nothing to delete
            keys.append(key);
    CZunCliSes* ses = session();
    if (answer != CPopMessageBox::Yes || keys.isEmpty() || !ses)
        return;
    int code = ses->BlockBeg();
    if (code == 0) {
        // Each table of the chain is asked to delete the same keys. As in sendBlock, the first
        // error is kept while the rest is still sent and the block is closed.
        for (int j = 0; j < m_chainTables.size() && j < m_chainArrays.size(); ++j) {
            const int rc = RecordBlock::sendDeletes(ses, m_codec, m_chainTables[j], m_chainArrays[j], keys);
            if (rc != 0 && code == 0)
                code = rc;
        }
        const int ended = ses->BlockEnd(true, nullptr);
        if (code == 0)
            code = ended;
    }
    if (code != 0) {
        log(QStringLiteral("slot_popMessageBoxDeleteAction"), QStringLiteral("block refused: %1").arg(code));
        showError(QStringLiteral("Записи не удалены: %1").arg(getServerErrorText(code)));
        return;
    }
    // Only the list of selected keys is emptied here; m_records and the grid's rows are not
    // touched. After a refusal the selection stays, so the deletion can be tried again.
    m_selectedKeys.clear();
}
