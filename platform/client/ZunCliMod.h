// The host's module base: a main window with the application, the base path,
// the module's single message box and the virtual module interface.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

class CZunCliApp;
class CPopMessageBox;
class CZunToolObject;
class QAbstractButton;
struct MDXCliParam;

class CZunCliMod : public QMainWindow {
    Q_OBJECT
public:
    explicit CZunCliMod(CZunCliApp* app, QWidget* parent = nullptr);
    ~CZunCliMod() override;

    CZunCliApp* App() const { return m_app; }
    // Base path of the client's files, ending in "/".
    QString BasePath() const;
    // The module's message box, created with this window as parent on first use.
    CPopMessageBox* MessageBox();
    bool HasMessageBox() const { return !m_msgBox.isNull(); }

    void SetModTitle(const QString& title, const QString& subTitle);
    QString ModTitle() const { return m_title; }
    QString ModSubTitle() const { return m_subTitle; }

    // Hands each notification of the current delivery to MessageData, then returns.
    void MessageGet();
    // A tool that fetches folder/name from the server into BasePath() + "files/" + path
    // (name = the last part of path); null for a path that would leave "files/".
    CZunToolObject* doLoadFile(const QString& path, const QString& folder, const QString& options);

    // The module interface, in its order.
    virtual void LogFile(int level, QString source, QString text);
    virtual bool ModuleStart();
    virtual bool ModuleStop();
    virtual void MessageOn();
    virtual bool MessageData(MDXCliParam* param);
    virtual void SetError(int code, QString text);
    virtual void SetParamMod(QString param);
    virtual QString GetParamMod();
    virtual void SetParamCommand(QString command);
    virtual void SetParamProfile(QString profile);
    virtual QString GetParamProfile();
    virtual void SetParamState(QString state);
    virtual QString GetParamState();
    virtual void ParentResizeOn();
    virtual QStringList GetAlarmsList();
    virtual void AppIdleEvent();
    virtual void ModSesReconnect();
    virtual bool ModDataEditPost();
    virtual bool ModDataEditCancel();

public slots:
    virtual void slot_modNotify(int code);
    virtual void slot_toolFinished(CZunToolObject* tool);
    virtual void slot_popMessageBoxClicked(QAbstractButton* button);
    virtual void slot_endRestructure();

protected:
    CZunCliApp* m_app;

private:
    // Deleted with the window as its Qt child; the guard keeps a box that
    // someone deleted early from being used again.
    QPointer<CPopMessageBox> m_msgBox;
    QString m_title;
    QString m_subTitle;
    QString m_paramMod, m_paramProfile, m_paramState;
};
