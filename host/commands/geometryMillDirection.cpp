// calvora geometry mill-direction: the milling direction that best fits the
// normals of a mesh or of a normals file (qxOptimizeMillingDirection).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "command.h"
#include "exitCodes.h"
#include "finiteOption.h"
#include "geometryTool.h"
#include "inputFile.h"
#include "library.h"
#include "qxOptimizeMillingDirection/fitCon.h"

namespace calvora {

namespace {

struct millOptions {
    std::string input;
    std::string library = "libqxOptimizeMillingDirection.so";
    std::vector<std::string> sets;
};

// One parsed --set: the setter's name and its one or four numbers.
struct millSetting {
    std::string name;
    double values[4] = {0, 0, 0, 0};
    int32_t integer = 0;
};

// The six setters, how many numbers each takes (0: one whole number, the iteration limit, 0 or
// more) and the least value that lets a fit end (above it for a step or a tolerance).
struct millSetter {
    const char* name;
    int numbers;
    double least;
    bool leastAllowed;
};
const millSetter kSetters[] = {{"amo_Dxy", 1, 0, false}, {"amo_Eps", 1, 0, false}, {"amo_Max", 0, 0, true},
                               {"nxn_Box", 4, -DBL_MAX, true}, {"nxn_Dxx", 1, 0, false}, {"nxn_Dyy", 1, 0, false}};

// Why the fit would never end with this value (given as `text`), or nothing: the library only
// says that one of its parameters is wrong.
std::string endlessWith(const millSetter& row, const millSetting& s, const std::string& text) {
    if (row.numbers == 4)
        return s.values[0] > s.values[2] || s.values[1] > s.values[3]
                   ? "a minimum above its maximum is not allowed: theta min, phi min, theta max, phi max"
                   : "";
    return outOfRange(text, s.values[0], row.least, DBL_MAX, row.leastAllowed);
}

millSetting parseSetting(const std::string& arg) {
    const size_t eq = arg.find('=');
    auto bad = [&](const std::string& why) { throw CLI::ValidationError("--set " + shownName(arg) + ": " + why); };
    if (eq == std::string::npos) bad("expected NAME=VALUE");
    millSetting s{arg.substr(0, eq)};
    const auto row = std::find_if(std::begin(kSetters), std::end(kSetters),
                                  [&](const millSetter& r) { return s.name == r.name; });
    if (row == std::end(kSetters)) bad("not one of amo_Dxy, amo_Eps, amo_Max, nxn_Box, nxn_Dxx, nxn_Dyy");
    if (row->numbers == 0) {  // one whole number
        if (const std::string fault = wholeNumberFault(arg.substr(eq + 1), 0, INT32_MAX); !fault.empty()) bad(fault);
        s.integer = int32_t(wholeValue(arg.substr(eq + 1)));
        return s;
    }
    // Numbers separated by commas.
    std::string text = arg.substr(eq + 1);
    std::replace(text.begin(), text.end(), ',', ' ');
    const char* at = text.c_str();
    const int want = row->numbers;
    for (int k = 0; k < want; ++k) {
        char* end = nullptr;
        errno = 0;
        s.values[k] = std::strtod(at, &end);
        if (end == at || errno == ERANGE) bad(want == 4 ? "expected four numbers a,b,c,d" : "expected a number");
        if (!std::isfinite(s.values[k])) bad("expected a finite number");
        at = end;
    }
    while (*at == ' ') ++at;
    if (*at != '\0') bad("unexpected text after the value");
    if (const std::string wrong = endlessWith(*row, s, arg.substr(eq + 1)); !wrong.empty()) bad(wrong);
    return s;
}

void apply(const flatLibrary& lib, const millSetting& s) {
    if (s.name == "amo_Max") {
        lib.function<decltype(&amo_Max)>("amo_Max")(&s.integer);
    } else if (s.name == "nxn_Box") {
        const double(*box)[4] = &s.values;
        lib.function<decltype(&nxn_Box)>("nxn_Box")(box);
    } else {
        lib.function<int32_t (*)(const double*)>(s.name.c_str())(&s.values[0]);
    }
}

// A mesh file by its extension: STL, or 3DF (which `calvora mesh convert` writes from an STL).
bool isMeshFile(const std::string& path) {
    if (path.size() < 4) return false;
    const std::string ext = qx::asciiLower(std::string_view(path).substr(path.size() - 4));
    return ext == ".stl" || ext == ".3df";
}

// A normals file's vector made unit, also when it is nearly so: the fit's spread of a vector a
// little longer than 1 is no number near its direction (passed over), and of one a little shorter
// too large there. One of length 0 has no direction and is left out.
void appendFileNormal(std::vector<T3DVECF>& normals, const T3DVECF& given) {
    const double m = std::max({std::fabs(given.x), std::fabs(given.y), std::fabs(given.z)});
    if (!(m > 0)) return;
    const T3DVECF n{given.x / m, given.y / m, given.z / m};  // no square overflows
    const double l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    normals.push_back({n.x / l, n.y / l, n.z / l});
}

// Unit normals of the mesh's triangles (triangles without area are left out), or the
// vectors of a normals file, made unit where they are not.
void readNormals(const std::string& path, std::vector<T3DVECF>& normals) {
    if (isMeshFile(path)) {
        toolMesh mesh;
        loadMesh(path, mesh);
        for (uint32_t t = 0; t < mesh.triangleCount(); ++t) {
            const T3DVECF& a = mesh.vertices[mesh.triangles[3 * t]];
            const T3DVECF& b = mesh.vertices[mesh.triangles[3 * t + 1]];
            const T3DVECF& c = mesh.vertices[mesh.triangles[3 * t + 2]];
            const T3DVECF n{(b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y),
                            (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
                            (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)};
            const double l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            if (l > 0) normals.push_back({n.x / l, n.y / l, n.z / l});
        }
        return;
    }
    for (const auto& block : readPolygonFile(path))
        for (const polyPoint& q : block) appendFileNormal(normals, {q.x, q.y, q.z});
}

int runMill(const millOptions& o) {
    std::vector<millSetting> settings;
    for (const std::string& s : o.sets) settings.push_back(parseSetting(s));
    std::vector<T3DVECF> normals;
    readNormals(o.input, normals);

    flatLibrary lib(besideHost(o.library));
    for (const millSetting& s : settings) apply(lib, s);
    TDirReq req;
    TDirRes res;
    lib.function<decltype(&ini_Req)>("ini_Req")(&req);
    lib.function<decltype(&ini_Res)>("ini_Res")(&res);
    // No normals at all (a file of zero vectors, a mesh without area) is an empty array, not a
    // missing one.
    static T3DVECF noNormal{};
    req.normals = normals.empty() ? &noNormal : normals.data();
    req.count = uint32_t(normals.size());
    const int32_t status = lib.function<decltype(&fit_Con)>("fit_Con")(&req, &res);
    // Settings each of which lets a fit end may still not do so together (a grid too fine for its
    // box): only the library can tell.
    std::string given;
    for (const std::string& set : o.sets) given += (given.empty() ? "--set " : ", --set ") + set;
    const bool endless = status == int32_t(fitConStatus::code::parameters);
    const int code = reportStatus("fit_Con", status, fitConStatus::statusText(status), endless ? given : "");
    if (status != 0) return code;
    const double* f = reinterpret_cast<const double*>(&res);
    static const char* const names[33] = {
        "startValue", "startAngle", "reserved2", "reserved3", "reserved4", "reserved5",
        "startDirection.x", "startDirection.y", "startDirection.z", "value", "halfAngle",
        "reserved11", "reserved12", "reserved13", "reserved14", "direction.x", "direction.y", "direction.z",
        "theta", "phi", "axis.x", "axis.y", "axis.z", "tilt",
        "rotation.00", "rotation.01", "rotation.02", "rotation.10", "rotation.11", "rotation.12",
        "rotation.20", "rotation.21", "rotation.22"};
    for (int k = 0; k < 33; ++k) printValues(names[k], {f[k]});
    return exitDone;
}

} // namespace

commandRun defineGeometryMillDirection(CLI::App& cmd) {
    auto o = std::make_shared<millOptions>();
    cmd.add_option("INPUT", o->input, "A mesh (.stl or .3df: its triangles' unit normals) or a normals file (x y z a line)")
        ->required()
        ->check(inputFile());
    cmd.add_option("--set", o->sets,
                   "amo_Dxy, amo_Eps (above 0), amo_Max (0 or more), nxn_Box (a,b,c,d: theta min, phi min, theta max, "
                   "phi max), nxn_Dxx or nxn_Dyy (above 0) (repeatable)")
        ->type_name("NAME=VALUE");
    addLibraryOption(cmd, o->library);
    return [o]() { return runMill(*o); };
}

} // namespace calvora
