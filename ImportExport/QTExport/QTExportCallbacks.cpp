/*
 * Connects the QuickTime wrapper to the engine: it creates the shared export manager on demand,
 * registers the two callback classes with the plugin host and implements them.
 * RegisterQTCallbackClasses gives the registry a create function for each class, which builds the
 * object through CreateCallback. Once SetExportState has supplied the export state, GetData runs
 * Pull, which steps the track's player until the state holds data and hands that buffer out.
 * Progress passes a message to the progress context and reports an abort back to the wrapper.
 */
#include "ImportExport/QTExport/QTExportCallbacks.h"

#include <mutex>
#include <string>

#include <unicode/ustring.h>

#include "core/Assert.h"
#include "core/Console.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/APlayContext.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/IExportProgress.h"
#include "ftf/FTF.h"
#include "nux/INUXClassFactory.h"
#include "nux/INUXComponentDefinition.h"
#include "nux/INUXComponentRegistry.h"
#include "nux/NUXPluginHost.h"
#include "nux/NUXResult.h"
#include "qtwrapper/QTExportState.h"

#include "ImportExport/QTExport/QTExpConsumer.h"
#include "base/ErrorBoundary.h"
#include "componentbase/CNUXClassFactory.h"

namespace {

// The process-wide wrapper component and its manager, under one lock.
std::mutex g_managerMutex;
// Can be set while g_manager is still empty: that is the case after the wrapper was created but
// gave no manager.
NUXPtr<QTWrapper::IQTWrapper> g_wrapper;
NUXPtr<QTWrapper::IQTExportManager> g_manager;

// Pull gets its times in thousandths of a frame, so frame 5 is time 5000.
constexpr int32_t kFramesToUnits = 1000;

}  // namespace

// Creates the wrapper and its manager on the first call and hands out the same manager afterwards.
// When the toggle is on, or when either creation fails, the caller's pointer is left as it was, so
// callers must check it; only a missing component factory raises. While g_manager is empty, the
// next call tries again.
void GetQTExportManager(NUXPtr<QTWrapper::IQTExportManager>& manager) {
    if (FTF_GetDynamicToggle("/Tessary/QuickTimeMedia/DisableQTUsing")) return;
    std::lock_guard lock(g_managerMutex);
    if (!g_manager) {
        NUXPtr<INUXComponentFactory> factory;
        if (NUXGetComponentFactory(IID_INUXComponentFactory, factory.OutVoid()) != 0) {
            +XError("GetQTExportManager::Could not get the component factory.");
        }
        // Drops a wrapper left over from an earlier call that got no manager from it, before its
        // pointer is filled again.
        g_wrapper.Release();
        if (factory->CreateComponent(QTWrapper::CLSID_QTWrapper, nullptr, QTWrapper::IID_IQTWrapper,
                                     g_wrapper.OutVoid()) != 0) {
            dprintf1("GetQTExportManager::Could not create QTWrapper.\n");
            return;
        }
        if (g_wrapper->GetExportManager(g_manager.Out()) != 0) {
            dprintf1("GetQTExportManager::Could not get IQTExportManager.\n");
            return;
        }
    }
    if (&manager != &g_manager) manager = g_manager;
}

void ReleaseQTExportManager() {
    std::lock_guard lock(g_managerMutex);
    // The manager goes first because it was obtained from the wrapper.
    g_manager.Release();
    g_wrapper.Release();
}

namespace {

// What RegisterClass needs for one class. The ids are references, so the constants behind them
// must outlive the entry; the three failure texts tell which step failed for which class.
struct CallbackClass {
    const _nuxUID& classId;
    const _nuxUID& implId;
    const char16_t* displayName;
    NUXCreateFunction create;
    const char* initFailure;
    const char* factoryFailure;
    const char* registerFailure;
};

// Any nonzero result raises, a positive one too, whereas CreateCallback takes only a negative
// Initialize result as failure.
void Check(int32_t result, const char* text) {
    if (result != 0) +XError(text);
}

// Registers the definition first, then the class factory under the same implementation and class
// ids. The first step that fails raises its own text and the later ones are not run.
void RegisterClass(INUXComponentFactory& factory, INUXComponentRegistry& registry,
                   const CallbackClass& c) {
    NUXPtr<INUXComponentDefinition> definition;
    Check(factory.CreateComponent(CLSID_NUXComponentDefinition, nullptr,
                                  IID_INUXComponentDefinition, definition.OutVoid()),
          "QTCompExportTrackGroup::Could not get the Component Definition.");
    Check(definition->InitializeComponent(c.classId, NUXComponentKindID, 1, 0, c.implId,
                                          c.displayName),
          c.initFailure);
    Check(registry.RegisterComponentDefinition(definition.Get()),
          "QTCompExportTrackGroup::Unable to Register Component Definition.");
    NUXPtr<INUXClassFactory> classFactory;
    Check(CreateNUXClassFactory(c.create, IID_INUXClassFactory, classFactory.OutVoid()),
          c.factoryFailure);
    Check(registry.RegisterClassFactory(c.implId, c.classId, classFactory.Get()),
          c.registerFailure);
}

}  // namespace

