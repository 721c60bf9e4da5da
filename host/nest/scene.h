// The nesting scene of `calvora nest`: a blank in its fixture, the parts in it and the parts
// to place, read from XML into the dental nesting model.
#pragma once
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include "commands/inputError.h"
#include "qxDental/blankModel.h"

namespace calvora::nest {

struct scenePart {
    std::string id;
    qx::refPtr<qxdental::nestedPart> part;
    bool requested = false;
    size_t node = 0;  // the element's index among the scene's parts
};

struct scene {
    std::string file;
    qx::refPtr<qxdental::blankModel> model;
    std::vector<scenePart> parts;  // document order
    std::vector<qx::refPtr<qxdental::nestedPart>> request;
    std::vector<std::pair<std::string, std::string>> settings;  // application settings
    bool hasLocation = false;
    int location = 0;
    std::string text;  // the document as read, for the placed copy
    std::vector<std::string> meshFiles;  // the files the parts' meshes were read from
};

// Throws calvora::inputError for what the scene or a mesh holds; the scene and each mesh it names
// (relative to its folder) are taken as every input is (requireInput). Meshes are read through
// the geometry library's one mesh reader.
scene readScene(const std::string& path);
// The same from text; path names the file in errors and anchors relative mesh names.
scene parseScene(const std::string& text, const std::string& path);

// The scene again with each part's transformation and, for requested parts, placed="1|0".
void writePlaced(const scene& s, const std::map<const qxdental::nestedPart*, bool>& placed, const std::string& path);
// A picture of the blank, its areas and the rings of the parts placed or already in it, in world
// coordinates; the parts of the request not placed are listed beside it.
void writeSvg(const scene& s, const std::map<const qxdental::nestedPart*, bool>& placed, const std::string& path);

} // namespace calvora::nest
