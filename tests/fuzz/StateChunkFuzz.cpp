#include "FuzzSupport.h"

// The host state chunk reader: any bytes load as a valid state, and what loads saves and
// loads again unchanged.
namespace
{
qv::room::RoomProcessor& processor()
{
    static auto* p = new qv::room::RoomProcessor; // kept for the process
    return *p;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    qv::fuzz::initialiseJuce();
    processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    const auto chunk = qv::fuzz::chunkFrom (data, size);
    p.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    qv::fuzz::checkValidState (p);
    qv::fuzz::checkSaveAndReload (p);
    return 0;
}
