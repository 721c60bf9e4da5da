// Requests through the plug-in in process: what the scene file cannot say (empty entries), the
// nesting controller of the last entry, two requests at once, and kernel calls that fail.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "autoNestCore.h"
#include "nest/scene.h"
#include "nestingApi.h"

extern "C" void createInterface(qxdental::iAutonesting** out);

// Kernel calls a test can make fail as the kernel fails when memory or threads run out inside
// one (-2); until then every call goes through to the kernel.
namespace {
struct kernelFault {
    std::string call;   // the call to fail
    int countdown = 0;  // its call that fails, counted from 1
};
kernelFault gFault;

template <class F> F kernelFunction(const char* name)
{
    void* address = dlsym(RTLD_NEXT, name);
    F f;
    std::memcpy(&f, &address, sizeof f);  // object pointer to function pointer, portably
    return f;
}
} // namespace

#define FAILABLE_KERNEL_CALL(name, params, args)                                               \
    extern "C" int32_t name params                                                             \
    {                                                                                          \
        static const auto real = kernelFunction<int32_t(*) params>(#name);                     \
        if (gFault.call == #name && --gFault.countdown == 0) return -2;                        \
        return real args;                                                                      \
    }
FAILABLE_KERNEL_CALL(SetRonde, (const nestLand* red, const nestLand* green), (red, green))
FAILABLE_KERNEL_CALL(SetLands, (const nestLand* red, const nestLand* green), (red, green))
FAILABLE_KERNEL_CALL(AddLands, (void), ())
FAILABLE_KERNEL_CALL(Fit_NxN, (int32_t reserved), (reserved))
FAILABLE_KERNEL_CALL(GetOverl, (double* overlap), (overlap))
#undef FAILABLE_KERNEL_CALL

namespace {

const char* const kScene = R"(<nestScene>
<fixture>
  <property name="nxn_thr" value="2"/>
  <property name="amo_thr" value="2"/>
</fixture>
<blank minZ="0" maxZ="20">
  <outline>-30,-30 30,-30 30,30 -30,30</outline>
  <nestingOutline>-26,-26 26,-26 26,26 -26,26</nestingOutline>
  <part id="a" nest="1"><equator>-6,-6 6,-6 6,6 -6,6</equator><milling>-6.5,-6.5 6.5,-6.5 6.5,6.5 -6.5,6.5</milling></part>
  <part id="b" nest="1"><equator>-4,-8 4,-8 4,8 -4,8</equator><milling>-4.5,-8.5 4.5,-8.5 4.5,8.5 -4.5,8.5</milling></part>
  <part id="c" nest="1"><equator>-5,-5 5,-5 5,5 -5,5</equator><milling>-5.5,-5.5 5.5,-5.5 5.5,5.5 -5.5,5.5</milling></part>
</blank>
</nestScene>
)";

qx::refPtr<qxdental::iAutonesting> makeApi()
{
    qxdental::iAutonesting* made = nullptr;
    createInterface(&made);  // counted like the host's objects
    return qx::refPtr<qxdental::iAutonesting>::adopt(made);
}

struct messages : qx::refObj, qx::iObserver {
    std::string last;
    void onEvent(int32_t event, qx::iObservable*, const char16_t*, qx::iEventParams* params) override
    {
        if (event == qxdental::kEventMessage && params)
            last = qx::string(static_cast<const qxdental::eventParams201*>(params)->text).toUtf8();
    }
};

struct outcome {
    bool result = false;
    std::vector<qxGeo::matrix3d> placed;
};

outcome nestOnce(qxdental::iAutonesting& api)
{
    calvora::nest::scene s = calvora::nest::parseScene(kScene, "scene.xml");
    outcome o;
    o.result = api.nest(s.model, s.request);
    for (const auto& p : s.request) o.placed.push_back(p->nestingTransformation());
    return o;
}

void expectSame(const outcome& a, const outcome& b)
{
    ASSERT_EQ(a.result, b.result);
    ASSERT_EQ(a.placed.size(), b.placed.size());
    for (size_t i = 0; i < a.placed.size(); ++i)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(a.placed[i](r, c), b.placed[i](r, c)) << "part " << i;
}

TEST(nestConcurrency, twoRequestsAtOnceGiveWhatEachGivesAlone)
{
    const qx::refPtr<qxdental::iAutonesting> api = makeApi();
    ASSERT_TRUE(api);
    const outcome alone = nestOnce(*api);
    ASSERT_TRUE(alone.result);

    outcome first, second;
    std::thread t1([&] { first = nestOnce(*api); });
    std::thread t2([&] { second = nestOnce(*api); });
    t1.join();
    t2.join();
    expectSame(alone, first);
    expectSame(alone, second);
}

// A host that nests the next blank from the result message of the one before: the second
// request runs inside the first one's event and gives what it gives alone.
TEST(nestRequest, anObserverMayStartTheNextRequestFromTheResultMessage)
{
    const qx::refPtr<qxdental::iAutonesting> api = makeApi();
    const outcome alone = nestOnce(*api);
    ASSERT_TRUE(alone.result);

    struct nextBlank : qx::refObj, qx::iObserver {
        qxdental::iAutonesting* api = nullptr;
        int messages = 0;
        outcome inner;
        void onEvent(int32_t event, qx::iObservable*, const char16_t*, qx::iEventParams*) override
        {
            if (event != qxdental::kEventMessage || ++messages > 1) return;
            inner = nestOnce(*api);
        }
    };
    qx::refPtr<nextBlank> host(new nextBlank);
    host->api = api.get();
    api->addObserver(host.get());
    const outcome outer = nestOnce(*api);
    api->removeAllObservers();
    EXPECT_EQ(host->messages, 2);
    expectSame(alone, outer);
    expectSame(alone, host->inner);
}

TEST(nestRequest, emptyEntriesCountAndOnlyAPlacedLastEntryHandsBackTheController)
{
    const qx::refPtr<qxdental::iAutonesting> api = makeApi();
    qx::refPtr<messages> seen(new messages);
    api->addObserver(seen.get());
    struct row {
        const char* what;
        bool emptyAtEnd;
        const char* message;
        bool lastEnabled;
    };
    const row rows[] = {
        {"all placed", false, "Parts were nested.", true},
        {"an empty last entry", true, "Only 3/4 part(s) were nested.", false},
    };
    for (const row& r : rows) {
        calvora::nest::scene s = calvora::nest::parseScene(kScene, "scene.xml");
        std::vector<qx::refPtr<qxdental::nestedPart>> request = s.request;
        if (r.emptyAtEnd) request.push_back({});
        ASSERT_TRUE(api->nest(s.model, request)) << r.what;
        EXPECT_EQ(seen->last, r.message) << r.what;
        for (size_t i = 0; i < s.request.size(); ++i)
            EXPECT_EQ(s.request[i]->nestingControllerEnabled(), r.lastEnabled && i + 1 == s.request.size())
                << r.what << ", part " << i;
    }
    api->removeAllObservers();
}

// A kernel call that fails inside (out of memory or threads) leaves the kernel's request in a
// state it cannot be trusted in: a land it never took, or a placed part missing from the fixed
// set, so that the next part is placed over it. The request fails; the next one runs whole.
TEST(nestRequest, aKernelCallThatFailsInsideFailsTheRequest)
{
    const qx::refPtr<qxdental::iAutonesting> api = makeApi();
    const outcome alone = nestOnce(*api);
    ASSERT_TRUE(alone.result);
    qx::refPtr<messages> seen(new messages);
    api->addObserver(seen.get());
    const kernelFault rows[] = {
        {"SetRonde", 1}, {"SetLands", 3}, {"Fit_NxN", 2}, {"GetOverl", 2}, {"AddLands", 1},
    };
    for (const kernelFault& r : rows) {
        gFault = r;
        seen->last.clear();
        calvora::nest::scene s = calvora::nest::parseScene(kScene, "scene.xml");
        EXPECT_THROW(api->nest(s.model, s.request), qx::exception) << r.call;
        gFault = {};
        EXPECT_EQ(seen->last, "") << r.call;
        expectSame(alone, nestOnce(*api));
    }
    api->removeAllObservers();
}

} // namespace
