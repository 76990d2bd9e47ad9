/*
 * Loads a module library, creates its windows by name, starts them and shows them as tabs.
 * LoadLibrary must come first, since it sets the entry point that CreateModules calls;
 * StartModules then drops the modules that refuse, and ShowWindow makes tabs of those left.
 * m_modules and m_names run in parallel: one index means the same module in both. Stop deletes the
 * modules before the library is released, because their code lies in it.
 */
#include "ZunHost.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLibraryInfo>
#include <QPointer>
#include <QMainWindow>
#include <QTabWidget>
#include <QTextCodec>
#include <QTimer>
#include <QTranslator>

#include <dlfcn.h>

#include "ZunCliApp.h"
#include "ZunCliMod.h"

ZunHost::ZunHost(CZunCliApp* app, QObject* parent) : QObject(parent), m_app(app) {}

ZunHost::~ZunHost()
{
    // Harmless after an earlier Stop: the lists are empty and the handles null by then.
    Stop();
}

bool ZunHost::InstallQtTranslations()
{
    // The pointer clears itself when the translator is deleted with the application object, so a
    // later application gets a new one.
    static QPointer<QTranslator> qtTexts;
    if (qtTexts)
        return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    qtTexts = translator;
    return true;
}

bool ZunHost::LoadLibrary(const QString& path, QString* error)
{
    // Kept mapped until the process ends: Qt's own caches (icons, texts,
    // resources) may still point into the library until QApplication and
    // Qt's globals are gone, which is after the host has let it go.
    m_library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_library) {
        *error = QStringLiteral("cannot load %1: %2").arg(path, QString::fromLocal8Bit(dlerror()));
        return false;
    }
    m_entry = reinterpret_cast<EntryPoint>(dlsym(m_library, "CppCliModule"));
    if (!m_entry) {
        *error = QStringLiteral("%1 has no entry point CppCliModule").arg(path);
        // Resets m_library too, so a failed load leaves neither a handle nor an entry point.
        UnloadLibrary();
        return false;
    }
    return true;
}

bool ZunHost::CreateModules(const QStringList& names, QString* error)
{
    if (!m_entry) {
        *error = QStringLiteral("the module library is not loaded");
        return false;
    }
    // The entry point reads module names as Windows-1251.
    QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    for (const QString& name : names) {
        const QByteArray bytes = codec ? codec->fromUnicode(name) : name.toLatin1();
        CZunCliMod* module = m_entry(m_app, bytes.constData());
        if (!module) {
            *error = QStringLiteral("unknown module \"%1\"").arg(name);
            // One unknown name deletes all modules held so far, so the caller never goes on with
            // part of the list.
            DeleteModules();
            return false;
        }
        m_modules.append(module);
        m_names.append(name);
    }
    return true;
}

int ZunHost::StartModules(QStringList* failed)
{
    // The index moves on only after a successful start. If B of A, B, C fails, C slides into index
    // 1 and is tried next; the result is 2.
    for (int i = 0; i < m_modules.size();) {
        CZunCliMod* module = m_modules.at(i);
        if (module->ModuleStart()) {
            ++i;
            continue;
        }
        failed->append(m_names.takeAt(i));
        m_modules.removeAt(i);
        // A module that failed to start is still stopped before it is deleted, and by now it is
        // off both lists.
        module->ModuleStop();
        delete module;
    }
    return m_modules.size();
}

void ZunHost::ShowWindow()
{
    m_window = std::make_unique<QMainWindow>();
    m_window->setWindowTitle(QStringLiteral("Клиент SCADA"));
    m_window->resize(1200, 850);
    m_tabs = new QTabWidget(m_window.get());
    m_window->setCentralWidget(m_tabs);
    for (int i = 0; i < m_modules.size(); ++i) {
        CZunCliMod* module = m_modules.at(i);
        // Plain widget flags let the module sit inside a tab instead of opening as a window of its
        // own.
        module->setWindowFlags(Qt::Widget);
        const QString title = module->windowTitle().isEmpty() ? m_names.at(i) : module->windowTitle();
        m_tabs->addTab(module, title);
        connect(module, &QWidget::windowTitleChanged, m_tabs, [this, module](const QString& text) {
            // The index is looked up at each change of title, since a tab's position is not fixed.
            const int index = m_tabs->indexOf(module);
            if (index >= 0)
                m_tabs->setTabText(index, text);
        });
    }
    m_window->show();
}

void ZunHost::DeliverMessages()
{
    m_app->DeliverMessages(m_modules);
}

void ZunHost::RunSteps(const QStringList& loadKeys, const QStringList& clicks,
                       std::function<void(bool, QString)> done)
{
    // Each call does one step: load keys first, then clicks, then the report. Loads [A] with
    // clicks [x, y] take four calls: load A, click x, click y, done(true).
    if (!loadKeys.isEmpty()) {
        const QString key = loadKeys.first();
        for (CZunCliMod* module : m_modules)
            if (module->metaObject()->indexOfSlot("on_signalLoadTable(QString)") >= 0)
                QMetaObject::invokeMethod(module, "on_signalLoadTable", Q_ARG(QString, key));
    } else if (!clicks.isEmpty() && !Click(clicks.first())) {
        // A click that finds no target ends the run; the clicks after it are not tried.
        done(false, QStringLiteral("nothing to click named \"%1\"").arg(clicks.first()));
        return;
    } else if (clicks.isEmpty()) {
        done(true, QString());
        return;
    }
    const QStringList restLoads = loadKeys.mid(1);
    // A load step leaves the clicks untouched; only a click step drops the first one.
    const QStringList restClicks = loadKeys.isEmpty() ? QStringList(clicks.mid(1)) : clicks;
    // The pause returns to the event loop, so queued work of this step can run before the next.
    // The lambda holds copies because the locals are gone by then. If the host is deleted
    // meanwhile, the timer is dropped and done is not called.
    QTimer::singleShot(100, this, [=] { RunSteps(restLoads, restClicks, done); });
}

bool ZunHost::Click(const QString& name)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        // Actions are tried before buttons and need only be enabled; a button must be visible as
        // well.
        for (QAction* action : window->findChildren<QAction*>(name))
            if (action->isEnabled()) {
                action->trigger();
                // The search ends with the first hit, as the triggered slot may have changed the
                // windows being walked.
                return true;
            }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>(name))
            if (button->isVisible() && button->isEnabled()) {
                button->click();
                return true;
            }
    }
    return false;
}

void ZunHost::Stop()
{
    // All modules are stopped while all of them still exist; deletion starts only afterwards.
    for (CZunCliMod* module : m_modules)
        module->ModuleStop();
    DeleteModules();
    // The tab widget belongs to the window and is deleted with it on the next line.
    m_tabs = nullptr;
    m_window.reset();
    UnloadLibrary();
}

void ZunHost::DeleteModules()
{
    // The lists are emptied first, so code that runs during a destructor finds no half-deleted
    // module in them. Each deleted module also leaves its tab widget, so the window does not
    // delete it again.
    const QList<CZunCliMod*> modules = m_modules;
    m_modules.clear();
    m_names.clear();
    qDeleteAll(modules);
}

void ZunHost::UnloadLibrary()
{
    if (!m_library)
        return;
    // Objects of the library's classes that wait for deleteLater must go
    // while their code is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dlclose(m_library);
    // The null handle makes a second call return at once, and without the entry point
    // CreateModules reports that no library is loaded.
    m_library = nullptr;
    m_entry = nullptr;
}
