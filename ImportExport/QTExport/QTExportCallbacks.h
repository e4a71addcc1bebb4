#pragma once

// The process's one QuickTime export manager, and the two component objects
// that the QuickTime wrapper calls back inside ExportFromProcedures: the data
// callback, through which it pulls every video frame and audio buffer of a
// rendered export out of the engine's players, and the progress callback,
// which turns the movie's progress into messages on an IExportProgress.

#include <cstdint>

#include "nux/INUXComponentFactory.h"
#include "nux/NUXPtr.h"
#include "nux/NUXUID.h"
#include "qtwrapper/QTWrapper.h"

#include "ImportExport/QelExport.h"
#include "componentbase/CNUXUnknown.h"

class IExportProgress;
class QTExportState;

inline constexpr _nuxUID CLSID_CQTExportDataCallback =
    NUXUIDFromString("49748918-1E18-44E6-8A4F-D365100B4B33");
inline constexpr _nuxUID IMPL_CQTExportDataCallback =
    NUXUIDFromString("2F2176EF-D417-46EF-A5F8-683A9D406CBC");
inline constexpr _nuxUID CLSID_CQTProgressCallback =
    NUXUIDFromString("5A3F57C7-FB25-46B9-A3AD-881C98BC364C");
inline constexpr _nuxUID IMPL_CQTProgressCallback =
    NUXUIDFromString("73F2D7A9-C423-497E-ACBB-80EF32687F95");

// GetData's answers.
inline constexpr int16_t kQTDataAnswerOk = 0;
inline constexpr int16_t kQTDataAnswerEnd = -39;
inline constexpr int16_t kQTDataAnswerCancel = -128;
inline constexpr int16_t kQTDataAnswerError = -2034;

// Fills manager with the process-wide manager (a reference taken), or leaves
// it as it is when the toggle "/Tessary/QuickTimeMedia/DisableQTUsing" is on
// or none can be had. Raises only when the component factory cannot be had.
// Callable from any thread: the process-wide pointers are locked.
QEL_EXPORT void GetQTExportManager(NUXPtr<QTWrapper::IQTExportManager>& manager);
// Releases the manager, then the wrapper component.
QEL_EXPORT void ReleaseQTExportManager();

// Registers both callback classes with the plug-in host; raises on failure.
void RegisterQTCallbackClasses(INUXComponentFactory* factory);

int32_t CreateQTExportDataCallback(INUXComponentFactory* host, INUXUnknown* outer,
                                   const _nuxUID& iid, void** out);
int32_t CreateQTProgressCallback(INUXComponentFactory* host, INUXUnknown* outer,
                                 const _nuxUID& iid, void** out);

class CQTExportDataCallback : public QTWrapper::IQTExportDataCallback, public CNUXUnknown {
public:
    explicit CQTExportDataCallback(INUXUnknown* outer) noexcept : CNUXUnknown(outer) {}
    CNUX_FORWARD_UNKNOWN

    // One sample of track trackId at time (1000 units per frame): *answer 0
    // with the track's buffer, -39 without more data, -128 on a cancel, -2034
    // on any other error (a track the state does not know, a track without a
    // player, a negative time included).
    int32_t GetData(int16_t* answer, int32_t trackId, int32_t time, int32_t* actualTime,
                    int32_t* size, int32_t* count, void** data) override;
    int32_t GetExportInfo(void* unused, int32_t* frameCount, int32_t* audioRate,
                          int32_t* timeScale) override;
    int32_t SetExportState(QTExportState* state) override;

    int32_t InternalQueryInterface(const _nuxUID& iid, void** out) override;

private:
    int16_t Pull(int32_t trackId, int32_t time, int32_t* actualTime, int32_t* size, int32_t* count,
                 void** data);

    QTExportState* mp_exportState = nullptr;
};

class CQTProgressCallback : public QTWrapper::IQTProgressCallback, public CNUXUnknown {
public:
    explicit CQTProgressCallback(INUXUnknown* outer) noexcept : CNUXUnknown(outer) {}
    CNUX_FORWARD_UNKNOWN

    int32_t Progress(int16_t* answer, int16_t message, int16_t operation,
                     int32_t percent) override;
    int32_t SetContext(IExportProgress* context) override;

    int32_t InternalQueryInterface(const _nuxUID& iid, void** out) override;

private:
    IExportProgress* mp_context = nullptr;
};
