// What a child that measures a module window stands on: the in-process
// server on the database file, one session and the application over it,
// the log kept off stderr. The window is made after it and goes first.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "ZunCliApp.h"
#include "ZunCliSes.h"
#include "ZunLogModule.h"
#include "ZunServer.h"

namespace bench {

struct Client {
    ZunServer server;
    std::unique_ptr<CZunCliSes> ses;
    QTemporaryDir base;
    std::unique_ptr<CZunCliApp> app;

    // False when the server cannot open the file; the session and the
    // application are made either way.
    bool open(const QString& file)
    {
        const bool opened = server.open(file);
        ses = std::make_unique<CZunCliSes>(&server);
        app = std::make_unique<CZunCliApp>(ses.get(), base.path());
        if (auto* log = qobject_cast<CZunLogModule*>(app->LogModule()))
            log->SetEchoToStderr(false);
        return opened;
    }
    ~Client()
    {
        app.reset();
        ses.reset();
    }
};

} // namespace bench
