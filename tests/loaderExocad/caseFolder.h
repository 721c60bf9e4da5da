// A case folder for the loader tests: small STLs and construction infos written at test time.
#pragma once
#include <string>
#include "../qxGeo/meshBytes.h"
#include "partLoaderExocad.h"
#include "tempFolder.h"

struct caseFolder : tempFolder {
    // Two triangles of a unit square.
    static std::string squareStl() {
        return meshbytes::binaryStl({{0, 0, 0, 1, 0, 0, 1, 1, 0}, {0, 0, 0, 1, 1, 0, 0, 1, 0}});
    }
    qx::file stl(const std::string& name) const { return file(name, squareStl()); }

    // A construction info: `entries` go into "ConstructionFileList", `rest` after it.
    qx::file ci(const std::string& name, const std::string& entries, const std::string& rest = "") const {
        return file(name, "<?xml version=\"1.0\"?>\n<ConstructionInfo><ConstructionFileList>" + entries +
                              "</ConstructionFileList>" + rest + "</ConstructionInfo>");
    }
    static std::string entry(const std::string& fileName, const std::string& inner) {
        return "<ConstructionFile><Filename>" + fileName + "</Filename>" + inner + "</ConstructionFile>";
    }
    static std::string teeth(std::initializer_list<const char*> numbers) {
        std::string s = "<ToothNumbers>";
        for (const char* n : numbers) s += std::string("<int>") + n + "</int>";
        return s + "</ToothNumbers>";
    }
};

// A loader object held as the host holds it.
inline qx::refPtr<qxdental::partLoaderExocad> newLoader() {
    return qx::refPtr<qxdental::partLoaderExocad>(new qxdental::partLoaderExocad());
}
