// Screw channels of implant teeth: the job of one tooth, run on a worker thread of its own,
// the choice between the stored and the detected channel, the stored channel from the
// margins of the construction info, the implant geometry and the debug dumps.
#pragma once
#include <exception>
#include <vector>
#include "qx/thread.h"
#include "qx/xml.h"
#include "qxDentalpart/part.h"

namespace qxdental {

using marginRef = qx::sharedPtr<qxGeo::polyline3d>;

// One tooth's channel. The driver fills every field but worker, channel and failure before
// the worker starts; the worker writes only channel and failure; the driver reads them after
// the worker's join.
struct screwChannelJob {
    qx::refPtr<qx::thread> worker;
    qx::refPtr<qx::xmlNode> toothElement;
    marginRef marginScrewOnTop;
    marginRef marginScrewAboveAngulatedBend;
    marginRef marginScrewOnImplantGeometry;
    marginRef marginImplantGeometry;
    marginRef preparationMargin;
    qx::refPtr<qxdental::part> part;
    qx::refPtr<screwChannel> channel;
    // What ended the worker, when something did; the load fails with the first in job order.
    std::exception_ptr failure;
};

// The jobs of one load. Their count is fixed before the first worker starts, so no record
// moves while a worker holds it. Leaving the list (normally or by an error) joins every
// started worker, in job order.
class screwChannelJobs {
public:
    explicit screwChannelJobs(size_t count) { mJobs.reserve(count); }
    ~screwChannelJobs() { joinAll(); }
    screwChannelJobs(const screwChannelJobs&) = delete;
    screwChannelJobs& operator=(const screwChannelJobs&) = delete;

    // Workers running at once at most: one per tooth of a full mouth, so every real case runs
    // all its channels side by side.
    static constexpr size_t kMaxRunning = 32;

    // A new record; throws when the counted number is used up.
    screwChannelJob& add();
    // Starts the worker of a record of this list, once the worker kMaxRunning records earlier
    // has ended.
    void start(screwChannelJob& job);
    void joinAll();
    // After joinAll: rethrows the first failure in job order.
    void rethrowFirstFailure() const;
    const std::vector<screwChannelJob>& jobs() const { return mJobs; }

private:
    std::vector<screwChannelJob> mJobs;
};

// The worker's function: argument is the job record.
int runScrewChannelJob(void* job);

// Called by every worker with its tooth's "Number" text before the channel is worked out
// and again, finished true, after (tests hold and watch workers with it); null by default.
using screwChannelJobHook = void (*)(const qx::string& toothNumber, bool finished);
void setScrewChannelJobHook(screwChannelJobHook hook);

void gCreateScrewhole(qx::refPtr<qx::xmlNode> tooth, const marginRef& screwOnTop, const marginRef& aboveBend,
                      const marginRef& screwOnImplant, const marginRef& implantGeometry, const marginRef& preparation,
                      const qx::refPtr<part>& p, qx::refPtr<screwChannel>& channel);

// --- the stored channel
void gCreateScrewholeWithMargins2(qx::refPtr<qx::xmlNode> tooth, qx::refPtr<part> p, const marginRef& screwOnTop,
                                  const marginRef& aboveBend, const marginRef& screwOnImplant,
                                  const marginRef& implantGeometry, const marginRef& preparation,
                                  qx::refPtr<screwChannel>& channel);
// 1 all points in one plane (0.01), 0 not, -1 no margin.
int testMarginPlanar(const marginRef& margin);
// 1 flat and square to axis, 0 flat but not, -1 no margin or not flat.
int testMarginPlanarAlong(const marginRef& margin, const qxGeo::vector3d& axis);
// The same on "MarginImplantGeometry" / "MarginScrewOnImplantGeometry" read anew.
int testElementPlanar(const qx::refPtr<qx::xmlNode>& tooth);
int testElementPlanarAlong(const qx::refPtr<qx::xmlNode>& tooth, const qxGeo::vector3d& axis);
void applyStoredBoundaries(const marginRef& top, const marginRef& bend, qx::refPtr<screwChannel> channel);

// --- implant geometry
void gSetImplantGeometry(const qx::refPtr<qx::xmlNode>& tooth, const qx::refPtr<screwChannel>& channel,
                         const qxGeo::vector3d& implantAxis);

// --- debug dumps
void gLogChannelsBeforeMerge(const qx::refPtr<screwChannel>& first, const qx::refPtr<screwChannel>& second,
                             const qx::string& number);
void gLogChannelsAfterMerge(const qx::refPtr<screwChannel>& first, const qx::refPtr<screwChannel>& second,
                            const qx::string& number, const qx::string& decision);
void gLogChannelCylinders(const qx::string& folder, const qx::refPtr<screwChannel>& channel);
void gLogChannelBoundaries(const qx::string& folder, const qx::refPtr<screwChannel>& channel);

// The tooth's "Number" text, empty without one.
qx::string toothNumberText(const qx::refPtr<qx::xmlNode>& tooth);

} // namespace qxdental
