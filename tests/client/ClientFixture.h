// A real server on an in-memory database with the demo data, a session on it,
// the application and a plain module window: what the framework's parts run on.
#pragma once

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "ZunCliApp.h"
#include "ZunCliMod.h"
#include "ZunCliSes.h"
#include "ZunLogModule.h"
#include "ZunServer.h"
#include "mdx.h"

struct ClientFixture {
    QTemporaryDir dir;
    ZunServer server;
    std::unique_ptr<CZunCliSes> session;
    std::unique_ptr<CZunCliApp> app;
    std::unique_ptr<CZunCliMod> module;

    // QVERIFY-style: call through QVERIFY(fixture.start()).
    bool start()
    {
        if (!dir.isValid() || !server.open(QStringLiteral(":memory:")) || !server.seedDemo())
            return false;
        session = std::make_unique<CZunCliSes>(&server, QStringLiteral("tester"));
        app = std::make_unique<CZunCliApp>(session.get(), dir.path());
        log()->SetEchoToStderr(false);
        module = std::make_unique<CZunCliMod>(app.get());
        return true;
    }

    ~ClientFixture()
    {
        module.reset();
        app.reset();
        session.reset();
    }

    // Adds a key on one field; its number.
    static int AddKey(MDArray* arr, const char* field)
    {
        MDKeyDesc desc{};
        qstrncpy(desc.fields, field, sizeof(desc.fields));
        desc.option = 8;
        MDAKeyAdd(arr, 1, &desc);
        return MDAKeyCount(arr) - 1;
    }

    CZunLogModule* log() const { return static_cast<CZunLogModule*>(app->LogModule()); }

    // Texts of one column of a query, as the array holds them.
    QStringList column(const char* sql, const char* field) const
    {
        QStringList values;
        MDArray* arr = session->SqlRequest(sql);
        if (!arr)
            return values;
        MDRField* f = MDAFldByName(arr, field);
        const int key = AddKey(arr, field);
        const int count = MDARecCount(arr, key);
        for (int i = 0; f && i < count; ++i) {
            MDRVar v{};
            MDRGetVal(f, MDARec(arr, key, i), &v);
            if (!v.isNull && v.type == MDR_TEXT)
                values << QString::fromLatin1(v.v.t.ptr, v.v.t.len);
        }
        MDADestroy(arr);
        return values;
    }
};
