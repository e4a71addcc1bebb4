/*
 * Keeps a list of track labels, each a kind and a number, in which Add lets no label in twice.
 * Labels stay in insertion order until SetOrder sorts them, and that order decides what Get and
 * GetNthOfKind return.
 */
#include "engine/TrackLabel.h"

#include <algorithm>

_TrackLabel_t NewTrackLabel(int16_t kind, int16_t number) { return _TrackLabel_t{kind, number}; }

ATrackLabelList* ATrackLabelList::New() { return new ATrackLabelList; }

_TrackLabel_t ATrackLabelList::Get(int32_t index) const {
    // An index out of range gives a value-initialized label, not an error.
    if (index < 0 || index >= GetCount()) return {};
    return m_labels[static_cast<size_t>(index)];
}

void ATrackLabelList::Add(_TrackLabel_t label) {
    if (!Contains(label)) m_labels.push_back(label);
}

bool ATrackLabelList::Remove(_TrackLabel_t label) {
    const auto it = std::find(m_labels.begin(), m_labels.end(), label);
    if (it == m_labels.end()) return false;
    m_labels.erase(it);
    return true;
}

bool ATrackLabelList::Contains(_TrackLabel_t label) const {
    return std::find(m_labels.begin(), m_labels.end(), label) != m_labels.end();
}

int32_t ATrackLabelList::CountKind(int16_t kind, int32_t) const {
    // Kind 0 counts every label here, whereas GetNthOfKind matches it literally.
    if (kind == 0) return GetCount();
    return static_cast<int32_t>(
        std::count_if(m_labels.begin(), m_labels.end(),
                      [kind](const _TrackLabel_t& l) { return l.kind == kind; }));
}

bool ATrackLabelList::GetNthOfKind(int16_t kind, int32_t n, _TrackLabel_t& out) const {
    for (const auto& label : m_labels) {
        // n counts from 1 and drops only on a matching kind; when there are too few matches, out
        // is left untouched.
        if (label.kind == kind && --n == 0) {
            out = label;
            return true;
        }
    }
    return false;
}

void ATrackLabelList::SelectKinds(int16_t a, int16_t b) {
    std::erase_if(m_labels, [a, b](const _TrackLabel_t& l) {
        // A zero argument selects nothing, so passing zero for both empties the list.
        return !((a != 0 && l.kind == a) || (b != 0 && l.kind == b));
    });
}

void ATrackLabelList::SetOrder(int32_t order) {
    // Only order 0 sorts, by kind and then number; other values leave the list as it is.
    if (order != 0) return;
    std::stable_sort(m_labels.begin(), m_labels.end(),
                     [](const _TrackLabel_t& x, const _TrackLabel_t& y) {
                         return x.kind != y.kind ? x.kind < y.kind : x.number < y.number;
                     });
}
