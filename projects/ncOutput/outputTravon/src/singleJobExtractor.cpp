#include "singleJobExtractor.h"
#include <algorithm>
#include <charconv>
#include "machineDefinition.h"
#include "ncOutput/messages.h"
#include "ncOutput/wholeFiles.h"
#include "qx/heldWrites.h"
#include "spindleRecords.h"

namespace travon {

namespace {

using node = qx::refPtr<qx::xmlNode>;

// "7 : label" gives 7: the first run of digits that blanks and a colon follow, where the text
// after the colon's blanks has no line break; -1 without one or when it does not fit an int.
// Scanned by hand: a regular expression recurses once per character and overflows the stack
// on a long name.
int jobNumber(const qx::string& name) {
    const std::string text = name.toUtf8();
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    auto skipBlanks = [&](size_t k) {
        while (k < text.size() && blank(text[k])) ++k;
        return k;
    };
    const size_t lastBreak = text.find_last_of("\r\n");
    for (size_t i = 0; i < text.size(); ++i) {
        if (!digit(text[i]) || (i > 0 && digit(text[i - 1]))) continue;
        size_t end = i;
        while (end < text.size() && digit(text[end])) ++end;
        const size_t colon = skipBlanks(end);
        if (colon == text.size() || text[colon] != ':') continue;
        if (lastBreak != std::string::npos && lastBreak > skipBlanks(colon + 1)) continue;
        int n = -1;
        auto r = std::from_chars(text.data() + i, text.data() + end, n);
        return r.ec == std::errc() && r.ptr == text.data() + end ? n : -1;
    }
    return -1;
}

void makeWorkingFolder(const qx::directory& folder) {
    if (folder.exists()) return;
    folder.create(false);
    qx::createEmptyFile(qx::file(folder, u"cvcalcfldr"));
}

} // namespace

singleJobExtractor::singleJobExtractor(const qx::file& jobFile, const qx::directory& postprocessorFolder,
                                       const qx::refPtr<qxdental::iStockContext>& stock, qx::iMessageTarget* target)
    : mTarget(target), mStock(stock), mDoc(qx::xmlDocument::createXmlDocument()), mJobFile(jobFile),
      mPostprocessorFolder(postprocessorFolder), mJobFolder(jobFile.name().path()), mWorkingFolder(mJobFolder.fullName(), u"TempNC") {
    mRecordFile = qx::file(mJobFolder, spindleRecordFile);
    makeWorkingFolder(mWorkingFolder);
    for (const char16_t* side : {u"Left", u"Right"}) {
        const qx::string s(side);
        const qx::directory templates = postprocessorFolder.empty()
                                            ? qx::directory()
                                            : qx::directory(postprocessorFolder.fullName(), u"Travon_POST_" + s);
        prepareMachineDefinition(templates, u"Travon_" + s, mWorkingFolder, target);
    }
    try {
        mDoc->load(jobFile);
        mLoaded = true;
    } catch (const qx::exception& e) {
        ncout::sendChain(target, e);
    }
    mExtension = jobFile.name().extension();
    readRecords();
}

singleJobExtractor::~singleJobExtractor() {
    // Also reached while a failed post-processing unwinds, often for want of memory, which a
    // file's name needs too: what cannot be removed then stays behind.
    for (const qx::file& f : mWritten) {
        try {
            qx::removeRegularFile(f);
        } catch (...) {
        }
    }
    try {
        qx::removeRegularFile(mRecordFile);
    } catch (...) {
    }
}

void singleJobExtractor::readRecords() {
    if (!mRecordFile.exists() || !mRecordFile.isReadable()) return;
    std::vector<std::pair<qx::string, qx::configSet>> sections;
    try {
        sections = readSections(mRecordFile);
    } catch (const qx::exception&) {
        return;
    }
    for (auto& [name, s] : sections) {
        spindleRecord r;
        if (!s.getValue(u"*JOBID", r.jobNumber)) continue;
        s.getValue(u"*WZKO_Z", r.axis);
        s.getValue(u"*CYCLETYPE", r.cycleType);
        s.getValue(u"*QX_CVFIXTURESLOTNAME", r.fixtureSlotName);
        s.getValue(u"*HORIZUSTEL", r.horizontalSetting);
        mRecords[r.jobNumber] = r;
    }
}

bool singleJobExtractor::hasJobs() const { return mLoaded && !mDoc->children().empty(); }

qx::file singleJobExtractor::resultNcFile() const {
    return qx::file(qx::directory(mNcDefaultPath), mNcDefaultName + u".nc");
}

std::pair<singleJobExtractor::step, qx::file> singleJobExtractor::fail(const qx::string& job) {
    ncout::sendError(mTarget, u"Msg_TravonError_JobNotExtracted",
                     u"NC files merge error. Job [Job] cannot be extracted from [FileName]",
                     {{u"Job", job}, {u"FileName", mJobFile.fullName()}});
    return {step::failed, qx::file()};
}

std::pair<singleJobExtractor::step, qx::file> singleJobExtractor::nextSingleJob() {
    if (!mLoaded) return {step::end, qx::file()};
    if (!mIndexed) {
        index(mDoc, none, 0);
        mIndexed = true;
    }
    mCurrentJobId = -1;
    mJobText.clear();
    // Too deep a file is refused at every call; a list after the first too deep element offers
    // no job. The k-th call takes the k-th child over all lists when it is a "Job": any other
    // child there ends the extraction.
    mUnusable = mTooDeep != none;
    size_t list = none;
    node chosen;
    if (mExtracted < mSlots.size() && mSlots[mExtracted].list < mTooDeep && mSlots[mExtracted].child->name() == u"Job") {
        list = mSlots[mExtracted].list;
        chosen = mSlots[mExtracted].child;
        ++mExtracted;
        qx::string name, url;
        const bool hasName = chosen->getAttribute(u"name", name), hasUrl = chosen->getAttribute(u"url", url);
        mJobText = name.empty() ? url : name;
        const int number = hasName ? jobNumber(name) : -1;
        if (!hasName || !hasUrl || number < 0) {
            mUnusable = true;
        } else {
            mNcName = qx::file(mJobFolder, url).name().name(qx::FN_NOEXT);
            mCurrentJobId = number;
        }
    }
    if (mUnusable) return fail(mJobText);
    if (mCurrentJobId < 0) return {step::end, qx::file()};
    auto record = mRecords.find(mCurrentJobId);
    if (record == mRecords.end()) return fail(mJobText);
    // A job number met a second time has one record for two jobs: the merger would get only
    // the later job's NC file and the earlier job would be missing from the merged program.
    if (!record->second.ncFile.empty()) return fail(mJobText);

    auto copy = qx::xmlDocument::createXmlDocument();
    copy->setName(mDoc->name());
    copy->setText(mDoc->text());
    for (auto& [k, v] : mDoc->attributes()) copy->setAttribute(k, v);
    std::vector<size_t> path;
    for (size_t at = list; at != none; at = mWalk[at].parent) path.push_back(at);
    std::reverse(path.begin(), path.end());
    copyChildren(0, 0, copy, path, chosen);
    visitTree(copy);
    qx::file single(mJobFolder, mNcName + (mExtension.empty() ? qx::string() : u"." + mExtension));
    // A file that is not ours is never overwritten (nor deleted later).
    if (single.exists()) return fail(mJobText);
    ncout::saveXml(copy, single);
    mWritten.push_back(single);
    record->second.ncFile = qx::file(mWorkingFolder, mNcName + u".nc");
    return {step::job, single};
}

size_t singleJobExtractor::index(const node& source, size_t parent, size_t depth) {
    const size_t at = mWalk.size();
    mWalk.emplace_back();
    mWalk[at].source = source;
    mWalk[at].parent = parent;
    const qx::string name = source->name();
    mWalk[at].isGroup = name == u"NC-Job";
    if (name == u"Jobs") {
        mWalk[at].isList = true;
        mWalk[at].lists = 1;
        for (auto& child : source->children()) mSlots.push_back({at, child});
        return at;
    }
    for (auto& child : source->children()) {
        if (depth + 1 > maxDepth) {
            if (mTooDeep == none) mTooDeep = mWalk.size();
        } else {
            const size_t c = index(child, at, depth + 1);
            mWalk[at].lists += mWalk[c].lists;
            if (!mWalk[c].isGroup || mWalk[c].lists == 0) mWalk[at].kept.push_back(c);
        }
        // A property counts after its own subtree: a nested one of the same name comes first.
        if (child->name() == u"Property") {
            qx::string n;
            child->getAttribute(u"name", n);
            if (n == u"ncDefaultName" && mNcDefaultName.empty()) mNcDefaultName = child->text();
            if (n == u"ncDefaultPath" && mNcDefaultPath.empty()) mNcDefaultPath = child->text();
        }
    }
    return at;
}

void singleJobExtractor::copyChildren(size_t at, size_t level, const node& target, const std::vector<size_t>& path,
                                      const node& job) const {
    const walked& w = mWalk[at];
    if (w.isList) {
        if (at == path.back()) target->addNode(qx::xmlNode::createXmlNode(job));
        return;
    }
    const bool onPath = level < path.size() && path[level] == at;
    const size_t next = onPath && level + 1 < path.size() ? path[level + 1] : none;
    // Every NC-Job group holding another list is left out, so the one on the job's way is kept
    // only when the job's list is its only one.
    size_t group = next != none && mWalk[next].isGroup && mWalk[next].lists == 1 ? next : none;
    auto copyChild = [&](size_t c) {
        const node& source = mWalk[c].source;
        node made = target->createChildNode(source->name());
        copyChildren(c, level + 1, made, path, job);
        made->setText(source->text());
        for (auto& [k, v] : source->attributes()) made->setAttribute(k, v);
    };
    for (size_t c : w.kept) {
        if (group < c) {
            copyChild(group);
            group = none;
        }
        copyChild(c);
    }
    if (group != none) copyChild(group);
}

void singleJobExtractor::visitTree(const node& root) {
    // Without recursion: a job's own elements are copied however deep they nest.
    std::vector<node> pending{root};
    while (!pending.empty()) {
        const node n = pending.back();
        pending.pop_back();
        visit(n);
        const auto children = n->children();
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

void singleJobExtractor::visit(const node& n) {
    const qx::string name = n->name();
    if (name == u"NC-Job") n->setAttribute(u"name", mNcName);
    if (name == u"Property") {
        qx::string p;
        n->getAttribute(u"name", p);
        if (p == u"ncDefaultName") n->setText(mNcName);
        if (p == u"ncDefaultPath") n->setText(mWorkingFolder.fullName());
    }
    auto record = mRecords.find(mCurrentJobId);
    if (record == mRecords.end()) return;
    const qx::string side = record->second.axis.dot(qxGeo::vector3d::kZAxis) > 0 ? u"Travon_Right" : u"Travon_Left";
    if (name == u"Mdf") n->setText(mWorkingFolder.fullName());
    if (name == u"Machine") {
        n->getAttribute(u"name", mMachineName);
        n->setAttribute(u"name", side);
        n->setText(side + u".mdf");
    }
}

} // namespace travon
