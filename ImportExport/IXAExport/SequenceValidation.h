#pragma once

// The checks of a write session's compositions before their media are
// flattened: empty sequences, edit rates against the output and the project,
// video for writers that need it, offline and proxy media.

#include "engine/SequenceQueries.h"

#include "ImportExport/IXAExport/WriteSession.h"

class WritebackBehavior;

// A composition made for the export (a clone of the host's) carries this
// attribute with a non-zero value.
inline constexpr const char* kAttrIxaExportSequence = "ATTR_IXA_EXPORT_SEQUENCE";

// Finds a master clip whose edit rate is not the project's or not `rate`.
class CheckSourceEditRateVisitor : public ComponentVisitor {
public:
    explicit CheckSourceEditRateVisitor(double rate) : rate(rate) {}
    // Answers mismatch (the walk stops once it is set).
    bool VisitSourceClip(ASourceClip* component) override;

    bool mismatch = false;
    double rate;
};

// The checks both behaviours share (all but the offline media), each refusal
// reported through the behaviour; empty sequences are told on the console
// and, after the others are checked, in one dialog.
bool ValidateSessionCompositions(WritebackBehavior& behavior, WriteSession* writeSessionData);

// Asks about (ask) or refuses (not ask) the first composition whose media
// are offline or only at hand as proxies. mediaOffline: the user chose to
// export anyway. Cancelling raises "BASE_USER_ABORT".
bool CheckOfflineAndProxyMedia(WriteSession* writeSessionData, bool ask, bool& mediaOffline);

enum class SequenceCheck { Passed, Refused, MediaOffline };
// The compositions' checks, then the offline media (unless the export list is
// empty). Refused: reported already; MediaOffline: the behaviour tells it.
SequenceCheck CheckSessionSequences(WritebackBehavior& behavior, WriteSession* writeSessionData,
                                    bool ask);