void RegisterQTCallbackClasses(INUXComponentFactory* factory) {
    NUXPtr<INUXComponentRegistry> registry;
    Check(NUXGetHostInterface(IID_INUXComponentRegistry, registry.OutVoid()),
          "QTCompExportTrackGroup::Could not get the plugin host.");
    // Thrown as the plain result code, while the other failures here raise an XError with a text.
    if (factory == nullptr) throw NUX_E_NULLOBJECT;
    const CallbackClass classes[] = {
        {CLSID_CQTProgressCallback, IMPL_CQTProgressCallback, u"QT Progress Callback",
         CreateQTProgressCallback,
         "QTCompExportTrackGroup::Could not InitializeComponent(CLSID_IQTProgressCallback).",
         "QTCompExportTrackGroup::Unable to Create NUX QTProgressCallback Class Factory",
         "QTCompExportTrackGroup::Unable to Register NUX QTProgressCallback Class Factory"},
        {CLSID_CQTExportDataCallback, IMPL_CQTExportDataCallback, u"QT Export Data Callback",
         CreateQTExportDataCallback,
         "QTCompExportTrackGroup::Could not InitializeComponent(CLSID_IQTExportDataCallback).",
         "QTCompExportTrackGroup::Unable to Create NUX QTExportDataCallback Class Factory",
         "QTCompExportTrackGroup::Unable to Register NUX QTExportDataCallback Class Factory"},
    };
    for (const CallbackClass& c : classes) RegisterClass(*factory, *registry, c);
}

namespace {

// The creation function of both classes.
template <class Callback>
int32_t CreateCallback(INUXComponentFactory* host, INUXUnknown* outer, const _nuxUID& iid,
                       void** out) {
    if (out == nullptr) return NUX_E_POINTER;
    *out = nullptr;
    // The nothrow form turns a failed allocation into a result code instead of an exception.
    auto* object = new (std::nothrow) Callback(outer);
    if (object == nullptr) return NUX_E_OUTOFMEMORY;
    // This temporary reference holds the object through Initialize and the interface query. A
    // successful query adds the caller's own reference, so the release afterwards leaves the
    // object with the caller; after a failure it gives up the only reference taken here.
    object->InternalAddRef();
    const int32_t init = object->Initialize(host);
    if (init < 0) {
        object->InternalRelease();
        return init;
    }
    const int32_t result = object->InternalQueryInterface(iid, out);
    object->InternalRelease();
    return result;
}

}  // namespace

int32_t CreateQTExportDataCallback(INUXComponentFactory* host, INUXUnknown* outer,
                                   const _nuxUID& iid, void** out) {
    return CreateCallback<CQTExportDataCallback>(host, outer, iid, out);
}

int32_t CreateQTProgressCallback(INUXComponentFactory* host, INUXUnknown* outer,
                                 const _nuxUID& iid, void** out) {
    return CreateCallback<CQTProgressCallback>(host, outer, iid, out);
}

// Answers for the data callback interface itself, with a reference added for the caller, and
// leaves other ids to the base class.
int32_t CQTExportDataCallback::InternalQueryInterface(const _nuxUID& iid, void** out) {
    if (out == nullptr) return NUX_E_POINTER;
    if (iid == QTWrapper::IID_IQTExportDataCallback) {
        *out = static_cast<QTWrapper::IQTExportDataCallback*>(this);
        InternalAddRef();
        return NUX_S_OK;
    }
    return CNUXUnknown::InternalQueryInterface(iid, out);
}

