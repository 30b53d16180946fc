/*
 * A scoped guard sets a per-thread flag while it lives and restores the earlier value afterwards,
 * so guards nest.
 */
#include "qv/design/ReferenceKernels.h"

namespace qv::rvb::room::design {
namespace {

thread_local bool useReference = false;

} // namespace

ReferenceKernels::ReferenceKernels() : before_(useReference) { useReference = true; }

ReferenceKernels::~ReferenceKernels() { useReference = before_; }

bool ReferenceKernels::active() { return useReference; }

} // namespace qv::rvb::room::design
