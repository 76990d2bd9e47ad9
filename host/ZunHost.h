// The host's side of the module library: loads libZunTableEditor, creates the
// modules by name, shows them as tabs of one main window, hands them the
// server's notifications and stops them again before the library goes.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CZunCliApp;
class CZunCliMod;
class QTabWidget;
class QMainWindow;

class ZunHost : public QObject {
    Q_OBJECT
public:
    explicit ZunHost(CZunCliApp* app, QObject* parent = nullptr);
    ~ZunHost() override;

    // Qt's own texts (standard buttons; file, colour and print dialogs) in
    // Russian, from Qt's translations; false when they are not installed.
    static bool InstallQtTranslations();

    // false and *error set when the library or its entry point is missing.
    bool LoadLibrary(const QString& path, QString* error);
    // Creates one module per name; false (and nothing kept) on an unknown name.
    bool CreateModules(const QStringList& names, QString* error);
    // ModuleStart on each; a module that does not start is dropped and named
    // in *failed. Returns the number of modules running.
    int StartModules(QStringList* failed);
    void ShowWindow();
    // ModuleStop on each module, then the windows go, then the library.
    void Stop();

    // Steps a test runs as a user would, one event-loop turn apart: each key
    // goes to the modules' slot on_signalLoadTable (as the picker's choice
    // does), then each named action is triggered or button clicked. `done`
    // runs after the last step; false and *error when a name finds nothing.
    void RunSteps(const QStringList& loadKeys, const QStringList& clicks, std::function<void(bool, QString)> done);

    QList<CZunCliMod*> Modules() const { return m_modules; }
    // The name each module was created by, in the order of Modules().
    QStringList Names() const { return m_names; }

public slots:
    void DeliverMessages();

private:
    using EntryPoint = CZunCliMod* (*)(CZunCliApp*, const char*);

    void DeleteModules();
    // The visible action or button of that object name in any window.
    static bool Click(const QString& name);
    void UnloadLibrary();

    CZunCliApp* m_app;
    void* m_library = nullptr;
    EntryPoint m_entry = nullptr;
    QList<CZunCliMod*> m_modules;
    QStringList m_names;
    std::unique_ptr<QMainWindow> m_window;
    QTabWidget* m_tabs = nullptr;
};
