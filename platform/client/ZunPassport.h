// Property sheet of one record: one group row per table of the record's
// chain, one row per field, each with the value editor of its type. It shows
// a stored record from a record model or a new record from the chain's
// structure arrays, keeps the user's edits and hands them over for saving.
//
// The two signals report the user's edits only: values set from outside
// (SetChangedValue, a new object) never emit them, so a module that mirrors
// the sheet into a grid and back never loops.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <vector>

#include "CLiteModel.h"
#include "ZunPasspRow.h"
#include "mdx.h"

class CMDArray;
class CZunCliSes;
class QAbstractItemDelegate;
class ZunPasspDelegate;
class ZunPasspModel;

// Asked while several records are selected: the value a field (a table's
// Latin name, a point and the field name) has over all of them.
class multiPasp {
public:
    virtual ~multiPasp() = default;
    virtual bool func(const QString& key, QString& value) = 0;
};

class ZunPassport : public QObject {
    Q_OBJECT

public:
    explicit ZunPassport(bool editable, QObject* parent = nullptr);
    ~ZunPassport() override;

    bool isEditable() const { return m_editable; }

    // A new record of the table: tables and arrays name the chain (in any
    // order), each array holding the new record; captions, links and
    // enumerations come from the server.
    void SetObjectNew(const QString& key, const QString& tableName, CZunCliSes* session, const QStringList& tables,
                      const QList<CMDArray*>& arrays, const QString& options, bool readOnly, bool expand);
    // The stored record of the key from the model; with a callback the value
    // of each field is what the callback gives for the selection.
    void SetObject(const QString& key, CLiteModel* model, CZunCliSes* session, void* reserved, multiPasp* multi,
                   bool readOnly, bool expand);
    // Shows the sheet in the view.
    void BindModelProperty(QTreeView* view, void* reserved);
    // Lets go of the view (when it shows this sheet).
    void UnBindModel(QTreeView* view);
    void SetAddParam(bool groups, bool editable, bool captions);
    // Empties the sheet: no rows, no record, no edits.
    void ClearPassport();
    // Adds a row by hand (a group, kind 0, or a property, kind 1); the
    // returned row record stays the sheet's.
    TPasspRow* CreateRowParam(const QString& caption, int kind, int editor, const QString& table, const QString& field,
                              const QString& value, CZunCliSes* session, const QString& extra, bool visible,
                              bool enabled, const QColor& background, const QColor& foreground, const QFont& font);
    // Shows what was changed in a row record.
    void UpdateNodeByRowParam(TPasspRow* row);

    // Stores a value edited elsewhere (the grid); no signal.
    void SetChangedValue(QString nameTable, QString nameField, QString value);
    // Per chain table of the shown record, root first, its Latin name and an
    // array of its own fields ("KeyLink" first, key 0 "KeyLink") with one
    // record: the record's values with the edits, the edited fields and
    // "KeyLink" marked set. Empty while the sheet shows no record. The arrays
    // stay the sheet's until the next call, ClearChanges or another object.
    void GetNewValues(QStringList& tables, QList<MDArray*>& arrays);
    void ClearChanges();

    // ---- what the sheet shows ----
    QString key() const { return m_key; }
    QTreeView* view() const { return m_view; }
    QList<TPasspRow*> rows() const;
    // The row of a table and field (ignoring case); null when none.
    TPasspRow* row(const QString& table, const QString& field) const;
    // The value text of that row; null when there is no such row.
    QString changedValue(const QString& nameTable, const QString& nameField) const;

signals:
    void ZunPasspChanged();
    void ZunPasspChanged1(QString keyLink, QString nameTable, QString nameField, QString value);

private:
    struct Base {
        QString table;
        MDArray* array = nullptr; // own copy: the table's fields and the record
    };
    void reset();
    void freeBase();
    void freeOut();
    void addTableRows(const Base& base, const QVector<CLiteModel::Field>& fields, multiPasp* multi);
    void onUserEdit(TPasspRow* row);
    MDArray* newValuesOf(const Base& base) const;

    const bool m_editable;
    ZunPasspModel* m_model;
    ZunPasspDelegate* m_delegate;
    QPointer<QTreeView> m_view;
    QPointer<QAbstractItemDelegate> m_viewDelegate;
    QString m_key;
    std::vector<Base> m_base;
    std::vector<MDArray*> m_out;
    bool m_groups = true, m_addEditable = true, m_captions = true;
};
