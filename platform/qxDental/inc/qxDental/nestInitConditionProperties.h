// The host's start conditions of a nesting request ("location"), one object per process.
#pragma once
#include "qxDental/valueSet.h"

namespace qxdental {

class QXDENTAL_API nestInitConditionProperties : public valueSet {
public:
    // Empty unless the host has set one.
    static qx::refPtr<nestInitConditionProperties> instance();
    static void setInstance(qx::refPtr<nestInitConditionProperties> p);
};

} // namespace qxdental
