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
    qx::file ci(const std::string& name, const std::string& entries, const std::string& rest = "<Teeth/>") const {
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

// The root element of an XML text.
inline qx::refPtr<qx::xmlNode> element(const std::string& xml) {
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(xml.data(), xml.size());
    return doc->root();
}

// A vector element "<name><x>..</x><y>..</y><z>..</z></name>".
inline std::string vec(const char* name, double x, double y, double z) {
    auto n = [](double d) { return std::to_string(d); };
    return std::string("<") + name + "><x>" + n(x) + "</x><y>" + n(y) + "</y><z>" + n(z) + "</z></" + name + ">";
}

// A loader object held as the host holds it.
inline qx::refPtr<qxdental::partLoaderExocad> newLoader() {
    return qx::refPtr<qxdental::partLoaderExocad>(new qxdental::partLoaderExocad());
}
