#ifndef APPRESOURCES_H
#define APPRESOURCES_H

#include <QtGlobal>

// The resources are compiled into a static library, whose registration the linker would drop
// unless something calls it: main() and the classes that load a ":/" path call this first.
// Registering twice is harmless.
inline void initAppResources()
{
    Q_INIT_RESOURCE(tav8_resource);
    Q_INIT_RESOURCE(tav8_tpreper);
}

#endif // APPRESOURCES_H
