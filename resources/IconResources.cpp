#include "IconResources.h"

#include <QResource>

// Binary resource data of the two collections, generated at build time.
extern const unsigned char zteRccButtons[];
extern const unsigned char zteRccResPrint[];

bool registerIconResources()
{
    const bool buttons = QResource::registerResource(zteRccButtons);
    const bool print = QResource::registerResource(zteRccResPrint);
    return buttons && print;
}

void unregisterIconResources()
{
    QResource::unregisterResource(zteRccResPrint);
    QResource::unregisterResource(zteRccButtons);
}
