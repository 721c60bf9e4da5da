/*
 * Exercises the OpenCL back end through its own calls and checks both the data that comes back and
 * the text it prints. The usual path is to upload a buffer, register or build a program, fetch a
 * kernel from it, bind the arguments by index, run, and download the result. Buffers, programs and
 * kernels are held under handles or string keys, so each step needs the earlier one to have filled
 * its entry. Failures show in three ways: a failed key lookup or build prints to stdout, a refused
 * enqueue prints to stderr, and buffer calls that OpenCL itself refuses throw cl::Error.
 */
#include <gtest/gtest.h>

#include <climits>
#include "clFixture.h"
#include "qxCompute/qxComputeLoggingHelper.h"

namespace {

using namespace qxCompute;
using cltest::clFixture;

using buffers = clFixture;
using programs = clFixture;

// Without a device each call must answer with its failure value and print nothing, so a caller may
// go on without asking isApiWorking first. buildProgram has a capture of its own, so that
// unexpected text can be told apart from that of the other calls.
TEST(BackEndWithoutDevice, AnswersWithoutMessages) {
    cltest::backEnd b;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(b->isApiWorking());
    EXPECT_EQ(b->createDeviceBuffer(16, iComputeApi::usageReadWrite), invalidBufferHandle);
    // No buffer was ever created under this handle, so the three calls below also meet an unknown
    // key.
    const uint64_t h = 12345;
    char data[4] = {};
    EXPECT_FALSE(b->uploadDataToDeviceBuffer(h, data, 4, 0));
    EXPECT_FALSE(b->downloadDataFromDeviceBuffer(data, h, 4));
    EXPECT_FALSE(b->freeDeviceBuffer(h));
    EXPECT_FALSE(b->runKernel("k", 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(b->buildProgram("p", "kernel void k() {}", ""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The last two arguments of an upload are the size and the offset in bytes. Handles stay distinct,
// and freeing one leaves the other usable.
TEST_F(buffers, CreateFreeAndTransfer) {
    const uint64_t a = b->createDeviceBuffer(32, iComputeApi::usageReadWrite);
    const uint64_t c = b->createDeviceBuffer(8, iComputeApi::usageReadOnly);
    ASSERT_NE(a, invalidBufferHandle);
    ASSERT_NE(c, invalidBufferHandle);
    EXPECT_NE(a, c);
    std::vector<unsigned char> zeros(32, 0), part(16, 7);
    ASSERT_TRUE(b->uploadDataToDeviceBuffer(a, zeros.data(), 32, 0));
    // Bytes 16 to 31 are replaced, ending exactly at the buffer's end; the first half must keep
    // its zeros.
    ASSERT_TRUE(b->uploadDataToDeviceBuffer(a, part.data(), 16, 16));
    std::vector<unsigned char> back = download<unsigned char>(a, 32);
    EXPECT_EQ(std::vector<unsigned char>(back.begin(), back.begin() + 16), std::vector<unsigned char>(16, 0));
    EXPECT_EQ(std::vector<unsigned char>(back.begin() + 16, back.end()), part);
    // 24 + 16 = 40 bytes in a buffer of 32. This is thrown, not answered with false as an unknown
    // handle is.
    EXPECT_THROW(b->uploadDataToDeviceBuffer(a, part.data(), 16, 24), cl::Error) << "beyond the buffer";

    EXPECT_TRUE(b->freeDeviceBuffer(a));
    // The first free removed the handle, so a second one, and the upload after it, find nothing
    // and answer false.
    EXPECT_FALSE(b->freeDeviceBuffer(a));
    EXPECT_FALSE(b->uploadDataToDeviceBuffer(a, part.data(), 1, 0));
    EXPECT_TRUE(b->uploadDataToDeviceBuffer(c, part.data(), 8, 0)) << "the other buffer still works";
    EXPECT_FALSE(b->freeDeviceBuffer(invalidBufferHandle));
    EXPECT_TRUE(b->freeDeviceBuffer(c));
    EXPECT_FALSE(b->freeDeviceBuffer(c)) << "no buffer left";
}

TEST_F(buffers, RefusedCreations) {
    // Neither value has an entry in the usage map. The lookup fails before a buffer exists, and
    // the caller gets the invalid handle and a message.
    for (int usage : {3, -1}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(b->createDeviceBuffer(16, static_cast<iComputeApi::eBufferUsageHint>(usage)), invalidBufferHandle);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("in function 'qxCompute::ComputeApiOpenCL::createDeviceBuffer': invalid map<K, T> key"),
                  std::string::npos) << out;
    }
    try {
        // A size of zero gets past the usage lookup and is refused by clCreateBuffer, so here the
        // caller must expect an exception instead of an invalid handle.
        b->createDeviceBuffer(0, iComputeApi::usageReadWrite);
        FAIL();
    } catch (const cl::Error& e) {
        EXPECT_EQ(e.err(), CL_INVALID_BUFFER_SIZE);
        EXPECT_STREQ(e.what(), "clCreateBuffer");
    }
    // Neither kind of failure may leave an entry behind, or a handle would stand for a buffer that
    // does not exist.
    EXPECT_TRUE(b->deviceBuffers.empty());
}

// X is declared nowhere in the source, so the kernel compiles only if a -DX= option reaches the
// compiler. Each work item writes v + X, which makes the option visible in the output.
const char* kFill = "kernel void fill(global int* out, const int v) { out[get_global_id(0)] = v + X; }";

TEST_F(programs, RegisterBuildAndRun) {
    EXPECT_EQ(b->registerProgramBuildInfo("p", kFill, "-DX=1"), "p");
    // Had this replaced the first source, the build in prepareAllRegisteredKernels below would
    // fail.
    EXPECT_EQ(b->registerProgramBuildInfo("p", "garbage", ""), "p") << "the first registration stays";
    // The arguments are the key for later calls, the key of the program, and the function's name
    // in the source; key and function name may differ.
    EXPECT_EQ(b->registerKernelBuildInfo("fill", "p", "fill"), "fill");
    ASSERT_TRUE(b->prepareAllRegisteredKernels());
    const uint64_t out = upload(std::vector<int>(4, 0));
    b->setKernelDeviceBufferArg("fill", 0, out);
    // 41 + X with X = 1 gives the 42 expected in all four elements.
    b->setKernelValueArg("fill", 1, 41);
    const uint64_t global[] = {4};
    ASSERT_TRUE(b->runKernel("fill", 1, global, nullptr, nullptr));
    EXPECT_EQ(download<int>(out, 4), std::vector<int>(4, 42)) << "options reach the compiler apart from -I.";

    b->setKernelValueArg("fill", 1, UINT_MAX);
    // The kernel reads the bytes as int -1, and -1 + 1 = 0. Passing the global size as the local
    // one as well makes a single group of four; the buffer bound before the first run still holds.
    ASSERT_TRUE(b->runKernel("fill", 1, global, global, nullptr));
    EXPECT_EQ(download<int>(out, 4), std::vector<int>(4, 0)) << "UINT_MAX sets the bytes of -1";
    // The key is already built, so the new source is not compiled and the call still succeeds.
    EXPECT_TRUE(b->buildProgram("p", "not even code", "")) << "built already";
}

// OpenCL keeps no reference to a bound buffer: freed and its memory handed to a new buffer, a
// run would write into released memory (PoCL aborts) or into the new buffer.
TEST_F(programs, BufferFreedWhileBound) {
    ASSERT_TRUE(b->buildProgram("p", kFill, "-DX=0"));
    // Building by hand does not make the kernel: getKernelFromProgram takes the function name from
    // this registration, so it has to come first.
    b->registerKernelBuildInfo("fill", "p", "fill");
    ASSERT_TRUE(b->getKernelFromProgram("p", "fill"));
    const uint64_t gone = upload(std::vector<int>(4, 0));
    b->setKernelDeviceBufferArg("fill", 0, gone);
    b->setKernelValueArg("fill", 1, 5);
    ASSERT_TRUE(b->freeDeviceBuffer(gone));
    // Same size as the freed buffer, so the driver may hand out the same memory; the nines would
    // show a stray write.
    const uint64_t fresh = upload(std::vector<int>(4, 9));
    const uint64_t global[] = {4};
    EXPECT_TRUE(b->runKernel("fill", 1, global, nullptr, nullptr));
    EXPECT_EQ(download<int>(fresh, 4), std::vector<int>(4, 9)) << "the new buffer is not the freed one";

    // Only the buffer is bound again. The value 5 set before the free must still be in place,
    // giving 5 + 0 in each element.
    b->setKernelDeviceBufferArg("fill", 0, fresh);
    EXPECT_TRUE(b->runKernel("fill", 1, global, nullptr, nullptr));
    EXPECT_EQ(download<int>(fresh, 4), std::vector<int>(4, 5));
}

// A second initialisation meets the platforms again: the back end stays on the contexts its
// queues and buffers belong to, so buffers, builds and runs made before and after it all work.
TEST_F(programs, SecondInitialisation) {
    // Made before the second initialisation, so it belongs to a context of the first one.
    const uint64_t before = upload(std::vector<int>(4, 0));
    ASSERT_EQ(b->initializeApi(qx::string(), nullptr), iComputeApi::statusReady);
    ASSERT_TRUE(b->buildProgram("p", kFill, "-DX=1"));
    b->registerKernelBuildInfo("fill", "p", "fill");
    ASSERT_TRUE(b->getKernelFromProgram("p", "fill"));
    const uint64_t after = upload(std::vector<int>(4, 0));
    const uint64_t global[] = {4};
    // One kernel, built after the second initialisation, has to accept both buffers, which works
    // only if they share its context.
    for (uint64_t out : {before, after}) {
        b->setKernelDeviceBufferArg("fill", 0, out);
        b->setKernelValueArg("fill", 1, 41);
        ASSERT_TRUE(b->runKernel("fill", 1, global, nullptr, nullptr));
        EXPECT_EQ(download<int>(out, 4), std::vector<int>(4, 42));
    }
    EXPECT_EQ(b->platformContexts.size(), b->contextDevices.size());
    // What the second run met, told afresh: the machine's device built the test program.
    EXPECT_TRUE(b->initErrors.empty());
    // Looked up with count first, because the operator[] on the next line would add an entry for a
    // missing device.
    EXPECT_EQ(b->compileTests.count(b->selectedDevice()), 1u);
    EXPECT_TRUE(b->compileTests[b->selectedDevice()]);
}

// A blank at the end of the options must not spoil the compiler's command line. X has to arrive
// for the build to succeed, so no run is needed.
TEST_F(programs, OptionsEndingInABlank) {
    b->registerProgramBuildInfo("p", kFill, "-DX=2 ");
    b->registerKernelBuildInfo("k", "p", "fill");
    EXPECT_TRUE(b->prepareAllRegisteredKernels());
}

// With OpenCL switched off, preparing counts as success even for a source that cannot compile; the
// empty program map shows that no build took place.
TEST_F(programs, DisabledOpenClBuildsNothing) {
    qxComputeApiManager::instance()->enabled[qxComputeApiManager::OpenCL] = false;
    b->registerProgramBuildInfo("p", "this is no program", "");
    EXPECT_TRUE(b->prepareAllRegisteredKernels());
    EXPECT_TRUE(b->programs.empty());
}

// Program a has a syntax error and b is good. Preparing stops at the first failure, so neither b
// nor its kernel may appear.
TEST_F(programs, FailedBuildStopsAndIsTriedAgain) {
    b->registerProgramBuildInfo("a", "kernel void a(global int* o) { o[0] = ; }", "");
    b->registerProgramBuildInfo("b", kFill, "-DX=0");
    b->registerKernelBuildInfo("k", "b", "fill");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(b->prepareAllRegisteredKernels());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("in function 'qxCompute::ComputeApiOpenCL::buildProgram': clBuildProgram"), std::string::npos) << out;
    EXPECT_TRUE(b->programs.empty()) << "nothing after the failed one";
    EXPECT_TRUE(b->kernels.empty());
    // A failed build is not remembered as done: the second call compiles a again and fails again.
    // The capture keeps the repeated messages out of the test log.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(b->prepareAllRegisteredKernels());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(b->programs.count("a"));
}

TEST_F(programs, KernelFaults) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(b->getKernelFromProgram("never", "k"));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("invalid map<K, T> key"), std::string::npos) << out;

    ASSERT_TRUE(b->buildProgram("p", kFill, "-DX=0"));
    // Registering does not check the name; the fault appears only when the kernel is created, as
    // -46, CL_INVALID_KERNEL_NAME.
    b->registerKernelBuildInfo("k", "p", "nosuchkernel");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(b->getKernelFromProgram("p", "k"));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("error -46 in qxCompute::ComputeApiOpenCL::getKernelFromProgram: clCreateKernel"),
              std::string::npos) << out;

    b->registerKernelBuildInfo("fill", "p", "fill");
    ASSERT_TRUE(b->getKernelFromProgram("p", "fill"));
    // Four entries, so that the run with four dimensions does not read past the array.
    const uint64_t global[] = {1, 1, 1, 1};
    // One below and one above the range of 1 to 3 dimensions. No argument is bound yet, but the
    // dimension error -53 is the one expected.
    for (unsigned dims : {0u, 4u}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(b->runKernel("fill", dims, global, nullptr, nullptr));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "exception in enqueue kernel: 'clEnqueueNDRangeKernel', error code -53\n");
    }
    testing::internal::CaptureStdout();
    EXPECT_FALSE(b->runKernel("unknown", 1, global, nullptr, nullptr));
    // This call gives no result to test, so the message is the only sign of the unknown kernel. It
    // names setKernelArg, the function that does the lookup.
    b->setKernelValueArg("unknown", 0, 1.0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("'qxCompute::ComputeApiOpenCL::runKernel': invalid map<K, T> key"), std::string::npos) << out;
    EXPECT_NE(out.find("'qxCompute::ComputeApiOpenCL::setKernelArg': invalid map<K, T> key"), std::string::npos) << out;

