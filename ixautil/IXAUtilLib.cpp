/*
 * Brings up and gives back one process-wide set of references: the host, its string class factory
 * and its trace sink. Both initialise functions end in IXAUtilLibInitialize, which counts the
 * caller under the state's mutex and runs BringUp only when the count was zero. A failed BringUp
 * has its references and its count undone before the mutex is let go.
 */
#include "ixautil/IXAUtilLib.h"

#include "nux/INUXComponentDefinition.h"
#include "nux/INUXString.h"
#include "nux/INUXValue.h"

#include "base/ErrorBoundary.h"
#include "componentbase/NUXCall.h"
#include "ixautil/IXAUtilLibState.h"
#include "ixautil/NUXValueGetter.h"

namespace {

constexpr uint32_t kInitializedTraceLevel = 16;

// Goes in the reverse order of BringUp, the host last. It also runs after a bring-up that stopped
// halfway, when the later references were not yet set.
void ReleaseReferences(IXAUtilLibState& state) {
    state.traceSink.Release();
    state.stringFactory.Release();
    state.host.Release();
}

// Steps 2 to 6 of the initialisation; a failing step raises its result code.
int32_t BringUp(IXAUtilLibState& state, INUXComponentFactory* host) {
    state.host.Reset(host);

    // The factory is not asked for under CLSID_NUXString itself: the definition's attribute names
    // the implementing class, and that id goes to GetClassFactory.
    NUXPtr<INUXComponentDefinition> definition;
    NUXThrowIfFailed(state.host->GetComponentDefinition(
        CLSID_NUXString, IID_INUXComponentDefinition, definition.OutVoid()));
    NUXPtr<INUXValue> implClass;
    NUXThrowIfFailed(definition->GetAttribute(NUXAttrID_ImplementationClassID, implClass.Out()));
    const _nuxUID implClassId = NUXValueGetter(implClass.Get()).GetUID();

    NUXThrowIfFailed(state.host->GetClassFactory(implClassId, IID_INUXClassFactory,
                                                 state.stringFactory.OutVoid()));
    // Up means able to make strings: a host that answers no factory fails here
    // as it would at its first use.
    if (!state.stringFactory) throw int32_t(NUX_E_NULLOBJECT);
    NUXThrowIfFailed(state.host->QueryInterface(IID_INUXTraceSink, state.traceSink.OutVoid()));
    state.traceSink->WriteTrace(kInitializedTraceLevel, "IXAUtilLib initialized");
    return NUX_S_OK;
}

}  // namespace

IXAUtilLibState& IXAUtilLibGetState() {
    static IXAUtilLibState state;
    return state;
}

int32_t IXAUtilLibInit(INUXComponentFactory* host) { return IXAUtilLibInitialize(host, 0); }

int32_t IXAUtilLibInitialize(INUXComponentFactory* host, uint32_t flags) {
    IXAUtilLibState& state = IXAUtilLibGetState();
    std::lock_guard lock(state.mutex);
    // fetch_add answers the count before the call: 0 goes on to BringUp, 1 becomes 2 and leaves
    // the references alone.
    if (state.useCount.fetch_add(1) != 0) return IXAUTIL_E_ALREADY_INITIALIZED;

    int32_t result = QEL_GUARD_RESULT([&] { return BringUp(state, host); });
    if (result != NUX_S_OK) {
        ReleaseReferences(state);
        state.useCount.fetch_sub(1);
    }
    return result;
}

void IXAUtilLibUninitialize() {
    IXAUtilLibState& state = IXAUtilLibGetState();
    std::lock_guard lock(state.mutex);
    ReleaseReferences(state);
}
