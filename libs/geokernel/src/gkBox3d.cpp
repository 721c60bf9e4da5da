#include "gkBox3d.h"

#include <vector>

namespace {

// Explicit stack: a fallback split can make a tree as deep as n / leafSize.
void freeNodes(T3DAABBNode* root)
{
    std::vector<T3DAABBNode*> stack;
    if (root)
        stack.push_back(root);
    while (!stack.empty()) {
        T3DAABBNode* n = stack.back();
        stack.pop_back();
        if (n->left)
            stack.push_back(n->left);
        if (n->right)
            stack.push_back(n->right);
        delete n;
    }
}

void writeFacet(FILE* f, const double n[3], const T3DVECF& a, const T3DVECF& b, const T3DVECF& c)
{
    std::fprintf(f, " facet normal %lf %lf %lf\n", n[0], n[1], n[2]);
    std::fputs("   outer loop            \n", f);
    for (const T3DVECF* p : {&a, &b, &c})
        std::fprintf(f, "     vertex %lf %lf %lf  \n", p->x, p->y, p->z);
    std::fputs("   endloop               \n", f);
    std::fputs(" endfacet                \n", f);
}

}  // namespace

void C3DGeoAABBTree::clear()
{
    freeNodes(root);
    root = nullptr;
    if (leaves) {
        for (uint32_t i = 0; i < leafCount; ++i)
            delete leaves[i];
        delete[] leaves;
    }
    leaves = nullptr;
    leafCount = 0;
}

bool writeBoxStl(const C3DAABB& box, FILE* f)
{
    const T3DVECF& lo = box.min;
    const T3DVECF& hi = box.max;
    const T3DVECF p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                          {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    static const struct {
        double normal[3];
        int facet[2][3];
    } faces[6] = {
        {{0, 0, -1}, {{3, 2, 1}, {1, 0, 3}}}, {{1, 0, 0}, {{1, 2, 6}, {6, 5, 1}}},
        {{0, 1, 0}, {{2, 3, 7}, {7, 6, 2}}},  {{-1, 0, 0}, {{3, 0, 4}, {4, 7, 3}}},
        {{0, -1, 0}, {{0, 1, 5}, {5, 4, 0}}}, {{0, 0, 1}, {{4, 5, 6}, {6, 7, 4}}},
    };
    std::fputs("solid Box\n", f);
    for (const auto& face : faces)
        for (const auto& t : face.facet)
            writeFacet(f, face.normal, p[t[0]], p[t[1]], p[t[2]]);
    std::fputs("endsolid Box\n", f);
    return true;
}
