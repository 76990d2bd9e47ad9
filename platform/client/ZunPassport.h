// Property sheet of one record. For now it holds the values set on it and
// offers the signals through which the sheet reports the user's edits; the
// rows of a record come with the record model.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "mdx.h"

class QTreeView;

class ZunPassport : public QObject {
    Q_OBJECT

public:
    explicit ZunPassport(bool editable, QObject* parent = nullptr);
    ~ZunPassport() override;

    bool isEditable() const { return m_editable; }

    // Stores a value edited elsewhere (the grid); no signal.
    void SetChangedValue(QString nameTable, QString nameField, QString value);
    // Per chain table of the shown record its Latin name and an array with
    // the edited record; empty while the sheet shows no record. The arrays
    // stay the sheet's.
    void GetNewValues(QStringList& tables, QList<MDArray*>& arrays);
    void ClearChanges();
    // Lets go of the view the sheet is shown in. The sheet binds no view
    // before it has a record model, so for now there is nothing to release.
    void UnBindModel(QTreeView* view);

    // The value stored for a table and field (compared ignoring case); null
    // when none.
    QString changedValue(const QString& nameTable, const QString& nameField) const;

signals:
    void ZunPasspChanged();
    void ZunPasspChanged1(QString keyLink, QString nameTable, QString nameField, QString value);

private:
    struct Change {
        QString table;
        QString field;
        QString value;
    };

    const bool m_editable;
    QList<Change> m_changes;
};
