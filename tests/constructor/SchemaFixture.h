// The constructor of one user against a real server, beside a second session
// that stands for another user, with a small schema: three folders, a table
// "Pump" with records, and one more table in each folder.
#pragma once

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>

#include "ConstructorBackend.h"
#include "PopMessageBox.h"
#include "ServerFixture.h"

struct SchemaFixture : ConstructorBackend {
    std::unique_ptr<CZunCliSes> other = std::make_unique<CZunCliSes>(&server, QStringLiteral("other"));

    // Folders F_A "Альфа", F_B "Бета", F_C "Гамма"; Pump (F_A: name, power,
    // state; records P1 and P2), Valve (F_A), Tank (F_B), Pipe (F_C).
    bool seed()
    {
        using fixture::NewField;
        const bool ok =
            folders({{"F_A", QStringLiteral("Альфа")}, {"F_B", QStringLiteral("Бета")}, {"F_C", QStringLiteral("Гамма")}})
                .isEmpty()
            && table({"$Tbl_Pump", "Pump", QStringLiteral("Насос"), {}, {}, "F_A",
                      {{"name", "CHAR", QStringLiteral("Имя"), {}, {}, 40},
                       {"power", "FLOAT", QStringLiteral("Мощность"), {}, {}, 0},
                       {"state", "INTEGER", QStringLiteral("Состояние"), {}, {}, 0}}})
                   .isEmpty()
            && table({"$Tbl_Valve", "Valve", QStringLiteral("Задвижка"), {}, {}, "F_A", {}}).isEmpty()
            && table({"$Tbl_Tank", "Tank", QStringLiteral("Бак"), {}, {}, "F_B", {}}).isEmpty()
            && table({"$Tbl_Pipe", "Pipe", QStringLiteral("Труба"), {}, {}, "F_C", {}}).isEmpty()
            && fixture::insertRecords(*session, QStringLiteral("Pump"),
                                      {{{"KeyLink", "P1"}, {"name", QStringLiteral("Первый")}, {"power", 1.5}, {"state", 1}},
                                       {{"KeyLink", "P2"}, {"name", QStringLiteral("Второй")}, {"power", 2.5}, {"state", 2}}})
                   == 0;
        fx::takeNotes(*session);
        fx::takeNotes(*other);
        return ok && start();
    }

    // What the server queued for this user's window, delivered as the host does.
    void deliver() { app->DeliverMessages({window.get()}); }

    QList<QVariantMap> query(const QString& sql) { return fx::select(*session, sql); }
    QStringList columns(const QString& table)
    {
        Arr arr;
        fx::packet(*session, "TableStructure", table.toUtf8(), arr);
        return fx::fieldNames(arr);
    }
    // Fields of a table on the server as "name:pos:type".
    QStringList storedFields(const QString& tableKey)
    {
        QStringList out;
        for (const QVariantMap& r : query("select * from Fields where TablesKey = '" + tableKey + "' order by pos"))
            out << QStringLiteral("%1:%2:%3").arg(r.value("nameLat").toString(), r.value("pos").toString(),
                                                  r.value("FieldsTypeKey").toString().mid(11));
        return out;
    }

    // The field list as "name:pos:isNew:isChanged".
    QStringList fieldRows() const
    {
        QStringList out;
        for (int r = 0; r < fields()->rowCount(); ++r)
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(fieldCell(r, FcName), fieldCell(r, FcPos), fieldCell(r, FcIsNew), fieldCell(r, FcIsChanged));
        return out;
    }
    bool rowMarked(int row, const QString& icon) const
    {
        const QIcon shown = fields()->index(row, FcAction).data(Qt::DecorationRole).value<QIcon>();
        return !shown.isNull() && shown.pixmap(16).toImage() == QIcon(icon).pixmap(16).toImage();
    }

    void pickField(int row) { window->flt->setCurrentIndex(fields()->index(row, 0)); }
    // Types into a cell's editor, as the user does.
    void typeIntoCell(int row, int column, const QString& text)
    {
        const QModelIndex index = fields()->index(row, column);
        window->flt->setCurrentIndex(index);
        window->flt->edit(index);
        auto* editor = window->flt->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->selectAll();
        type(editor, text);
        window->flt->setCurrentIndex(index.sibling(index.row(), 0));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor goes
    }

    // Types text as key presses that carry it (Cyrillic included).
    static void type(QWidget* widget, const QString& text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &press);
            QApplication::sendEvent(widget, &release);
        }
    }

    CPopMessageBox* box() { return window->MessageBox(); }
    bool asking(const QString& text) { return window->HasMessageBox() && box()->isVisible() && box()->text() == text; }
    void answer(CPopMessageBox::StandardButton which) { box()->button(which)->click(); }

    QString shownName() const { return window->ui->leNameLat->text(); }
    QStringList tabs() const
    {
        QStringList out;
        for (int i = 0; i < window->ui->tbWid->count(); ++i)
            out << window->ui->tbWid->tabText(i);
        return out;
    }
};
