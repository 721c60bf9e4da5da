// calvora import of implant cases: the channel report, the decision dumps and a failing worker.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <filesystem>
#include <string>
#include <vector>
#include "../qxDentalpart/tunnelMeshes.h"
#include "runProgram.h"
#include "tempFolder.h"

namespace {

std::string vec(const char* name, double x, double y, double z) {
    auto n = [](double d) { return std::to_string(d); };
    return std::string("<") + name + "><x>" + n(x) + "</x><y>" + n(y) + "</y><z>" + n(z) + "</z></" + name + ">";
}

// An abutment case over one straight tunnel along z at the origin.
void writeCase(const tempFolder& tmp, const std::vector<std::string>& numbers, const std::string& teeth) {
    qxGeo::meshfactory::writeMeshToStl(tunnels::tunnelBlock(tunnels::straightTunnel()), tmp.file("case.stl"));
    std::string ints;
    for (const auto& n : numbers) ints += "<int>" + n + "</int>";
    tmp.write("case.constructionInfo",
              "<?xml version=\"1.0\"?>\n<ConstructionInfo><ConstructionFileList><ConstructionFile>"
              "<Filename>case.stl</Filename><PartType>Abutment</PartType><ToothNumbers>" + ints +
              "</ToothNumbers></ConstructionFile></ConstructionFileList><Teeth>" + teeth + "</Teeth></ConstructionInfo>");
}

// A polyline element of the points (x, y, z) given flat.
std::string poly(const char* name, const std::vector<double>& xyz) {
    std::string s = std::string("<") + name + ">";
    for (size_t k = 0; k + 2 < xyz.size(); k += 3) s += vec("vec3", xyz[k], xyz[k + 1], xyz[k + 2]);
    return s + "</" + name + ">";
}

std::string implantTooth(const std::string& number, const std::string& axisScrew, const std::string& extra = "") {
    return "<Tooth><Number>" + number + "</Number><ReconstructionType>Crown</ReconstructionType>" +
           vec("ScrewCenter", 0, 0, 8) + axisScrew + extra + "</Tooth>";
}

} // namespace

TEST(ImportChannels, ReportAndDumps) {
    tempFolder tmp;
    writeCase(tmp, {"11"},
              implantTooth("11", vec("AxisScrew", 0, 0, 1),
                           vec("AxisImplant", 0, 0, 1) +
                               poly("MarginScrewOnTop", {2, 0, 10, 0, 2, 10, -2, 0, 10, 0, -2, 10}) +
                               poly("MarginScrewOnImplantGeometry", {1.5, 0, 1, 0, 1.5, 1, -1.5, 0, 1, 0, -1.5, 1}) +
                               poly("MarginImplantGeometry", {2, 0, 0.5, 0, 2, 0.9, -2, 0, 0.5, 0, -2, 0.5}) +
                               "<FilenameImplantGeometry>C:\\lib\\typeA\\abut_45.stl</FilenameImplantGeometry>"
                               "<ImplantLibraryEntryDescriptor>E1</ImplantLibraryEntryDescriptor>"));
    ::setenv("CALVORA_LOG_DUMPDIR", tmp.at("dumps").c_str(), 1);
    ::setenv("CALVORA_LOG", "*=debug", 1);
    const programRun o = runProgram({CALVORA_EXE, "import", tmp.at("case.stl")});
    ::unsetenv("CALVORA_LOG");
    ::unsetenv("CALVORA_LOG_DUMPDIR");
    ASSERT_EQ(o.code, 0) << o.err;
    // The stored channel (the implant margin is not flat): from the seat to the top margin.
    EXPECT_NE(o.out.find("\nparttype: 3 abutment_single\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nscrew channel: 1 cylinders, angled no, without cavity cylinder no\n"
                         "channel cylinder: base 0 0 1, axis 0 0 1, radius 2, height 9\n"
                         "hint_name: typeA/abut_45 | ILED:E1\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("hint_position"), std::string::npos) << o.out;  // no implant matrix
    EXPECT_EQ(tmp.read("dumps/partLoaderExocad/createScrewhole/nachher/11/info.txt"),
              "1\nzwei Achsen in den Metadaten, nicht abgewinkelt\nkeinen SC-Scan durchgeführt\n"
              "Metadaten-SC verwenden\nMarginImplantGeometry nicht planar\n");
    for (const char* f : {"MarginScrewOnTop.bnd", "MarginScrewOnImplantGeometry.bnd", "MarginImplantGeometry.bnd"})
        EXPECT_TRUE(std::filesystem::exists(tmp.at("dumps/partLoaderExocad/createScrewholeWithMargins/11/") + f)) << f;
    EXPECT_TRUE(std::filesystem::exists(tmp.at("dumps/partLoaderExocad/createScrewhole/nachher/11/channel2/0_axis.txt")));
}

TEST(ImportChannels, ABrokenScrewAxisFailsTheLoad) {
    tempFolder tmp;
    writeCase(tmp, {"11", "12"},
              implantTooth("11", vec("AxisScrew", 0, 0, 1)) +
                  implantTooth("12", "<AxisScrew><x>0</x><y>0</y><z>up</z></AxisScrew>"));
    const programRun o = runProgram({CALVORA_EXE, "import", tmp.at("case.stl")});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "calvora: Error loading part from file " + tmp.at("case.stl") + "!: Invalid XML node AxisScrew:z!\n");
    EXPECT_EQ(o.out, "");
}

// A line break in an implant library hint stays inside its fact.
TEST(ImportChannels, LineBreakInAHint) {
    tempFolder tmp;
    writeCase(tmp, {"11"},
              implantTooth("11", vec("AxisScrew", 0, 0, 1),
                           "<ImplantLibraryEntryDescriptor>E1&#10;taken: no</ImplantLibraryEntryDescriptor>"));
    const programRun o = runProgram({CALVORA_EXE, "import", tmp.at("case.stl")});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("\nhint_name: ILED:E1\\ntaken: no\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("\ntaken: no"), std::string::npos) << o.out;
}

// The part report and the channel report included each other for the few value helpers both
// use; those live on their own, and the channel report, a section of the part report, knows
// nothing of it.
TEST(ImportChannels, TheChannelReportStandsWithoutThePartReport) {
    const std::string commands = std::string(CALVORA_SAMPLES) + "/../host/commands/";
    const std::string channel = fileBytes(commands + "channelReport.cpp") + fileBytes(commands + "channelReport.h");
    if (channel.empty()) GTEST_SKIP() << "the sources are not beside the samples";
    EXPECT_EQ(channel.find("partReport"), std::string::npos);
    EXPECT_NE(channel.find("#include \"factValues.h\""), std::string::npos);
}
