// The preform routine with the input as the preform file "cvPartTrafoPreform.ini" beside the
// program and a tooth naming one of its sections. Anything but a matrix or a qx::exception is a
// finding.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include "partLoaderExocad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const qx::file ini = qxdental::partLoaderExocad::preformFile();
    static const std::string iniPath = [] {
        const std::string path = ini.name().string().toUtf8();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        return path;
    }();
    {
        std::ofstream f(iniPath, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    static const char tooth[] =
        "<Tooth><Number>24</Number><MatrixPreform><_00>1</_00><_01>0</_01><_02>0</_02><_03>0</_03><_10>0</_10>"
        "<_11>1</_11><_12>0</_12><_13>0</_13><_20>0</_20><_21>0</_21><_22>1</_22><_23>0</_23><_30>0</_30><_31>0</_31>"
        "<_32>0</_32><_33>1</_33></MatrixPreform><ScaleFactorPreform>2</ScaleFactorPreform>"
        "<PreformIdentifier>p</PreformIdentifier></Tooth>";
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(tooth, sizeof tooth - 1);
    auto mesh = qx::makeShared<qxGeo::mesh3d>();
    qx::refPtr<qxdental::part> p = qxdental::part::create(mesh, 0);
    qx::refPtr<qxdental::partLoaderExocad> loader(new qxdental::partLoaderExocad());
    try {
        loader->setBaseTransformationPreform(p, {doc->root()});
    } catch (const qx::exception&) {
    }
    return 0;
}
