/*
 * Reports the ids of stored intervals that contain a value by following one path down a centred
 * tree, and frees such trees. Each node refers to a run of entries, upper ends first and then
 * lower ends, both ascending, so a scan stops at the first end that rules the value out.
 */
#include "geokernel/gkIvlTree.h"

#include <cmath>
#include <cstdlib>

#include "idxAppend.h"

bool CIvlTree::stab(const TIvlNode* node, double x, TIDXLIST& hits) const
{
    if (!entries)
        return true;
    while (node && !std::isnan(x) && !std::isnan(node->centre)) {
        if (x < node->centre) {
            for (int64_t k = node->lowerFirst; k <= node->lowerLast && entries[k].value <= x; ++k)
                if (!appendIdx(hits, entries[k].id))
                    return false;
            node = node->left;
        } else if (x > node->centre) {
            for (int64_t k = node->lowerFirst - 1; k >= node->upperFirst && entries[k].value >= x; --k)
                if (!appendIdx(hits, entries[k].id))
                    return false;
            node = node->right;
        } else {
            // At the centre itself every interval of the node matches, and neither subtree can add
            // one.
            for (int64_t k = node->upperFirst; k < node->lowerFirst; ++k)
                if (!appendIdx(hits, entries[k].id))
                    return false;
            break;
        }
    }
    return true;
}

void CIvlTree::clear()
{
    if (root) {
        freeIvlNodes(root->left);
        freeIvlNodes(root->right);
        delete root;
    }
    std::free(entries);
    std::free(spareA);
    std::free(spareB);
    root = nullptr;
    entries = nullptr;
    spareA = nullptr;
    spareB = nullptr;
}

void C3DTriIvlTree::clear()
{
    CIvlTree::clear();
    initMesh(mesh);
}