    // An argument OpenCL refuses stays unset: the run fails at the enqueue.
    b->buildProgram("q", kFill, "-DX=0");
    b->registerKernelBuildInfo("fresh", "q", "fill");
    ASSERT_TRUE(b->getKernelFromProgram("q", "fresh"));
    // The function fill has arguments 0 and 1 only. The refusal of index 9 does not reach the
    // caller here; it surfaces in the run below.
    b->setKernelValueArg("fresh", 9, 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(b->runKernel("fresh", 1, global, nullptr, nullptr));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("clEnqueueNDRangeKernel"), std::string::npos);
}

} // namespace

// Three dimensions of odd sizes reach every work item once, with or without work groups; a
// work-group size that does not divide the range is refused at the enqueue.
TEST_F(programs, ThreeDimensionalRanges) {
    // Each item writes its own coordinates as x + 100y + 10000z at its linear index, x running
    // fastest. Item (2, 4, 6) lands at (6 * 5 + 4) * 3 + 2 = 104, the last of 105, with the value
    // 60402, so swapped dimensions would show.
    ASSERT_TRUE(b->buildProgram("p", "kernel void ids(global int* out) { size_t x = get_global_id(0), "
                                     "y = get_global_id(1), z = get_global_id(2); "
                                     "out[(z * get_global_size(1) + y) * get_global_size(0) + x] = (int)(x + 100 * y + 10000 * z); }",
                                ""));
    b->registerKernelBuildInfo("ids", "p", "ids");
    ASSERT_TRUE(b->getKernelFromProgram("p", "ids"));
    const uint64_t global[] = {3, 5, 7};
    // The first two divide 3 x 5 x 7 evenly, into 3 and 35 groups. The third does not, since 2
    // divides none of the three sizes.
    const uint64_t whole[] = {1, 5, 7}, row[] = {3, 1, 1}, uneven[] = {2, 2, 2};
    std::vector<int> expected;
    // The nesting must follow the kernel's index formula, with z outermost and x innermost.
    for (int z = 0; z < 7; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x) expected.push_back(x + 100 * y + 10000 * z);
    // The cast gives the list one element type; a bare nullptr beside the arrays would not
    // compile.
    for (const uint64_t* local : {static_cast<const uint64_t*>(nullptr), whole, row}) {
        // No item ever writes -1, so an element that was not reached stays visible.
        const uint64_t out = upload(std::vector<int>(expected.size(), -1));
        b->setKernelDeviceBufferArg("ids", 0, out);
        ASSERT_TRUE(b->runKernel("ids", 3, global, local, nullptr));
        EXPECT_EQ(download<int>(out, expected.size()), expected);
    }
    // A new buffer full of -1 lets the last check prove that the refused run (-54,
    // CL_INVALID_WORK_GROUP_SIZE) wrote nothing at all.
    const uint64_t out = upload(std::vector<int>(expected.size(), -1));
    b->setKernelDeviceBufferArg("ids", 0, out);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(b->runKernel("ids", 3, global, uneven, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "exception in enqueue kernel: 'clEnqueueNDRangeKernel', error code -54\n");
    EXPECT_EQ(download<int>(out, expected.size()), std::vector<int>(expected.size(), -1));
}
