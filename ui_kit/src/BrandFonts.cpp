#include "qv/ui_kit/BrandFonts.h"

#include <cstring>

namespace qv::fonts
{
namespace
{
bool isListed (const char* name)
{
    for (int i = 0; i < namedResourceListSize; ++i)
        if (std::strcmp (namedResourceList[i], name) == 0)
            return true;
    return false;
}
} // namespace

const char* getNamedResource (const char* name, int& size)
{
    // The generated lookup matches by hash alone, so a different name with the same hash
    // would get a font; only the listed names pass.
    const char* data = embedded::getNamedResource (name, size);
    if (data != nullptr && isListed (name))
        return data;
    size = 0;
    return nullptr;
}

const char* getNamedResourceOriginalFilename (const char* name)
{
    // The generated function hands its argument to strcmp, which a null name would crash.
    return name == nullptr ? nullptr : embedded::getNamedResourceOriginalFilename (name);
}
} // namespace qv::fonts
