// The host's side of the module library: loads libZunTableEditor, creates the
// modules by name, shows them as tabs of one main window, hands them the
// server's notifications and stops them again before the library goes.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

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

    QList<CZunCliMod*> Modules() const { return m_modules; }
    // The name each module was created by, in the order of Modules().
    QStringList Names() const { return m_names; }

public slots:
    void DeliverMessages();

private:
    using EntryPoint = CZunCliMod* (*)(CZunCliApp*, const char*);

    void DeleteModules();
    void UnloadLibrary();

    CZunCliApp* m_app;
    void* m_library = nullptr;
    EntryPoint m_entry = nullptr;
    QList<CZunCliMod*> m_modules;
    QStringList m_names;
    std::unique_ptr<QMainWindow> m_window;
    QTabWidget* m_tabs = nullptr;
};
