// Editor of a link field in the property sheet: the user types part of the
// linked record's text and picks the record from what the server finds.
// Only a page of matches is fetched per pause in typing, so a link table of
// any size stays quick.
#pragma once

#include <QLineEdit>
#include <QString>

class CZunCliSes;
class QCompleter;
class QStandardItemModel;
class QTimer;

class ZunPasspLinkEditor : public QLineEdit {
    Q_OBJECT

public:
    ZunPasspLinkEditor(CZunCliSes* session, const QString& linkTable, QWidget* parent);

    // The chosen key ("" when the text was cleared) and its text.
    void setLink(const QString& key, const QString& text);
    QString key() const { return m_key; }
    QString linkText() const { return m_text; }
    // Asks the server for the records whose text holds the editor's text now.
    void fetch();
    QCompleter* chooser() const { return m_completer; }

signals:
    void chosen();

private:
    void choose(const QModelIndex& index);

    CZunCliSes* m_session;
    QString m_table;
    QString m_key;
    QString m_text;
    QCompleter* m_completer;
    QStandardItemModel* m_choices;
    QTimer* m_pause;
};
