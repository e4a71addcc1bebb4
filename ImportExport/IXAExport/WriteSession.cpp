/*
 * Sets up the lists a write session carries and tears down what it owns, so that the steps can
 * append to the lists without testing for null.
 */
#include "ImportExport/IXAExport/WriteSession.h"

#include "engine/TrackLabel.h"

namespace {

// Disposes of the object; a failure is logged by the release, not passed on.
void DisposeOf(AObject* object) { AObjSmartPtr(object).Release(); }

}  // namespace

WriteSession::WriteSession()
    : exportMobs(CAvList::New()),
      masterAAFFiles(ZQ_AAFClips::New()),
      sequenceAAFFiles(ZQ_AAFClips::New()),
      sequenceFullAAFFiles(ZQ_AAFClips::New()),
      binReturnMobs(CAvList::New()) {}

WriteSession::~WriteSession() {
    for (IXA::OperableMobsRef& group : flattenedGroups) {
        DisposeOf(group.trackGroup);
        DisposeOf(group.trackLabelList);
    }
    // These are raw pointers; destroying the vector alone would not dispose of the mobs.
    for (AComposition* mob : clonedMobs) DisposeOf(mob);
    masterAAFFiles.Release();
    sequenceAAFFiles.Release();
    sequenceFullAAFFiles.Release();
    exportMobs.Release();
    binReturnMobs.Release();
    mediaWriter.Release();
}
