#pragma once
// Internal: the early part of a design record from a solved scene. Shared by the early-only
// design and the full design.

#include "qv/design/DesignRecords.h"
#include "qv/design/a1/Frame.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace qv::rvb::room::detail {

// Resets a record to its defaults with every byte, padding included, zeroed first, so that equal
// designs are equal byte for byte: an assignment or a braced initialiser leaves padding as it was
// (stack garbage in a local), and copying a part of the record may carry that garbage along.
template <typename Record>
void clearRecord(Record& r) {
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    new (&r) Record;
}

// Writes lanes, scatter settings, direct taps, lane keys, hash, fs and valid into `out`.
// Returns false with a fixed message when the lanes or the direct taps exceed the record's
// capacity: on too many lanes `out` is untouched; on too many direct taps it is partly written
// and stays not valid.
bool earlyFrom(const design::a1::Frame& frame, double predelayMs, double fs, const std::vector<std::uint32_t>& keep,
               EarlyDesignRT& out, std::string* err);

} // namespace qv::rvb::room::detail
