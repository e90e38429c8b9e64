// The drafts file and the first-page cache (both keep the same array of entries): decoding, and
// the stores' rewrite of what they read, which must read back entry for entry.
#include "FuzzInput.h"

#include "models/DecodingError.h"
#include "services/EntryListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<ClipboardEntry> entries;
    try {
        entries = EntryListFile::decode(FuzzInput::bytes(data, size));
    } catch (const DecodingError &) {
        return 0;
    }
    try {
        const QList<ClipboardEntry> reread = EntryListFile::decode(EntryListFile::encode(entries));
        FuzzInput::require(reread.size() == entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i)
            FuzzInput::require(reread[i].id == entries[i].id && reread[i].uploadFailed == entries[i].uploadFailed);
    } catch (const DecodingError &) {
        FuzzInput::require(false);
    }
    return 0;
}
