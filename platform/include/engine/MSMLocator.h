#pragma once

// Media named by id rather than by path: the media stream manager knows which
// file holds the media of a mob id, and answers it as a file locator.

#include "core/FileLocator.h"
#include "engine/AComposition.h"

class MSMLocator : public ALocator {
public:
    // A new locator of the media with that id; the caller owns it (delete).
    static MSMLocator* New(const MobID_t& mediaID);
    const MobID_t& GetMediaID() const { return m_mediaID; }

private:
    explicit MSMLocator(const MobID_t& mediaID) : m_mediaID(mediaID) {}
    MobID_t m_mediaID;
};

class AMediaStreamManager {
public:
    // Sets `file`'s path to that of the file holding the media of `mediaID`;
    // false, with `file` untouched, when the manager knows no such file.
    static bool ResolveMediaID(const MobID_t& mediaID, AFileLocator* file);
};
