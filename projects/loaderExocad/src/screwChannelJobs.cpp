// The screw-channel jobs of one load and their workers.
#include <atomic>
#include "caseXml.h"
#include "screwChannels.h"

namespace qxdental {

namespace {
std::atomic<screwChannelJobHook> gHook{nullptr};
} // namespace

void setScrewChannelJobHook(screwChannelJobHook hook) { gHook = hook; }

qx::string toothNumberText(const qx::refPtr<qx::xmlNode>& tooth) {
    const casexml::node n = casexml::child(tooth, u"Number");
    return n ? n->text() : qx::string();
}

screwChannelJob& screwChannelJobs::add() {
    if (mJobs.size() == mJobs.capacity())
        throw qx::exception(qx::locString(u"Msg_EScrewChannelJobs", u"More screw-channel jobs than counted."));
    return mJobs.emplace_back();
}

void screwChannelJobs::start(screwChannelJob& job) {
    // Job k waits for job k - kMaxRunning to end: a construction info that lists one tooth a
    // thousand times would otherwise run a thousand workers, each with its probe tables, at once.
    const size_t k = size_t(&job - mJobs.data());
    if (k < mJobs.size() && k >= kMaxRunning)
        if (const qx::refPtr<qx::thread>& earlier = mJobs[k - kMaxRunning].worker) earlier->join();
    job.worker = qx::thread::create(true, qx::thread::ePriorityNormal, false, &runScrewChannelJob, &job);
}

void screwChannelJobs::joinAll() {
    for (screwChannelJob& j : mJobs)
        if (j.worker) j.worker->join();
}

void screwChannelJobs::rethrowFirstFailure() const {
    for (const screwChannelJob& j : mJobs)
        if (j.failure) std::rethrow_exception(j.failure);
}

int runScrewChannelJob(void* argument) {
    auto* job = static_cast<screwChannelJob*>(argument);
    // An exception leaving a thread would end the host: it stays in the job instead.
    try {
        const qx::refPtr<qx::xmlNode> tooth = job->toothElement;
        const screwChannelJobHook hook = gHook.load();
        if (hook) hook(toothNumberText(tooth), false);
        gCreateScrewhole(tooth, job->marginScrewOnTop, job->marginScrewAboveAngulatedBend,
                         job->marginScrewOnImplantGeometry, job->marginImplantGeometry, job->preparationMargin,
                         job->part, job->channel);
        if (hook) hook(toothNumberText(tooth), true);
    } catch (...) {
        job->failure = std::current_exception();
    }
    return 0;
}

} // namespace qxdental
