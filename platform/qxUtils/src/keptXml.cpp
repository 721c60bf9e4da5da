/*
 * Keeps parsed XML documents in memory and hands one out again when the name and the current bytes
 * of its file match. The file is read each time, so a hit saves the parsing and not the reading.
 * One mutex covers lookup, parsing and saving.
 */
#include "qx/keptXml.h"
#include <mutex>
#include "qx/binaryBuffer.h"
#include "qx/bytesMemo.h"
#include "qx/replaceFile.h"

namespace qx {

namespace {

class keptFiles {
public:
    refPtr<xmlDocument> read(const file& f) {
        std::lock_guard<std::mutex> lock(mMutex);
        return current(f);
    }
    // The entry is dropped before the document is handed out, so changes the caller makes to it
    // cannot come back through a later read.
    refPtr<xmlDocument> take(const file& f) {
        std::lock_guard<std::mutex> lock(mMutex);
        refPtr<xmlDocument> doc = current(f);
        mKept.forget(f.fullName());
        return doc;
    }
    void save(const refPtr<xmlDocument>& doc, const file& f) {
        std::lock_guard<std::mutex> lock(mMutex);
        // Forgotten before anything is written: if saving or replacing throws, no entry is left
        // behind for this file.
        mKept.forget(f.fullName());
        binaryBuffer bytes;
        bool readsBack = false;
        doc->save(bytes, 1, &readsBack);
        replaceFile(f, bytes.data(), bytes.size());
        // A document that would read back otherwise is parsed anew from its file next time.
        if (readsBack) mKept.keep(f.fullName(), bytes.release(), doc);
    }

private:
    refPtr<xmlDocument> current(const file& f) {
        std::vector<unsigned char> bytes = f.readBytes();
        if (auto doc = mKept.find(f.fullName(), bytes.data(), bytes.size())) return doc;
        // The entry for the old bytes goes first, so a failed parse leaves nothing kept under this
        // name.
        mKept.forget(f.fullName());
        auto doc = xmlDocument::createXmlDocument();
        try {
            doc->load(bytes.data(), bytes.size());
        } catch (const exception& e) {
            throw readFileException(f.fullName(), &e);
        }
        mKept.keep(f.fullName(), std::move(bytes), doc);
        return doc;
    }

    std::mutex mMutex;
    // A calculation's two viewer job files and its progress file take turns within one job.
    bytesMemo<string, refPtr<xmlDocument>> mKept{3};
};

keptFiles& files() {
    static keptFiles kept;
    return kept;
}

} // namespace

refPtr<xmlDocument> readKeptXml(const file& f) { return files().read(f); }
refPtr<xmlDocument> takeKeptXml(const file& f) { return files().take(f); }
void saveKeptXml(const refPtr<xmlDocument>& doc, const file& f) { files().save(doc, f); }

} // namespace qx
