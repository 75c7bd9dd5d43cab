/*
 * Stores a GUID and its hash together, keeping them in step.
 */
#include "kernel/guid.h"

KLibGUID::KLibGUID() : m_guid{}, m_hash(0) {}

KLibGUID::KLibGUID(const GUID& guid) : KLibGUID() { Set(guid); }

void KLibGUID::Set(const GUID& guid) {
    m_guid = guid;
    m_hash = GuidHash(guid);
}
