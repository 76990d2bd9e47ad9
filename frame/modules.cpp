#include "modules.h"

#include <QString>
#include <QTextCodec>

#include "ColorComboBox.h"
#include "EventsParameters.h"
#include "IconResources.h"
#include "ZunTableConstructor.h"
#include "ZunTableEditor.h"

// The library's static data lives in this one file, defined before the load
// step below: C++ constructs it first and destroys it last, so the steps
// alone decide the order in which it is filled and freed.
std::vector<ParametersForKey> gEventsParameters;
ParametersForKey gBlanksParameters(0, {});
QList<QPair<QString, QColor>> ColorComboBox::colorsList;

namespace {

// Runs when the library is loaded, before any module exists, and undoes its
// steps in reverse when the library is unloaded. None of them touches the
// host, the server or a window.
struct LibraryLoad {
    LibraryLoad()
    {
        gEventsParameters = buildEventsParameters();
        gBlanksParameters = buildBlanksParameters();
        ColorComboBox::colorsList = ColorComboBox::namedColors();
        registerIconResources();
    }
    ~LibraryLoad()
    {
        unregisterIconResources();
        ColorComboBox::colorsList = {};
        gBlanksParameters.params = {};
        std::vector<ParametersForKey>().swap(gEventsParameters);
    }
    LibraryLoad(const LibraryLoad&) = delete;
    LibraryLoad& operator=(const LibraryLoad&) = delete;
};

const LibraryLoad libraryLoad;

bool isModule(const QString& name, const char* module)
{
    return name.compare(QLatin1String(module), Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" CZunCliMod* CppCliModule(CZunCliApp* app, const char* name)
{
    if (!name || !*name)
        return nullptr;
    // Module names are ASCII: without the codec Latin-1 reads them the same.
    const QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    const QString module = codec ? codec->toUnicode(name) : QString::fromLatin1(name);
    if (isModule(module, "TableEditor"))
        return new ZunTableEditor(app);
    if (isModule(module, "TableConstructor"))
        return new ZunTableConstructor(app);
    return nullptr;
}
