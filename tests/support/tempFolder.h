// A fresh folder under /tmp for one test, removed with everything in it afterwards.
#pragma once
#include <stdlib.h>
#include <fstream>
#include <string>
#include "qx/file.h"

struct tempFolder {
    std::string path;
    tempFolder() {
        std::string t = "/tmp/calvoraXXXXXX";
        path = ::mkdtemp(t.data()) ? t : std::string();
    }
    ~tempFolder() {
        if (!path.empty()) qx::directory(qx::string::fromUtf8(path)).remove(true);
    }
    tempFolder(const tempFolder&) = delete;
    tempFolder& operator=(const tempFolder&) = delete;

    qx::string q() const { return qx::string::fromUtf8(path); }
    std::string at(const std::string& name) const { return path + "/" + name; }
    qx::file file(const std::string& name) const { return qx::file(qx::string::fromUtf8(at(name))); }
    qx::file file(const std::string& name, const std::string& content) const {
        std::ofstream(at(name), std::ios::binary) << content;
        return file(name);
    }
};
