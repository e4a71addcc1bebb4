// The media descriptors: the engine's hierarchy from AMediaDesc down to the
// picture, sound and data descriptors, and the stand-in's state of each.

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

#include "core/FileLocator.h"
#include "engine/AMediaDesc.h"
#include "engine/DIDDescriptor.h"
#include "engine/TrackLabel.h"
#include "qelsim/Anc.h"
#include "qelsim/Media.h"
#include "qelsim/Sim.h"

#include "MediaState.h"

namespace qelsim::engine {
namespace {

// Source ids fit the 16 bits that rendered pictures carry; they start again at
// every test reset.
std::atomic<uint32_t> g_nextSourceId{1};

// Yields 1 to 65535 and then starts over: counter 65535 gives 65535, and 65536 gives 1. 0 never
// comes out, which leaves it free for GetSourceId to return for a null descriptor. After a wrap,
// two living descriptors can share an id.
uint32_t NextSourceId() {
    const uint32_t id = g_nextSourceId.fetch_add(1);
    return (id - 1) % 0xFFFF + 1;
}

// Only the counter restarts here; descriptors that are still alive keep the ids they have.
const ResetRegistrar g_reset([] { g_nextSourceId = 1; });

// The state of each living descriptor, keyed by its address. The mutex guards the map, which
// descriptors enter and leave as they are built and destroyed.
struct MediaTable {
    std::mutex mutex;
    std::map<const AMediaDesc*, MediaState> states;
};

MediaTable& Table() {
    // Built on first use, so it is ready even for a descriptor created during static
    // initialization.
    static MediaTable table;
    return table;
}

void Register(const AMediaDesc* media) {
    MediaTable& table = Table();
    std::lock_guard lock(table.mutex);
    // Indexing creates the default state, which then gets its id.
    table.states[media].sourceId = NextSourceId();
}

void Unregister(const AMediaDesc* media) {
    MediaTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.states.erase(media);
}

}  // namespace

// The reference stays usable after the lock is released, because a std::map does not move its
// entries when others come or go. It ends with the descriptor. The lock covers the lookup only,
// not later reads or writes of the state.
MediaState& StateOf(const AMediaDesc& media) {
    MediaTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto it = table.states.find(&media);
    if (it == table.states.end())
        throw std::logic_error("qelsim: a media descriptor that has ended");
    return it->second;
}

}  // namespace qelsim::engine

using qelsim::engine::StateOf;

// --- the hierarchy ----------------------------------------------------------------

AMediaDesc::AMediaDesc(int16_t kind, ExactEditRate_t rate, int32_t length)
    : m_kind(kind), m_rate(rate), m_length(length) {
    // Registering in the base constructor gives every descriptor class its state without code of
    // its own.
    qelsim::engine::Register(this);
}

AMediaDesc::~AMediaDesc() {
    delete mp_locator;
    qelsim::engine::Unregister(this);
}

// Takes ownership of the locator and deletes the one it replaces. Passing null drops the current
// one.
void AMediaDesc::SetLocator(ALocator* locator) {
    // Setting the same locator again must not delete it, or the member would point to freed
    // memory.
    if (locator != mp_locator) delete mp_locator;
    mp_locator = locator;
}

namespace {

// A file descriptor of a kind without a class of its own.
class PlainFileDescriptor final : public DFileDescriptor {
public:
    PlainFileDescriptor(int16_t kind, ExactEditRate_t rate, int32_t length)
        : DFileDescriptor(kind, rate, length) {}
};

}  // namespace

// Picks the class by track kind and returns a new object that the caller owns. Video gets the CDCI
// descriptor and audio the PCM one; RGBA, WAVE and AIFC descriptors come only from their own New.
AMediaDesc* AMediaDesc::New(int16_t kind, ExactEditRate_t rate, int32_t length) {
    switch (kind) {
        case kTrackKindVideo:
            return DCDCIDescriptor::New(rate, length);
        case kTrackKindAudio:
            return PCMAudioDescriptor::New(rate, length);
        case kTrackKindData:
            return DDataDescriptor::New(rate, length);
        default:
            return new PlainFileDescriptor(kind, rate, length);
    }
}

DFileDescriptor::~DFileDescriptor() = default;

DIDDescriptor::DIDDescriptor(ExactEditRate_t rate, int32_t length)
    : DFileDescriptor(kTrackKindVideo, rate, length) {}

void DIDDescriptor::GetBounds(AttrBoundsBox& valid, AttrBoundsBox& essence,
                              AttrBoundsBox& source) const {
    valid = m_valid;
    essence = m_essence;
    source = m_source;
}

