#pragma once

// The host's entry object for writing a composition, or the clips of a bin,
// through a media-access writer plug-in. Each Do operation builds one
// writeback behaviour and runs it through the writeback driver, session by
// session, and answers a result code with the exporter's last error text:
//   0           at least one session completed,
//   0x80000008  none did,
//   0x80000007  the user cancelled.
// Other failures are raised as XErrors ("Unable to open file for writing."
// for a file that is busy).

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include <unicode/unistr.h>

#include "engine/DIDDescriptor.h"
#include "engine/ExportEnvironment.h"
#include "nux/NUXUID.h"

#include "ImportExport/IXAExport/PartialReplacementSettings.h"
#include "ImportExport/QelExport.h"

class ABin;
class AComposition;
class IExportProgress;
class IXA_ExporterImpl;
class PrecomputeChooser;
class Qel_ZQBinInterface;
class WritebackBehavior;
class XdcamExportSetting;

inline constexpr int32_t kIXAResultOK = 0;
inline constexpr int32_t kIXAResultNoSessionCompleted = static_cast<int32_t>(0x80000008u);
inline constexpr int32_t kIXAResultUserAbort = static_cast<int32_t>(0x80000007u);
inline constexpr int32_t kIXAResultUnexpected = static_cast<int32_t>(0x8000FFFFu);

class QEL_EXPORT IXA_Exporter {
public:
    using Result = std::tuple<int32_t, std::string>;

    // Initialises the IXA utility library with the plug-in host's component
    // factory (silently not, when the host has none).
    explicit IXA_Exporter(const PrecomputeChooser* chooser);
    // Destroys every write session still held.
    virtual ~IXA_Exporter();
    IXA_Exporter(const IXA_Exporter&) = delete;
    IXA_Exporter& operator=(const IXA_Exporter&) = delete;

    void SetExportProgressTracker(IExportProgress* tracker);
    void SetZQBinCallback(Qel_ZQBinInterface* callback);
    void SetProxyMode(ProxyMode mode);
    // The path of the last session whose writer was opened.
    icu::UnicodeString GetPathUsed() const;

    // One container file folder/name (one per stereo eye). audioMapping has
    // no effect.
    Result DoFileWriteback(AComposition* comp, const _nuxUID& writer,
                           const icu::UnicodeString& folder, const icu::UnicodeString& name,
                           const icu::UnicodeString& parametersXml, bool useMarks,
                           bool enabledTracksOnly, bool keepDisabledAudio, bool applyBoundsMask,
                           bool forceEncode, bool audioMapping, const AttrBoundsBox& bounds,
                           std::set<std::string>* texts);
    // The send-to-playback export: the whole composition, every track.
    Result DoSTPExport(AComposition* comp, const _nuxUID& writer, const icu::UnicodeString& folder,
                       const icu::UnicodeString& name, const icu::UnicodeString& parametersXml,
                       bool allowOverwrite);
    // XDCAM material through the XDCAM writer plug-in.
    Result DoXDCAMExport(AComposition* comp, const icu::UnicodeString& folder,
                         const icu::UnicodeString& name, const XdcamExportSetting& setting,
                         const icu::UnicodeString& parametersXml, bool applyBoundsMask,
                         bool secondFlag);
    // The uncommitted clips of a writeback volume's bin.
    Result DoVolumeWriteback(ABin* bin);

    // Replaces the marked range of the destination clip of the settings (a
    // file the writer plug-in wrote) with the composition. Before anything
    // is written: the marks, the writer's supported formats and the checks
    // against the destination. Answers the driver's result code, 0x8000FFFF
    // for missing marks, formats or destination, 0x80000007 for a cancel or a
    // failed check.
    int32_t DoPartialReplacementWriteback(AComposition* comp, const _nuxUID& writer,
                                       const icu::UnicodeString& folder,
                                       const icu::UnicodeString& name, bool applyBoundsMask,
                                       const AttrBoundsBox& bounds,
                                       const PartialReplacementSettings& settings);

    // IN and OUT both set, IN not after OUT.
    static bool CompHasMarks(AComposition* comp);
    // At least one spanned marker (crumb kind 2) over the composition.
    static bool CompHasSpannedCrumbs(AComposition* comp);

    // The driver (for the operations above and their tests).
    IXA_ExporterImpl& Impl() { return *impl; }

private:
    // The behaviour, with the bin callback, through the driver; the driver's
    // result and the last error text.
    Result Run(WritebackBehavior& behavior, std::set<std::string>* texts);

    std::unique_ptr<IXA_ExporterImpl> impl;
    Qel_ZQBinInterface* binCallback = nullptr;
};
