/*
 * Each call opens another stream from the stored locator, mob and label.
 */
#include "ImportExport/QTExport/QTReferenceTracks.h"

AStream* StreamForMapperCreator::CreateStream() {
    return OpenFileStream(mp_locator, 0, m_label, mp_fileMob, m_label, 1, nullptr, false);
}
