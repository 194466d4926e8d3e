// Lists the instrument types the model knows, as an outside program using the library would.

#include "optionstav8.h"

#include <cstdio>

int main()
{
    const QMap<uint, QString> types = optionsTAV8::getTypeList(true);
    for (auto it = types.cbegin(); it != types.cend(); ++it)
        std::printf("%u %s\n", it.key(), qPrintable(it.value()));
    return types.isEmpty() ? 1 : 0;
}