void DIDDescriptor::SetBounds(const AttrBoundsBox& valid, const AttrBoundsBox& essence,
                              const AttrBoundsBox& source) {
    m_valid = valid;
    m_essence = essence;
    m_source = source;
}

DSoundDescriptor::DSoundDescriptor(ExactEditRate_t rate, int32_t length)
    : DFileDescriptor(kTrackKindAudio, rate, length) {}

bool DSoundDescriptor::IsLittleEndian(int32_t) const { return true; }
// Only PCM has a byte order that can vary by object; the other sound classes here answer with a
// constant, and none of them looks at the argument.
bool PCMAudioDescriptor::IsLittleEndian(int32_t) const { return m_littleEndian; }
bool WAVEDescriptor::IsLittleEndian(int32_t) const { return true; }
bool AIFCDescriptor::IsLittleEndian(int32_t) const { return false; }

DDataDescriptor::DDataDescriptor(ExactEditRate_t rate, int32_t length)
    : DFileDescriptor(kTrackKindData, rate, length) {}

namespace {

// The concrete class of a descriptor kind, made by its New.
template <class Kind>
class Made final : public Kind {
public:
    Made(ExactEditRate_t rate, int32_t length) : Kind(rate, length) {}
};

}  // namespace

DCDCIDescriptor* DCDCIDescriptor::New(ExactEditRate_t rate, int32_t length) {
    // The object registers itself while it is built, but the table holds its address only as a key
    // and never deletes it.
    return new Made<DCDCIDescriptor>(rate, length);
}
DRGBADescriptor* DRGBADescriptor::New(ExactEditRate_t rate, int32_t length) {
    return new Made<DRGBADescriptor>(rate, length);
}
PCMAudioDescriptor* PCMAudioDescriptor::New(ExactEditRate_t rate, int32_t length) {
    return new Made<PCMAudioDescriptor>(rate, length);
}
WAVEDescriptor* WAVEDescriptor::New(ExactEditRate_t rate, int32_t length) {
    return new Made<WAVEDescriptor>(rate, length);
}
AIFCDescriptor* AIFCDescriptor::New(ExactEditRate_t rate, int32_t length) {
    return new Made<AIFCDescriptor>(rate, length);
}
DDataDescriptor* DDataDescriptor::New(ExactEditRate_t rate, int32_t length) {
    return new Made<DDataDescriptor>(rate, length);
}

// --- the test controls ----------------------------------------------------------

namespace qelsim {

uint32_t GetSourceId(const AMediaDesc* media) {
    return media != nullptr ? StateOf(*media).sourceId : 0;
}
void SetSourceId(AMediaDesc* media, uint32_t id) {
    // The id is stored as given, without the 1 to 65535 wrap of the generated ones.
    if (media != nullptr) StateOf(*media).sourceId = id;
}

// Null counts as offline, and the null test must come first because StateOf needs an object.
bool IsOnline(const AMediaDesc* media) { return media != nullptr && StateOf(*media).online; }
void SetOnline(AMediaDesc* media, bool online) {
    if (media != nullptr) StateOf(*media).online = online;
}

bool IsProxyOnly(const AMediaDesc* media) { return media != nullptr && StateOf(*media).proxyOnly; }
void SetProxyOnly(AMediaDesc* media, bool proxyOnly) {
    if (media != nullptr) StateOf(*media).proxyOnly = proxyOnly;
}

void SetANCElement(AMediaDesc* media, int32_t frame, std::vector<uint8_t> element) {
    if (media == nullptr || frame < 0) return;
    auto& elements = StateOf(*media).ancElements;
    // Grows the list just far enough: frame 5 on an empty list makes six entries, with 0 to 4 left
    // empty.
    if (elements.size() <= static_cast<size_t>(frame)) elements.resize(frame + 1);
    elements[static_cast<size_t>(frame)] = std::move(element);
}

std::vector<uint8_t> GetANCElement(const AMediaDesc* media, int32_t frame) {
    // Without a descriptor there is no source id to tag with, so the element is built from an
    // empty list.
    if (media == nullptr) return MakeANCElement({});
    const engine::MediaState& state = StateOf(*media);
    // Negative frames, frames past the end and empty entries all fall through to the generated tag
    // element. Storing an empty element therefore brings the tag back for that frame.
    if (frame >= 0 && static_cast<size_t>(frame) < state.ancElements.size() &&
        !state.ancElements[static_cast<size_t>(frame)].empty()) {
        return state.ancElements[static_cast<size_t>(frame)];
    }
    return MakeANCTagElement(state.sourceId, frame);
}

}  // namespace qelsim
