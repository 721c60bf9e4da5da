// Control statements (if, while, for_each, break, continue, return, throwerror, throwmessage,
// assert, executablepath, messagebox, nullref; callfunction and treatasfunction through the
// code manager), and the walk over host iterators that for_each and createarray share.
#pragma once
#include "qx/intrfaceHost.h"
#include "qxScript/qxScript.h"

namespace qx::script {

// Walks the host collection behind object: calls visit with each item (a value holding an
// interfaceptr<unknown>) until visit answers true. An object without the iterator interface
// yields nothing.
template <class Visit>
void walkForwardIterator(const qx::intrface::interfaceptr<qx::intrface::unknown>& object, Visit&& visit) {
    qx::intrface::interfaceptr<qx::intrface::forwardIterator> it(object);
    if (!it.isValid()) return;
    qx::intrface::unknown* item = nullptr;
    auto drop = [&item] {
        if (item) item->release();
        item = nullptr;
    };
    try {
        it->first(&item);
        while (!it->atEnd()) {
            // The value takes its own reference; ours is dropped before the next step.
            const bool stop = visit(qx::genericValue(qx::intrface::interfaceptr<qx::intrface::unknown>(item)));
            drop();
            if (stop) return;
            it->next(&item);
        }
    } catch (...) {
        drop();
        throw;
    }
    drop();
}

} // namespace qx::script
