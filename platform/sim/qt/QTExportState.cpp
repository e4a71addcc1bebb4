// The export record of the QuickTime wrapper library.

#include "qtwrapper/QTExportState.h"

#include <algorithm>
#include <utility>

#include "engine/AObject.h"

QTExportState::QTExportState(const NUXPtr<QTWrapper::IQTExportManager>& manager, bool audioPass)
    : audioPassActive(audioPass), m_manager(manager) {
    std::fill(std::begin(lastFrame), std::end(lastFrame), -1);
}

QTExportState::~QTExportState() {
    // Both limits apply, so a count above kQTMaxTracks does not lead past the array.
    for (int32_t i = 0; i < trackHackCount && i < kQTMaxTracks; ++i) {
        AObject* hack = std::exchange(trackHacks[i], nullptr);
        if (!hack) continue;
        // The try stands inside the loop, so that one failing Dispose does not keep the later
        // entries from being disposed.
        try {
            hack->Dispose();
        } catch (...) {
            // A destructor cannot pass it on; the track object is gone either way.
        }
    }
}

int32_t QTExportState::GetTrackIndex(int32_t trackId) const {
    for (int32_t i = 0; i < m_trackCount; ++i) {
        if (m_trackIds[i] == trackId) return i;
    }
    return -1;
}

// Adding an id twice answers its first index: the ids 7, 9, 7 give 0, 1, 0. A new id in a full
// table gives -1, while a known one is still found.
int32_t QTExportState::AddTrackIndex(int32_t trackId) {
    const int32_t known = GetTrackIndex(trackId);
    if (known >= 0) return known;
    if (m_trackCount >= kQTMaxTracks) return -1;
    m_trackIds[m_trackCount] = trackId;
    return m_trackCount++;
}

// The answer is one above the largest id found in the index table, the buffers and the video and
// audio ids, and at least 1. Nothing is reserved: until the id is stored in one of these places,
// the next call answers the same.
int32_t QTExportState::GetNextTrackID() const {
    int32_t next = 1;
    for (int32_t i = 0; i < m_trackCount; ++i) next = std::max(next, m_trackIds[i] + 1);
    for (const TrackBuffer& buffer : m_buffers) next = std::max(next, buffer.trackId + 1);
    next = std::max(next, videoTrackID + 1);
    for (int32_t i = 0; i < audioTrackIDCount && i < kQTMaxTracks; ++i) {
        next = std::max(next, audioTrackIDs[i] + 1);
    }
    return next;
}

QTExportState::TrackBuffer* QTExportState::Find(int32_t trackId) {
    for (TrackBuffer& buffer : m_buffers) {
        if (buffer.trackId == trackId) return &buffer;
    }
    return nullptr;
}

const QTExportState::TrackBuffer* QTExportState::Find(int32_t trackId) const {
    // The cast is sound because the other Find changes nothing, and the result is const again.
    return const_cast<QTExportState*>(this)->Find(trackId);
}

bool QTExportState::MakeBuffer(int32_t size, int32_t trackId) {
    if (size < 0) return false;
    TrackBuffer* buffer = Find(trackId);
    if (!buffer) {
        m_buffers.push_back(TrackBuffer{trackId, {}, 0});
        buffer = &m_buffers.back();
    }
    // A buffer grows but never shrinks, so a smaller request keeps both its size and its data.
    // Growing may move the bytes; fetch the pointer from GetBuffer again afterwards.
    if (buffer->bytes.size() < size_t(size)) buffer->bytes.resize(size_t(size));
    return true;
}

char* QTExportState::GetBuffer(int32_t trackId) {
    TrackBuffer* buffer = Find(trackId);
    // Null stands for an unknown track as well as for a buffer of size 0.
    return buffer && !buffer->bytes.empty() ? buffer->bytes.data() : nullptr;
}

int32_t QTExportState::GetBufferSize(int32_t trackId) const {
    const TrackBuffer* buffer = Find(trackId);
    return buffer ? int32_t(buffer->bytes.size()) : 0;
}

bool QTExportState::SetDataSize(int32_t size, int32_t trackId) {
    TrackBuffer* buffer = Find(trackId);
    // The data size may not exceed the buffer made before, so MakeBuffer has to come first.
    if (!buffer || size < 0 || size_t(size) > buffer->bytes.size()) return false;
    buffer->dataSize = size;
    return true;
}

int32_t QTExportState::GetDataSize(int32_t trackId) const {
    const TrackBuffer* buffer = Find(trackId);
    return buffer ? buffer->dataSize : 0;
}

void QTExportState::ClearData(int32_t trackId) {
    // Only the count of valid bytes is reset; the buffer keeps its size for the next use.
    if (TrackBuffer* buffer = Find(trackId)) buffer->dataSize = 0;
}