int32_t CQTProgressCallback::InternalQueryInterface(const _nuxUID& iid, void** out) {
    if (out == nullptr) return NUX_E_POINTER;
    if (iid == QTWrapper::IID_IQTProgressCallback) {
        *out = static_cast<QTWrapper::IQTProgressCallback*>(this);
        InternalAddRef();
        return NUX_S_OK;
    }
    return CNUXUnknown::InternalQueryInterface(iid, out);
}

// Must be called before the wrapper asks for anything: without a state, GetExportInfo returns
// NUX_E_NULLOBJECT and GetData answers kQTDataAnswerError.
int32_t CQTExportDataCallback::SetExportState(QTExportState* state) {
    mp_exportState = state;
    return NUX_S_OK;
}

// Each output may be null and is then skipped. The audio rate is 0 when the export has no audio
// writer.
int32_t CQTExportDataCallback::GetExportInfo(void*, int32_t* frameCount, int32_t* audioRate,
                                             int32_t* timeScale) {
    return QEL_GUARD_RESULT([&]() -> int32_t {
        if (mp_exportState == nullptr) return NUX_E_NULLOBJECT;
        if (frameCount != nullptr) *frameCount = mp_exportState->duration;
        if (audioRate != nullptr) {
            AudioExportMixWriter* writer = mp_exportState->audioWriter;
            *audioRate = writer != nullptr ? writer->GetSampleRate() : 0;
        }
        if (timeScale != nullptr) *timeScale = mp_exportState->timeScale;
        return NUX_S_OK;
    });
}

namespace {

// Serves the checks on player and time as well as the track index; for a missing player the value
// is the track index. GetData turns it into kQTDataAnswerError.
[[noreturn]] void RaiseNoTrack(const char* name, int32_t value) {
    +XError("CORE_INVALID_VALUE")
         .AddParam("str className", "CQTExportDataCallback")
         .AddParam("str methodName", "GetData")
         .AddParam("str valName", name)
         .AddParam("int32 val", value);
}

}  // namespace

// Once the pointers are checked, the result is NUX_S_OK even when Pull raises; the outcome is in
// the answer alone. A user abort becomes kQTDataAnswerCancel, any other exception
// kQTDataAnswerError.
int32_t CQTExportDataCallback::GetData(int16_t* answer, int32_t trackId, int32_t time,
                                       int32_t* actualTime, int32_t* size, int32_t* count,
                                       void** data) {
    if (answer == nullptr || actualTime == nullptr || size == nullptr || count == nullptr ||
        data == nullptr) {
        return NUX_E_POINTER;
    }
    int16_t pulled = kQTDataAnswerOk;
    const XError kept = QEL_GUARD([&] { pulled = Pull(trackId, time, actualTime, size, count, data); });
    if (kept.IsEmpty()) {
        *answer = pulled;
        return NUX_S_OK;
    }
    dprintf1("Internal Exception hit: %s.\n", kept.ExpandText().c_str());
    *answer = kept.FindCode("BASE_USER_ABORT") ? kQTDataAnswerCancel : kQTDataAnswerError;
    return NUX_S_OK;
}

