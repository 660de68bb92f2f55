/*
 * Empties a reused message record's texts, offsets, flags and signature, and gives it a fresh id.
 */
#include "core/RecordIds.h"

void StartMessageRecord(CRecordIds& ids, STR_MESSAGE& m) {
    // The id comes from the shared atomic counter, so records made on different threads never
    // share one.
    m.id = ids.Next();
    m.originalId = 0;
    m.duplicateCount = 0;
    m.messageKey.clear();
    m.from.clear();
    m.subject.clear();
    m.to.clear();
    m.cc.clear();
    m.bcc.clear();
    m.dateText.clear();
    m.date = 0;
    m.messageId.clear();
    m.offset = 0;
    m.size = 0;
    m.statusOffset = 0;
    m.deleted = 0;
    m.signatureReady = 0;
    m.headersReady = 0;
    m.signature = {};
}
