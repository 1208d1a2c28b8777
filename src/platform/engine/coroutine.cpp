/*
 * Resumes a suspended body and passes on an error it threw, clearing it first.
 */
#include "platform/engine/coroutine.h"

namespace ot {

void Coroutine::resume() {
    if (done()) return;
    handle_.resume();
    rethrowError();
}

void Coroutine::rethrowError() {
    if (!handle_) return;
    if (auto e = std::exchange(handle_.promise().error, nullptr)) std::rethrow_exception(e);
}

}  // namespace ot
