// A real server on ":memory:", one session, the application, and a
// constructor window over them; schema fixtures are built through the session
// the way the schema editor sends them.
#pragma once

#include <QComboBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include "EditorFixture.h"
#include "NewTransModel.h"
#include "NewTreeModel.h"
#include "TransDelegate.h"
#include "ZunCliApp.h"
#include "ZunCliSes.h"
#include "ZunLogModule.h"
#include "ZunServer.h"
#include "ZunTableConstructor.h"
#include "ui_ZunTableConstructor.h"

struct ConstructorBackend {
    QTemporaryDir dir;
    ZunServer server;
    std::unique_ptr<CZunCliSes> session;
    std::unique_ptr<CZunCliApp> app;
    std::unique_ptr<ZunTableConstructor> window;
    bool opened = false;

    ConstructorBackend()
    {
        opened = server.open(QStringLiteral(":memory:"));
        session = std::make_unique<CZunCliSes>(&server);
        app = std::make_unique<CZunCliApp>(session.get(), dir.path());
        if (auto* log = qobject_cast<CZunLogModule*>(app->LogModule()))
            log->SetEchoToStderr(false);
    }
    ~ConstructorBackend()
    {
        window.reset();
        app.reset();
        session.reset();
    }

    QStringList logLines() const
    {
        auto* log = qobject_cast<CZunLogModule*>(app->LogModule());
        return log ? log->RecentLines() : QStringList();
    }

    // Folders as (key, nameLoc); an empty text on success.
    QString folders(const QList<QPair<QString, QString>>& list)
    {
        QList<fixture::Values> rows;
        for (const auto& f : list)
            rows.append({{"KeyLink", f.first}, {"nameLoc", f.second}, {"hide", false}});
        return rows.isEmpty() || fixture::insertRecords(*session, QStringLiteral("TablesType"), rows) == 0
            ? QString()
            : QStringLiteral("folders");
    }

    // A table with a key field and the given fields.
    QString table(fixture::NewTable t)
    {
        t.fields.prepend({"KeyLink", "GUID", QStringLiteral("Ключ"), {}, {}, 32});
        const QString why = fixture::createTable(*session, t);
        return why.isEmpty() ? why : t.nameLat + ": " + why;
    }

    // Creates and starts the window; the result of ModuleStart.
    bool start()
    {
        window = std::make_unique<ZunTableConstructor>(app.get());
        return window->ModuleStart();
    }

    NewTreeModel* tree() const { return window->m_treeModel; }
    NewTransModel* fields() const { return window->m_fltmodel; }

    // The tree as lines: a folder's text, its tables indented by two blanks.
    QStringList treeLines() const
    {
        QStringList out;
        for (int f = 0; tree() && f < tree()->rowCount(); ++f) {
            const QModelIndex folder = tree()->index(f, 3);
            out << folder.data().toString();
            const QModelIndex parent = tree()->index(f, 0);
            for (int t = 0; t < tree()->rowCount(parent); ++t)
                out << QStringLiteral("  ") + tree()->index(t, 3, parent).data().toString();
        }
        return out;
    }

    // The row of the folder or table with that key (column 0).
    QModelIndex row(const QString& key) const { return tree()->getIndexByKeyLink(key); }

    // Makes the row current as a click would.
    void pick(const QString& key)
    {
        window->ui->tvTree->setCurrentIndex(row(key));
    }

    // Column texts of one field-list row.
    QString fieldCell(int row, int column) const { return fields()->index(row, column).data().toString(); }

    static QStringList comboItems(const QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
};