// Finds the track's player, decides whether the buffered data still serves the requested time and,
// if not, plays on until there is new data. The buffer handed out belongs to the export state, and
// a later call for the track may clear it.
int16_t CQTExportDataCallback::Pull(int32_t trackId, int32_t time, int32_t* actualTime,
                                    int32_t* size, int32_t* count, void** data) {
    FTL_ASSERT(mp_exportState != NULL);
    if (mp_exportState == nullptr) {
        +XError(stx_func("Incorrect internal state: export state is not initialised"));
    }
    QTExportState& state = *mp_exportState;
    QTVideoExpConsumerStrategy* strategy =
        state.videoConsumer != nullptr
            ? dynamic_cast<QTVideoExpConsumerStrategy*>(state.videoConsumer->GetStrategy())
            : nullptr;
    const int32_t trackIndex = state.GetTrackIndex(trackId);
    FTL_ASSERT(trackIndex >= 0);
    // Must come before the per-track arrays are indexed.
    if (trackIndex < 0 || trackIndex >= kQTMaxTracks) RaiseNoTrack("trackIndex", trackIndex);
    FTL_ASSERT(mp_exportState->players[trackIndex] != NULL);
    APlayContext* player = state.players[trackIndex];
    if (player == nullptr) RaiseNoTrack("player", trackIndex);
    if (time < 0) RaiseNoTrack("time", time);

    const uint32_t mediaType = state.mediaTypes[trackIndex];
    const bool video = mediaType == QTWrapper::kQTVideoMediaType && strategy != nullptr;
    bool need = mediaType == QTWrapper::kQTSoundMediaType || state.GetDataSize(trackId) == 0;
    if (video) {
        // Widened to 64 bits because the product passes the int32 range from frame 2147484 on.
        const int64_t next = int64_t(strategy->GetFrameCount()) * kFramesToUnits;
        const int64_t last = int64_t(strategy->GetLastFrameIndex()) * kFramesToUnits;
        // With a frame count of 5, a request for 4000 gets the buffered frame again, 5000 simply
        // plays on, and 9000 needs a recue.
        need = need || last != time;
        if (need && next != time) {
            // Not the next frame: play again from the one asked for.
            const int32_t start = player->GetStartPosition();
            player->Stop();
            const int32_t frame = time / kFramesToUnits;
            const int32_t remaining = state.duration - frame;
            // A request at or past the duration marks the end instead of recuing, so the loop
            // below clears the buffer, takes no step and answers kQTDataAnswerEnd.
            if (remaining <= 0) {
                state.endOfData[trackIndex] = true;
            } else {
                player->Recue(start + frame, remaining);
                state.endOfData[trackIndex] = false;
            }
        }
    } else if (mediaType == QTWrapper::kQTSoundMediaType) {
        // Sound has no frame counter to compare with, so the time of the last request is kept:
        // asking for the same time again returns the same buffer, any other time plays on.
        need = state.lastFrame[trackIndex] != time || state.GetDataSize(trackId) == 0;
        state.lastFrame[trackIndex] = time;
    }

    while (need) {
        state.ClearData(trackId);
        // One step need not deliver data for this track, so stepping goes on until some arrives or
        // play ends.
        while (!state.endOfData[trackIndex] && state.GetDataSize(trackId) == 0) {
            if (player->Step() == APlayContext::kPlayEnded) state.endOfData[trackIndex] = true;
            // Progress is reported from here only for an export without a video consumer. The
            // abort raised below reaches the wrapper as kQTDataAnswerCancel.
            if (state.audioWriter != nullptr && state.videoConsumer == nullptr &&
                state.progress != nullptr) {
                int64_t total = 0;
                int64_t current = 0;
                state.audioWriter->GetProgress(&total, &current);
                state.progress->SetProgress(current, total);
                if (state.progress->IsAborted()) +XError("BASE_USER_ABORT");
            }
        }
        // The size decides, not the end flag: data delivered by the step that ended play is still
        // handed out, and the end is answered on a later call.
        if (state.GetDataSize(trackId) == 0) return kQTDataAnswerEnd;
        // A buffered frame older than the one asked for is passed over.
        need = video && int64_t(strategy->GetLastFrameIndex()) * kFramesToUnits + kFramesToUnits <=
                            time;
    }

    *actualTime = time;
    *data = state.GetBuffer(trackId);
    *size = state.GetDataSize(trackId);
    *count = 1;
    if (mediaType != QTWrapper::kQTSoundMediaType && mediaType != QTWrapper::kQTVideoMediaType) {
        +XError(stx_func("Unknown media type during QuickTime export!"));
    }
    return kQTDataAnswerOk;
}

int32_t CQTProgressCallback::SetContext(IExportProgress* context) {
    mp_context = context;
    return NUX_S_OK;
}

// The answer stays 0 unless the context reports an abort. Without a context, or for a message
// other than 0 or 1, nothing is shown and no abort is looked for.
int32_t CQTProgressCallback::Progress(int16_t* answer, int16_t message, int16_t operation,
                                      int32_t) {
    if (answer == nullptr) return NUX_E_POINTER;
    return QEL_GUARD_RESULT([&]() -> int32_t {
        *answer = 0;
        if (mp_context == nullptr || (message != 0 && message != 1)) return NUX_S_OK;
        const char* text = stx_func(operation == 1 ? "Optimizing movie for playback..."
                                                   : "Working on the movie please be patient...");
        char16_t wide[256] = {};
        UErrorCode status = U_ZERO_ERROR;
        // The capacity of 255 leaves the last element of the zeroed array untouched, so the text
        // is terminated even when it is too long to fit.
        u_strFromUTF8(wide, 255, nullptr, text, -1, &status);
        mp_context->SetMessage(wide);
        if (mp_context->IsAborted()) *answer = kQTDataAnswerCancel;
        return NUX_S_OK;
    });
}
